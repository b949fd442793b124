// The double buffer and the work of each card interrupt.
#include <cstring>

#include "modplay/mixer.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"

pc::FarPtr DmaBlock;
pc::FarPtr DmaBuffer;
pc::FarPtr CurrentHalf;
uint8_t HalfToggle;
uint8_t TickBusy;

void AllocDmaBuffer(uint16_t size) {
  DmaBlock = rtl::GetMem(2u * size);
  // The DMA controller's address counter has 16 bits; the page register above it does not
  // count, so a transfer must not cross a 64 KiB physical boundary. A buffer that ends
  // exactly on one counts as crossing.
  uint32_t start = DmaBlock.Linear();
  bool crosses = ((start >> 16) & 0xFF) != (((start + size) >> 16) & 0xFF);
  DmaBuffer = crosses ? pc::FarPtr::FromLinear(start + size) : DmaBlock;
}

void PreparePlayer(ModuleInfo& module) {
  module.Speed = 6;
  module.Tempo = 125;
  module.Row = 0;
  module.OrderPos = 0;
  module.Tick = 0;
  module.PatternBase = uint16_t(module.Orders[0] * module.ChannelCount);
  PlayerModule = &module;
  for (ChannelRecord& ch : ChannelState) ch = ChannelRecord{};
  TickBusy = 0;

  SetBlockGeometry(MixRate, StereoOutput, SixteenBitOutput);
  const uint8_t silence = SixteenBitOutput ? 0x00 : 0x80;
  AllocDmaBuffer(uint16_t(2 * HalfLength));
  std::memset(rtl::Bytes(DmaBuffer), silence, 2u * HalfLength);
  CurrentHalf = DmaBuffer;
  std::memset(MixBuffer, 0, sizeof MixBuffer);
  HalfToggle = 1;
  SelectConverter();
}

void SoundCallback() {
  SelectedConverter();
  HalfToggle ^= 1;
  if (HalfToggle == 1) CurrentHalf.offset = uint16_t(CurrentHalf.offset - HalfLength);
  else CurrentHalf.offset = uint16_t(CurrentHalf.offset + HalfLength);
  // The card's next interrupt can come while a long tick still runs; it only converts.
  if (TickBusy != 0) return;
  TickBusy = 1;
  SequencerTick();
  MixAllChannels();
  TickBusy = 0;
}
