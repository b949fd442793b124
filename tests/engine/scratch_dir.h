#pragma once
// A directory of its own for one test's files, removed afterwards.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace test {

struct ScratchDir {
  ScratchDir() {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("zephor-engine-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::filesystem::path path;
};

}  // namespace test
