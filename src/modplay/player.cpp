// Starting and stopping the card's output around the player.
#include "modplay/player.h"

#include "modplay/mixer.h"
#include "modplay/output_setup.h"
#include "pc/runtime.h"
#include "sb/sb_dsp.h"
#include "sb/sb_output.h"

void StartPlayer(ModuleInfo& module) {
  PreparePlayer(module);
  SbConfig.Stereo = StereoOutput;
  SbConfig.SixteenBit = SixteenBitOutput;
  SbStartOutput(DmaBuffer, HalfLength, MixRate, SoundCallback);
}

void StopPlayer(ModuleInfo&) {
  if (OutputDevice != 1) return;
  SbStopOutput();
  DspResetPulse();
  // Output set up but never started (the start-up ended first) leaves no block.
  if (DmaBlock.IsNull()) return;
  rtl::FreeMem(DmaBlock, 4u * HalfLength);
  DmaBlock = {};
}
