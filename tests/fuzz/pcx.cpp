// LoadPcx on arbitrary file contents: it must stop cleanly or return, never touch memory
// outside its buffers, the screen or the palette.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_directory.h"
#include "video/pcx.h"

namespace {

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
  fuzz::Directory().Write("FUZZ.PCX", data, size);
  test::MachineUnderTest machine(fuzz::InDirectory());
  try {
    LoadPcx("FUZZ.PCX");
  } catch (const pc::ProcessExit&) {
  }
  return 0;
}
