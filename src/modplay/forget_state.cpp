// demo-sb's sound path as a freshly loaded program has it: the player's variables and the
// Sound Blaster driver's, for a second run in the same process.
#include "modplay/forget_state.h"

#include "modplay/mixer.h"
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/sequencer.h"
#include "sb/sb_dsp.h"

void ForgetPlayerState() {
  OutputDevice = 0;
  MixRate = 0;
  StereoOutput = 0;
  SixteenBitOutput = 0;
  CrossFeed = 0;
  Module = ModuleInfo{};
  for (auto& channel : ChannelState) channel = ChannelRecord{};
  PendingCommand = RowCommand::None;
  PendingParam = 0;
  PlayerModule = nullptr;
  for (auto& sample : MixBuffer) sample = 0;
  StepConstant = 0;
  FramesPerBlock = 0;
  HalfLength = 0;
  MinMixPeriod = 0;
  DmaBlock = {};
  DmaBuffer = {};
  CurrentHalf = {};
  HalfToggle = 0;
  TickBusy = 0;
  SelectedConverter = nullptr;
  SbConfig = SbSettings{};
}
