/*
 * Sets the card up from its configuration, claims its ports and DMA callbacks, and sends port
 * accesses on to the DSP, the mixer or the interrupt flags. The 8-bit and 16-bit interrupts have a
 * pending flag each but share one line: RaiseIrq drives it when neither flag was set, and
 * Acknowledge lowers it once both are clear. With Model::None the constructor claims nothing, so
 * the destructor has nothing to release.
 */
#include "pc/sound_blaster/sound_blaster.h"

#include "pc/dma.h"
#include "pc/pic.h"

namespace pc {

namespace {

struct DspVersion {
  uint8_t major, minor;
};

DspVersion ModelVersion(SoundBlasterConfig::Model model) {
  using Model = SoundBlasterConfig::Model;
  switch (model) {
    case Model::Sb1:
      return {1, 5};
    case Model::Sb2:
      return {2, 1};
    case Model::SbPro1:
      return {3, 0};
    case Model::SbPro2:
      return {3, 2};
    case Model::Sb16:
      return {4, 5};
    case Model::None:
      break;
  }
  return {0, 0};
}

}  // namespace

SoundBlaster::SoundBlaster(Clock& clock, PortBus& ports, Pic& pic, Dma& dma, AudioOut& audio,
                           const SoundBlasterConfig& config)
    : clock_(clock),
      pic_(pic),
      dma_(dma),
      config_(config),
      model_(config.model),
      stream_(audio),
      dac_stream_(audio) {
  if (model_ == Model::None) return;
  DspVersion v = ModelVersion(model_);
  // One nonzero half replaces the whole version: 2 and 0 on an Sb16 give 2.0, not 2.5.
  if (config.dsp_major != 0 || config.dsp_minor != 0) v = {config.dsp_major, config.dsp_minor};
  major_ = v.major;
  minor_ = v.minor;
  // Numbers out of range become -1, meaning none. With irq_ at -1 the pending flags still work,
  // but the PIC is left alone.
  irq_ = config.irq <= 15 ? config.irq : -1;
  dma8_ = config.dma8 <= 3 ? config.dma8 : -1;
  dma16_ = config.dma16 >= 5 && config.dma16 <= 7 ? config.dma16 : -1;

  const uint16_t base = config.base;
  for (uint16_t offset : {kReset, kReadData, kWriteData, kReadStatus})
    ports.Map(uint16_t(base + offset), uint16_t(base + offset), this);
  if (HasMixer()) ports.Map(uint16_t(base + kMixerAddress), uint16_t(base + kMixerData), this);
  if (IsSb16()) ports.Map(uint16_t(base + kAck16), uint16_t(base + kAck16), this);
  ShowResources();
  dma_.set_wake_listener([this](int channel) { OnDmaWake(channel); });
  dma_.set_sync_listener([this](int channel) { OnDmaSync(channel); });
}

SoundBlaster::~SoundBlaster() {
  if (model_ == Model::None) return;
  // The listeners capture this and the chunk's event calls EndChunk on it, so they must be gone
  // before the object is.
  dma_.set_wake_listener(nullptr);
  dma_.set_sync_listener(nullptr);
  clock_.Cancel(transfer_.event);
  clock_.Cancel(reset_event_);
}

uint8_t SoundBlaster::ReadPort(uint16_t port) {
  switch (uint16_t(port - config_.base)) {
    case kReadData:
      if (!output_.empty()) {
        last_read_ = output_.front();
        output_.pop_front();
      }
      // With the queue empty, the last byte taken is repeated.
      return last_read_;
    case kWriteData:
      return clock_.now() < write_busy_until_ ? 0xFF : 0x7F;
    case kReadStatus:
      Acknowledge(false);
      return output_.empty() ? 0x7F : 0xFF;
    case kAck16:
      Acknowledge(true);
      return 0xFF;
    case kMixerAddress:
      return mixer_index_;
    case kMixerData:
      return ReadMixer(mixer_index_);
    default:
      return 0xFF;
  }
}

void SoundBlaster::WritePort(uint16_t port, uint8_t value) {
  switch (uint16_t(port - config_.base)) {
    case kReset:
      WriteReset(value);
      return;
    case kWriteData:
      WriteCommandByte(value);
      return;
    case kMixerAddress:
      mixer_index_ = value;
      return;
    case kMixerData:
      WriteMixer(mixer_index_, value);
      return;
    default:
      return;
  }
}

void SoundBlaster::RaiseIrq(bool sixteen) {
  // The card's interrupt line stays up until the program acknowledges; meanwhile there is no
  // new edge for the PIC to see.
  bool line_up = irq8_pending_ || irq16_pending_;
  (sixteen ? irq16_pending_ : irq8_pending_) = true;
  // line_up was read before the flag was set. A 16-bit interrupt raised while the 8-bit one is
  // pending counts as lost, yet its flag stays set, so both need acknowledging before the next can
  // reach the PIC.
  if (line_up) {
    ++interrupts_lost_;
    return;
  }
  ++interrupts_raised_;
  if (irq_ >= 0) pic_.Raise(PicLine());
}

void SoundBlaster::Acknowledge(bool sixteen) {
  bool& flag = sixteen ? irq16_pending_ : irq8_pending_;
  if (!flag) return;
  flag = false;
  // A line dropped before the CPU took the interrupt takes its request with it.
  if (!irq8_pending_ && !irq16_pending_ && irq_ >= 0) pic_.Lower(PicLine());
}

}  // namespace pc
