// The mixer chip of the Pro and 16 models. Only what changes the card's behaviour is
// modelled: the Pro's stereo and output filter switches and, on the 16, the interrupt and DMA
// selection and the interrupt status. Every other register keeps what is written to it.
#include "pc/sound_blaster/sound_blaster.h"

namespace pc {

namespace {

constexpr uint8_t kMixerReset = 0x00;
constexpr uint8_t kOutputControl = 0x0E, kBypassOutputFilter = 0x20;
constexpr uint8_t kIrqSelect = 0x80, kDmaSelect = 0x81, kIrqStatus = 0x82;
// The upper bits of register 0x82 are a constant of the mixer chip's revision.
constexpr uint8_t kIrqStatusVersion = 0x20;

// Register 0x80's bits, in order, and the lines they select.
constexpr int kIrqBits[4] = {2, 5, 7, 10};
// Register 0x81's bits 0..7 and the channels they select (-1: no such bit).
constexpr int kDmaBits[8] = {0, 1, -1, 3, -1, 5, 6, 7};

uint8_t IrqSelectFor(int line) {
  for (int i = 0; i < 4; ++i)
    if (kIrqBits[i] == line) return uint8_t(1u << i);
  return 0;
}

uint8_t DmaSelectFor(int channel) {
  for (int i = 0; i < 8; ++i)
    if (channel >= 0 && kDmaBits[i] == channel) return uint8_t(1u << i);
  return 0;
}

// The first channel selected among bits first..last of register 0x81, or -1.
int SelectedChannel(uint8_t value, int first, int last) {
  for (int i = first; i <= last; ++i)
    if ((value & (1u << i)) && kDmaBits[i] >= 0) return kDmaBits[i];
  return -1;
}

}  // namespace

void SoundBlaster::ResetMixer() {
  // The resource selection is not part of the mixer's reset.
  uint8_t irq_select = mixer_[kIrqSelect], dma_select = mixer_[kDmaSelect];
  mixer_.fill(0);
  if (!IsSb16()) return;
  mixer_[kIrqSelect] = irq_select;
  mixer_[kDmaSelect] = dma_select;
}

void SoundBlaster::ShowResources() {
  if (!IsSb16()) return;
  mixer_[kIrqSelect] = IrqSelectFor(irq_);
  mixer_[kDmaSelect] = uint8_t(DmaSelectFor(dma8_) | DmaSelectFor(dma16_));
}

bool SoundBlaster::OutputFiltered() const {
  return (model_ == Model::SbPro1 || model_ == Model::SbPro2) &&
         !(mixer_[kOutputControl] & kBypassOutputFilter);
}

uint8_t SoundBlaster::ReadMixer(uint8_t reg) const {
  if (IsSb16() && reg == kIrqStatus)
    return uint8_t(kIrqStatusVersion | (irq8_pending_ ? 0x01 : 0) | (irq16_pending_ ? 0x02 : 0));
  return mixer_[reg];
}

void SoundBlaster::WriteMixer(uint8_t reg, uint8_t value) {
  if (reg == kMixerReset) {
    ResetMixer();
    return;
  }
  if (IsSb16() && reg == kIrqStatus) return;  // read-only
  mixer_[reg] = value;
  if (!IsSb16()) return;
  // The SB16 (before Plug and Play) takes its resources from these two registers.
  if (reg == kIrqSelect) {
    irq_ = -1;
    for (int i = 0; i < 4 && irq_ < 0; ++i)
      if (value & (1u << i)) irq_ = kIrqBits[i];
  } else if (reg == kDmaSelect) {
    dma8_ = SelectedChannel(value, 0, 3);
    dma16_ = SelectedChannel(value, 5, 7);
  }
}

}  // namespace pc
