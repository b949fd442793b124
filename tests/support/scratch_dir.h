#pragma once
// A directory of its own for one test's (or one fuzzing process's) files under the system's
// temporary directory, removed afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test {

struct ScratchDir {
  explicit ScratchDir(const std::string& prefix = "zephor-test") {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes the file `name` in the directory, replacing what was there.
  void Write(const std::string& name, const void* bytes, size_t size) const {
    std::ofstream(path / name, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(bytes), std::streamsize(size));
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    Write(name, bytes.data(), bytes.size());
  }
  void Put(const std::string& name, const std::string& bytes) const {
    Write(name, bytes.data(), bytes.size());
  }

  std::filesystem::path path;
};

}  // namespace test
