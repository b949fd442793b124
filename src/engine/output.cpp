// The card's output: while it runs, every block of machine time the module is rendered for
// exactly that stretch and handed to the machine's sound out, so a window hears it in real
// time and a headless run renders the same samples at the same moments.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "pc/engine_api.h"

namespace {

namespace api = pc::engine_api;

constexpr api::Nanoseconds kBlock = 20 * api::kMillisecond;
constexpr int kRate = api::kOutputRate;
constexpr int kBlockFrames = int(kBlock * kRate / api::kSecond);
static_assert(kBlockFrames * api::kSecond == kBlock * kRate, "a block is a whole number of frames");
constexpr uint8_t kMaxVolume = 64;
// Volume 32 is the decoder's own level; the start-up volume 30 sits just under it, leaving
// headroom for the loudest passages.
constexpr float kUnityVolume = 32.0f;

void RenderBlock(engine::State& s) {
  api::Nanoseconds start = s.next_block;
  s.next_block += kBlock;
  s.block_event = api::ScheduleAt(s.next_block, [&s] { RenderBlock(s); });
  if (!s.music_playing || !s.module) return;  // the voices are silent

  std::vector<float>& mixed = s.mixed;
  std::vector<int16_t>& pcm = s.pcm;
  pcm.resize(size_t(kBlockFrames) * 2);
  if (!s.ahead.running()) s.ahead.Start(*s.module, kRate, kBlockFrames);
  size_t got = s.ahead.Next(mixed, s.position_out);
  std::fill(mixed.begin() + std::ptrdiff_t(got * 2), mixed.end(), 0.0f);
  float gain = float(s.volume) / kUnityVolume * 32767.0f;
  for (size_t i = 0; i < mixed.size(); ++i) {
    float v = std::clamp(mixed[i] * gain, -32768.0f, 32767.0f);
    // Half away from zero, without a branch on the sign (which music makes unpredictable);
    // -0 rounds to 0 either way.
    pcm[i] = int16_t(v + std::copysign(0.5f, v));
  }
  if (!s.stream) s.stream.emplace();
  s.stream->Push(start, kRate, 2, pcm.data(), kBlockFrames);
}

}  // namespace

uint16_t EngineStartOutput(uint8_t channels, uint8_t) {
  engine::State& s = engine::Current();
  if (!s.driver_loaded) return 1;
  s.voices = std::clamp(channels, s.driver.min_voices, s.driver.max_voices);
  if (s.output_running) return 0;
  s.output_running = true;
  s.next_block = api::Now();
  RenderBlock(s);
  return 0;
}

void EngineStopOutput() {
  engine::State& s = engine::Current();
  if (!s.output_running) return;
  api::CancelEvent(s.block_event);
  s.output_running = false;
}

uint8_t EngineMusicVolume(uint8_t volume) {
  engine::State& s = engine::Current();
  if (volume != kReadMusicVolume) s.volume = std::min(volume, kMaxVolume);
  return s.volume;
}

void EngineStartMusic() {
  engine::State& s = engine::Current();
  if (s.module) s.music_playing = true;
}

void EngineStopMusic() { engine::Current().music_playing = false; }
