/*
 * Takes a snapshot of the current transfer, working out from the clock which bytes have played but
 * not been fetched, and changing no state.
 */
#include <algorithm>

#include "pc/sound_blaster/sound_blaster.h"

namespace pc {

SoundBlaster::Probe SoundBlaster::probe() const {
  const Transfer& t = transfer_;
  Probe p;
  p.playing = t.active;
  if (!t.active) return p;
  p.sixteen = t.sixteen;
  p.is_signed = t.is_signed;
  p.stereo = t.stereo;
  p.auto_init = t.auto_init;
  p.paused = t.paused;
  p.stalled = t.stalled;
  p.dma_channel = t.channel;
  // SampleRate counts single samples, so stereo halves it.
  p.frame_rate = SampleRate() / (t.stereo ? 2 : 1);
  p.block_bytes = t.block_bytes;
  if (t.event != 0) {
    // As TakePlayed counts it, without taking anything.
    const uint32_t unit = BytesPerSample();
    double played = double(clock_.now() - t.chunk_start) * SampleRate() / double(kSecond);
    // A 220-byte chunk of 16-bit samples counts at most 109 samples, 218 bytes, before chunk_taken
    // is subtracted.
    int64_t samples = std::min(int64_t(std::max(played, 0.0)), int64_t(t.chunk_bytes / unit) - 1);
    int64_t due = std::max<int64_t>(samples, 0) * unit - int64_t(t.chunk_taken);
    p.played_not_taken = uint32_t(std::max<int64_t>(due, 0));
  }
  return p;
}

}  // namespace pc
