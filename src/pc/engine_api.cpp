// The engine's gate, over the machine's clock, sound output and UltraSound card.
#include "pc/engine_api.h"

#include "pc/machine.h"

namespace pc::engine_api {

// The header carries its own copies of the machine's constants; a value changed on one side alone
// stops the build here.
static_assert(kMillisecond == pc::kMillisecond && kSecond == pc::kSecond);
static_assert(kOutputRate == AudioOut::kRate);
static_assert(gf1::kRegisterSelect == UltraSound::kRegisterSelect && gf1::kDataLow == UltraSound::kDataLow &&
              gf1::kDataHigh == UltraSound::kDataHigh && gf1::kDramData == UltraSound::kDramData &&
              gf1::kDramAddressLow == UltraSound::kDramAddressLow &&
              gf1::kDramAddressHigh == UltraSound::kDramAddressHigh && gf1::kReset == UltraSound::kReset);

CardLines UltraSoundLines() {
  const UltraSoundConfig& card = TheMachine().ultrasound().config();
  return {card.irq, card.dma};
}

std::shared_ptr<void>& ResidentState() { return TheMachine().ultrasound().driver_state; }
// Asks for the pointer itself, since TheMachine() throws MachineFault when none is set.
bool MachineRunning() { return CurrentMachine() != nullptr; }

Nanoseconds Now() { return TheMachine().clock().now(); }

EventId ScheduleAt(Nanoseconds when, std::function<void()> action) {
  return TheMachine().clock().ScheduleAt(when, std::move(action));
}

void CancelEvent(EventId id) { TheMachine().clock().Cancel(id); }

struct SoundStream::Impl {
  // Binds to the machine that is current at construction, so later pushes go to that machine's
  // output even if another has become current. With none current, construction throws.
  AudioOut::Stream stream{TheMachine().audio()};
};

SoundStream::SoundStream() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
SoundStream::~SoundStream() = default;

void SoundStream::Push(Nanoseconds start, double rate, int channels, const int16_t* samples, int frames) {
  impl_->stream.Push(start, rate, channels, samples, frames);
}

}  // namespace pc::engine_api
