// The engine's two loaders on outside bytes: the first byte picks the driver file or the
// module file, the rest is its content. A good driver is always in place for the module.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/driver_file.h"
#include "engine/engine.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const fs::path dir = fs::temp_directory_path() / ("zephor-fuzz-engine-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  bool driver = data[0] & 1;
  auto good = MseDriver{}.Encode();
  std::ofstream(dir / "GUS.MSE", std::ios::binary | std::ios::trunc)
      .write(driver ? reinterpret_cast<const char*>(data + 1) : reinterpret_cast<const char*>(good.data()),
             driver ? std::streamsize(size - 1) : std::streamsize(good.size()));
  std::ofstream(dir / "AGSDTT.GSS", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

  pc::MachineConfig config;
  config.directory = dir.string();
  config.console = [](std::string_view) {};
  pc::Machine machine(config);
  pc::MachineScope scope(machine);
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
        machine.RunUntil(machine.clock().now() + 100 * pc::kMillisecond);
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
