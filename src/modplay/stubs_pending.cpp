// Placeholder bodies until the module player lands.
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"

// Being globals, these start at zero, and the empty bodies below leave them there: no output
// device and no rate.
uint8_t OutputDevice, StereoOutput, SixteenBitOutput, CrossFeed;
uint16_t MixRate;
ModuleInfo Module;
void SetupOutput(uint8_t, uint16_t, uint8_t, uint8_t) {}
void LoadModule(const std::string&, ModuleInfo&) {}
void UnloadModule(ModuleInfo&) {}
void StartPlayer(ModuleInfo&) {}
void StopPlayer(ModuleInfo&) {}
