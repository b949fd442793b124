// The engine's two loaders on outside bytes: the first byte picks the driver file or the
// module file, the rest is its content. A good driver is always in place for the module.
#include <cstdint>

#include "engine/driver_file.h"
#include "engine/engine.h"
#include "fuzz/fuzz_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool driver = data[0] & 1;
  auto good = MseDriver{}.Encode();
  const test::ScratchDir& dir = fuzz::Directory();
  if (driver) dir.Write("GUS.MSE", data + 1, size - 1);
  else dir.Write("GUS.MSE", good.data(), good.size());
  dir.Write("AGSDTT.GSS", data + 1, size - 1);

  test::MachineUnderTest machine(fuzz::InDirectory());
  try {
    uint16_t base = 0xFFFF;
    uint8_t irq = 0xFF, dma = 0xFF;
    if (EngineLoadDriver("GUS.MSE", 0, 45, 4096, base, irq, dma) == 0 && !driver) {
      rtl::File f;
      rtl::Assign(f, "AGSDTT.GSS");
      rtl::Reset(f, 1, rtl::Io::Unchecked);
      uint16_t flags = 0;
      EngineModuleHeader header{};
      if (rtl::IoResult() == 0 && EngineLoadModule(f, 0, flags, header) == 0) {
        EngineStartOutput(header.channel_count, 0);
        EngineMusicVolume(30);
        EngineStartMusic();
        machine->RunUntil(machine->clock().now() + 100 * pc::kMillisecond);
        EngineStopMusic();
        EngineStopOutput();
        EngineFreeModule();
      }
    }
    EngineFreeDriver();
  } catch (const pc::ProcessExit&) {
  }
  return 0;
}
