#pragma once
// What the machine offers the music engine that demo-gus links, and all the engine may use
// of it: what every real-mode program has (ports, and the run-time's files and heap), and what
// a resident sound driver has beside that: its card's settings, a slot for its resident state,
// events on machine time and a stream into the machine's sound output.
#include <cstdint>
#include <functional>
#include <memory>

#include "pc/api.h"
#include "pc/runtime.h"

namespace pc::engine_api {

using Nanoseconds = int64_t;  // machine time
constexpr Nanoseconds kMillisecond = 1'000'000;
constexpr Nanoseconds kSecond = 1'000'000'000;
// The machine's sound output rate: a stream at this rate is not resampled.
constexpr int kOutputRate = 48000;

// The GF1's ports as offsets from the card's base port, and the registers the probe uses.
namespace gf1 {
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kDataLow = 0x104;
constexpr uint16_t kDataHigh = 0x105;
constexpr uint16_t kDramData = 0x107;
constexpr uint8_t kDramAddressLow = 0x43;   // A0..A15, 16-bit
constexpr uint8_t kDramAddressHigh = 0x44;  // A16..A19 in bits 0..3
constexpr uint8_t kReset = 0x4C;            // bit 0 = 0 holds the GF1 in reset
}  // namespace gf1

// The UltraSound's lines, which the card does not report (on a real PC, the ULTRASND setting).
struct CardLines {
  uint8_t irq;
  uint8_t dma;
};
CardLines UltraSoundLines();

// The engine's resident state. It hangs on the machine's UltraSound card, so each machine
// (a test makes many) starts with none, and a driver never outlives its machine.
std::shared_ptr<void>& ResidentState();
// Whether a machine is running, so that one looking from outside its run may call the above;
// every other call here is made from within the run.
bool MachineRunning();

// Events on machine time: the action runs when the machine's clock reaches `when`.
using EventId = uint64_t;
Nanoseconds Now();
EventId ScheduleAt(Nanoseconds when, std::function<void()> action);
void CancelEvent(EventId id);

// A stream of PCM into the current machine's sound output, stamped with machine time.
// Consecutive pushes continue where the last one ended.
class SoundStream {
 public:
  SoundStream();
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;
  // `frames` interleaved frames of `channels` (1 or 2) signed 16-bit samples, played at
  // `rate` Hz from machine time `start`.
  void Push(Nanoseconds start, double rate, int channels, const int16_t* samples, int frames);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pc::engine_api
