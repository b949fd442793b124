// LoadPcx on arbitrary file contents: it must stop cleanly or return, never touch memory
// outside its buffers, the screen or the palette, and take time by the bytes the file holds,
// whatever number of lines its header announces.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_directory.h"
#include "video/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Directory().Write("FUZZ.PCX", data, size);
  test::MachineUnderTest machine(fuzz::InDirectory());
  try {
    LoadPcx("FUZZ.PCX");
  } catch (const pc::ProcessExit&) {
  }
  return 0;
}
