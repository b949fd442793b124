#pragma once
// demo-gus's music through the engine: start-up, start, stop. Called only with music on.
#include <cstdint>

#include "engine/engine.h"
#include "pc/runtime.h"

constexpr uint8_t StartMusicVolume = 30;  // once the show is in mode 13h; the engine counts to 64

extern EngineModuleHeader ModuleHeader;
extern uint16_t MusicChannelCount;
extern rtl::File ModuleFile;
extern uint16_t LoadFlags;

// Channels c = 1..32 whose header byte at offset 81 + c is not 0xFF.
uint16_t CountMusicChannels(const EngineModuleHeader& header);

// Driver, exit action, module with "Uploading samples...", channel count, output start.
void GusStartUp();
// After the mode switch: the start-up volume.
void GusSetStartVolume();
void GusStartMusic();
// Shutdown's sound step: black palette, then music, output, module and driver stopped.
void GusStop();
