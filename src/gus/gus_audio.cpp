/*
 * Drives the music's life through the Engine table. Start-up loads the driver, then the module,
 * whose header gives the channel count the output is opened with; starting the music is a
 * separate, later call. Stopping runs the other way, from the music down to the driver.
 */
#include "gus/gus_audio.h"

#include "gus/engine_calls.h"
#include "gus/engine_messages.h"
#include "video/screen.h"

EngineModuleHeader ModuleHeader;
uint16_t MusicChannelCount = 0;
rtl::File ModuleFile;
uint16_t LoadFlags = 0;

namespace {
constexpr uint32_t kDriverOffset = 0;
constexpr uint8_t kDriverSetup1 = 45;
constexpr uint16_t kDriverSetup2 = 4096;
constexpr uint32_t kModuleOffset = 0;
}  // namespace

uint16_t CountMusicChannels(const EngineModuleHeader& header) {
  uint16_t count = 0;
  for (uint8_t setting : header.channel_settings)
    if (setting != kChannelUnused) ++count;
  return count;
}

void GusStartUp() {
  // Passed by reference, so these hold the request to search and must be variables.
  uint16_t base = kDriverFindBase;
  uint8_t irq = kDriverFindLine;
  uint8_t dma = kDriverFindLine;
  uint16_t code = Engine.load_driver("GUS.MSE", kDriverOffset, kDriverSetup1, kDriverSetup2, base, irq, dma);
  if (const char* message = DriverErrorMessage(code)) EngineErrorExit(message);
  // Registered only once the driver has loaded: a failed load exits above without it, while a
  // module failure below still releases the driver.
  rtl::AddExitProc(Engine.free_driver);

  // Not tested here: a file that did not open stops the output below with its I/O error.
  rtl::Assign(ModuleFile, "AGSDTT.GSS");
  rtl::Reset(ModuleFile, 1, rtl::Io::Unchecked);
  rtl::Write("Uploading samples...");
  LoadFlags = 0;
  code = Engine.load_module(ModuleFile, kModuleOffset, LoadFlags, ModuleHeader);
  if (const char* message = ModuleErrorMessage(code)) EngineErrorExit(message);
  rtl::Close(ModuleFile);

  // Counted only after the load, which is handed ModuleHeader to fill.
  MusicChannelCount = CountMusicChannels(ModuleHeader);
  Engine.start_output(uint8_t(MusicChannelCount), 0);
}

void GusSetStartVolume() { Engine.music_volume(StartMusicVolume); }

void GusStartMusic() { Engine.start_music(); }

void GusStop() {
  BlackPalette();
  Engine.stop_music();
  Engine.stop_output();
  Engine.free_module();
  Engine.free_driver();
}
