// LoadPcx on arbitrary file contents: it must stop cleanly or return, never touch memory
// outside its buffers, the screen or the palette.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/machine.h"
#include "video/pcx.h"

namespace {

// One directory per fuzzing process, removed when the process exits.
struct ScratchDirectory {
  ScratchDirectory()
      : path(std::filesystem::temp_directory_path() /
             ("zephor-fuzz-pcx-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

const std::filesystem::path& Directory() {
  static const ScratchDirectory dir;
  return dir.path;
}

// The loader decodes every line the header announces, up to 65536 lines of 65535 bytes; such
// inputs only take long and teach the fuzzer nothing new.
bool AnnouncesTooMuchWork(const uint8_t* data, size_t size) {
  if (size < 128) return false;
  auto word = [&](size_t at) { return int16_t(data[at] | data[at + 1] << 8); };
  long lines = long(word(10)) - long(word(6)) + 1;
  long length = uint16_t(data[65] * uint16_t(word(66)));
  return lines * length > 4'000'000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (AnnouncesTooMuchWork(data, size)) return -1;
  std::ofstream(Directory() / "FUZZ.PCX", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  pc::MachineConfig config;
  config.directory = Directory().string();
  config.console = [](std::string_view) {};
  pc::Machine machine(config);
  pc::MachineScope scope(machine);
  try {
    LoadPcx("FUZZ.PCX");
  } catch (const pc::ProcessExit&) {
  }
  return 0;
}
