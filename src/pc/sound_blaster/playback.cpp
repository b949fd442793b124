// The DSP's DMA playback: blocks counted by the DSP, samples fetched through the DMA
// controller a chunk at a time, converted and handed to the machine's audio.
#include <algorithm>
#include <cmath>

#include "pc/dma.h"
#include "pc/sound_blaster/sound_blaster.h"

namespace pc {

double SoundBlaster::SampleRate() const {
  const Transfer& t = transfer_;
  double rate = 1000000.0 / (256 - time_constant_);
  if (major_ >= 4 && sb16_rate_ != 0) rate = sb16_rate_;
  // The SB16's commands take the rate per frame; the older ones run the DSP at the rate
  // and let stereo share it.
  return t.sb16_rate && t.stereo ? 2 * rate : rate;
}

void SoundBlaster::StartTransfer(const Transfer& start) {
  Transfer t = start;
  t.active = true;
  t.channel = t.sixteen && dma16_ >= 0 ? dma16_ : dma8_;
  t.left_bytes = t.block_bytes;
  // A running auto-init transfer finishes its block before it switches.
  if (transfer_.active && transfer_.auto_init && !transfer_.paused) {
    queued_ = t;
    return;
  }
  Stop();
  transfer_ = t;
  high_speed_ = t.high_speed;
  StartChunk();
}

void SoundBlaster::StartChunk() {
  Transfer& t = transfer_;
  if (t.paused) return;
  if (t.channel < 0 || dma_.Masked(t.channel)) {
    t.stalled = true;
    return;
  }
  t.stalled = false;
  const uint32_t unit = BytesPerSample();
  const double byte_rate = SampleRate() * unit;
  uint32_t most = uint32_t(byte_rate * double(kMaxChunk) / double(kSecond)) / unit * unit;
  t.chunk_bytes = std::min(t.left_bytes, std::max(most, unit));
  t.chunk_taken = 0;
  t.chunk_start = clock_.now();
  auto length = Nanoseconds(std::llround(double(t.chunk_bytes) * double(kSecond) / byte_rate));
  t.event = clock_.ScheduleIn<&SoundBlaster::EndChunk>(length, this);
}

void SoundBlaster::EndChunk() {
  Transfer& t = transfer_;
  t.event = 0;
  const uint32_t due = t.chunk_bytes - t.chunk_taken;
  if (Fetch(due) < due) {
    t.stalled = true;  // goes on when the channel is opened again
    return;
  }
  if (t.left_bytes == 0) {
    EndBlock();
  } else {
    StartChunk();
  }
}

void SoundBlaster::EndBlock() {
  Transfer& t = transfer_;
  RaiseIrq(t.sixteen);
  if (queued_.active) {
    Transfer next = queued_;
    queued_ = {};
    carry_.clear();
    transfer_ = next;
    high_speed_ = next.high_speed;
    StartChunk();
  } else if (t.auto_init && !t.exit_after_block) {
    t.left_bytes = t.block_bytes;
    StartChunk();
  } else {
    transfer_ = {};
    carry_.clear();
    high_speed_ = false;
  }
}

void SoundBlaster::TakePlayed() {
  Transfer& t = transfer_;
  if (!t.active || t.event == 0) return;
  const uint32_t unit = BytesPerSample();
  double played = double(clock_.now() - t.chunk_start) * SampleRate() / double(kSecond);
  // The chunk's end has not come yet (its event would have run), so at least its last
  // sample is still to play.
  int64_t samples = std::min(int64_t(std::max(played, 0.0)), int64_t(t.chunk_bytes / unit) - 1);
  int64_t due = std::max<int64_t>(samples, 0) * unit - int64_t(t.chunk_taken);
  if (due <= 0) return;
  if (Fetch(size_t(due)) < size_t(due)) {
    // The channel ran dry (or was closed) under the DSP: it waits, as at a chunk's end.
    clock_.Cancel(t.event);
    t.event = 0;
    t.stalled = true;
  }
}

void SoundBlaster::CatchUp() {
  TakePlayed();
  clock_.Cancel(transfer_.event);
  transfer_.event = 0;
}

size_t SoundBlaster::Fetch(size_t want) {
  Transfer& t = transfer_;
  // Grown, never shrunk: the bytes are written before they are read, and a resize that
  // grows clears what it adds, every chunk anew when small and large fetches alternate.
  if (dma_bytes_.size() < want) dma_bytes_.resize(want);
  size_t got = dma_.Read(t.channel, dma_bytes_.data(), t.channel >= 4 ? want / 2 : want);
  if (t.channel >= 4) got *= 2;
  Play(dma_bytes_.data(), got);
  t.left_bytes -= uint32_t(got);
  t.chunk_taken += uint32_t(got);
  return got;
}

void SoundBlaster::Pause(bool sixteen) {
  Transfer& t = transfer_;
  if (!t.active || t.paused || t.sixteen != sixteen) return;
  CatchUp();
  t.paused = true;
}

void SoundBlaster::Continue(bool sixteen) {
  Transfer& t = transfer_;
  if (!t.active || !t.paused || t.sixteen != sixteen) return;
  t.paused = false;
  StartChunk();
}

void SoundBlaster::Stop() {
  CatchUp();
  clock_.Cancel(transfer_.event);
  transfer_ = {};
  queued_ = {};
  carry_.clear();
  high_speed_ = false;
}

void SoundBlaster::OnDmaWake(int channel) {
  Transfer& t = transfer_;
  if (t.active && t.stalled && !t.paused && channel == t.channel) StartChunk();
}

void SoundBlaster::OnDmaSync(int channel) {
  Transfer& t = transfer_;
  if (channel == t.channel) TakePlayed();
  // The card is the machine's only DMA device: the request lines are all its own. The DSP
  // asks for data whenever it plays, and keeps asking while the channel is masked.
  dma_.SetRequest(channel, t.active && !t.paused && channel == t.channel);
}

void SoundBlaster::Play(const uint8_t* bytes, size_t n) {
  const Transfer& t = transfer_;
  const int channels = t.stereo ? 2 : 1;
  const uint32_t unit = BytesPerSample();
  const size_t frame_bytes = unit * channels;
  const double byte_rate = SampleRate() * unit;
  // These bytes follow the part of the chunk already taken; bytes left over from an
  // incomplete frame began to play before them.
  Nanoseconds start =
      t.chunk_start + Nanoseconds(std::llround((double(t.chunk_taken) - double(carry_.size())) *
                                               double(kSecond) / byte_rate));
  const bool from_carry = !carry_.empty();
  const uint8_t* in = bytes;
  size_t have = n;
  if (from_carry) {
    carry_.insert(carry_.end(), bytes, bytes + n);
    in = carry_.data();
    have = carry_.size();
  }
  const size_t frames = have / frame_bytes;
  const size_t used = frames * frame_bytes;
  if (frames > 0) {
    const size_t samples = frames * channels;
    if (pcm_.size() < samples) pcm_.resize(samples);  // grown only, as dma_bytes_
    int16_t* out = pcm_.data();
    // Below DSP 4 the speaker switch cuts the DAC's output; the 4.xx only keeps the flag.
    if (!speaker_ && major_ < 4) {
      std::fill_n(out, samples, int16_t(0));
    } else if (t.sixteen) {
      const uint16_t flip = t.is_signed ? 0 : 0x8000;
      for (size_t i = 0; i < samples; ++i) out[i] = int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8) ^ flip);
    } else {
      const uint8_t flip = t.is_signed ? 0 : 0x80;
      for (size_t i = 0; i < samples; ++i) out[i] = int16_t(uint16_t(uint8_t(in[i] ^ flip) << 8));
    }
  }
  // Keep the bytes of an incomplete frame for the next run.
  if (from_carry) {
    carry_.erase(carry_.begin(), carry_.begin() + ptrdiff_t(used));
  } else {
    carry_.assign(bytes + used, bytes + n);
  }
  if (frames == 0) return;
  const double frame_rate = SampleRate() / channels;
  if (OutputFiltered()) output_filter_.Apply(pcm_.data(), int(frames), channels, frame_rate);
  if (pcm_tap) pcm_tap(start, frame_rate, channels, pcm_.data(), int(frames));
  stream_.Push(start, frame_rate, channels, pcm_.data(), int(frames));
}

}  // namespace pc
