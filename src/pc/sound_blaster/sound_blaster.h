#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "pc/audio_out.h"
#include "pc/card_config.h"
#include "pc/clock.h"
#include "pc/port_bus.h"
#include "pc/sound_blaster/direct_dac.h"
#include "pc/sound_blaster/pro_output_filter.h"

namespace pc {

class Dma;
class Pic;

// A Sound Blaster family card: the DSP with its command set as each DSP version has it, the
// DMA playback engine, and the mixer of the Pro and 16 models.
//
// Ports from the base: 6 reset, A read data, C command/data (a read gives the write status:
// busy while the DSP takes a byte), E read status (bit 7 = data waiting; a read acknowledges
// the 8-bit interrupt); on the Pro and 16, 4/5 mixer index/data; on the 16, F acknowledges
// the 16-bit interrupt.
//
// Playback. The DSP counts its blocks itself and takes its samples through the DMA
// controller as it plays them; it interrupts at the end of each block and does not raise
// the line again until the previous interrupt is acknowledged (those interrupts are lost,
// playback goes on). A masked or exhausted DMA channel stalls it: no samples, no interrupt,
// until the channel is opened again (or set to read from memory). Samples are moved a chunk
// (at most about 10 ms) at a time, at the chunk's end, and handed to the machine's audio
// stamped with the moment they began to play; when the program looks at or changes the DMA
// channel in between, the part of the chunk played by then is moved first, so the
// controller's address and count advance as if each byte were taken as it plays.
//
// Direct output (command 10h): each byte is the DAC's level until the next, as the program
// times them; it is heard beside any DMA playback.
//
// SB Pro output filter (mixer 0x0E bit 5 clear, as after a reset): a low-pass in the path of
// everything the DSP plays.
//
// SB Pro stereo (mixer 0x0E bit 1 with the 8-bit commands): the DSP runs at the programmed
// rate and the bytes alternate between the sides, so each side plays at half of it. The
// first byte after a transfer starts goes to the left, as Creative documents it (some real
// Pro cards play it on the right; we follow the documentation).
//
// The IRQ line is raised on the PIC as configured, except line 2: on an AT the bus's IRQ2 pin
// is wired to the slave's IR1, so a card set to line 2 raises IRQ 9, which the BIOS hands on
// as INT 0Ah.
class SoundBlaster : public PortDevice {
 public:
  using Model = SoundBlasterConfig::Model;
  // Port offsets from the base.
  static constexpr uint16_t kMixerAddress = 0x4, kMixerData = 0x5, kReset = 0x6;
  static constexpr uint16_t kReadData = 0xA, kWriteData = 0xC, kReadStatus = 0xE;
  static constexpr uint16_t kAck16 = 0xF;
  // The DSP answers a reset this long after the reset line drops.
  static constexpr Nanoseconds kResetAnswerDelay = 20 * kMicrosecond;
  static constexpr uint8_t kResetAnswer = 0xAA;
  static constexpr Nanoseconds kMaxChunk = 10 * kMillisecond;
  // The write status shows busy this long after each byte to 2xC. Creative gives no figure;
  // it is of the order of the ten or so instruction cycles (1 us each) the DSP's firmware
  // needs to fetch the byte and dispatch on it.
  static constexpr Nanoseconds kByteTakeTime = 10 * kMicrosecond;

  SoundBlaster(Clock& clock, PortBus& ports, Pic& pic, Dma& dma, AudioOut& audio,
               const SoundBlasterConfig& config);
  ~SoundBlaster() override;

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

  const SoundBlasterConfig& config() const { return config_; }
  uint8_t dsp_major() const { return major_; }
  uint8_t dsp_minor() const { return minor_; }
  bool speaker_on() const { return speaker_; }
  bool playing() const { return transfer_.active; }
  bool high_speed() const { return high_speed_; }
  uint8_t mixer(uint8_t reg) const { return mixer_[reg]; }
  // The line the card raises (-1 = none) and its DMA channels (-1 = none).
  int irq_line() const { return irq_; }
  int dma8_channel() const { return dma8_; }
  int dma16_channel() const { return dma16_; }
  uint64_t interrupts_raised() const { return interrupts_raised_; }
  uint64_t interrupts_lost() const { return interrupts_lost_; }

  // What the card is doing, as an onlooker (the x-ray view) reads it; reading changes
  // nothing, not even the DMA channel's progress.
  struct Probe {
    bool playing = false, sixteen = false, is_signed = false, stereo = false;
    bool auto_init = false, paused = false, stalled = false;
    int dma_channel = -1;
    double frame_rate = 0;  // frames (a sample on each side) per second
    uint32_t block_bytes = 0;
    // Bytes played by now that the DMA controller has not handed over yet: its registers
    // read this much further on once the program looks at them.
    uint32_t played_not_taken = 0;
  };
  Probe probe() const;  // sound_blaster/probe.cpp
  // The DSP commands executed so far, and the last kRecentCommands of them (the n-th,
  // counted from 0, at recent_commands()[n % kRecentCommands]).
  static constexpr int kRecentCommands = 64;
  uint64_t commands_executed() const { return commands_executed_; }
  const std::array<uint8_t, kRecentCommands>& recent_commands() const { return recent_commands_; }

  // Sees all the sound the card hands to the machine's audio, as it hands it over.
  std::function<void(Nanoseconds start, double rate, int channels, const int16_t* samples, int frames)>
      pcm_tap;

 private:
  struct Transfer {
    bool active = false;
    bool sixteen = false;  // 16-bit samples
    bool is_signed = false;
    bool stereo = false;
    bool sb16_rate = false;  // the SB16 commands: the rate is per frame
    bool auto_init = false;
    bool high_speed = false;
    bool exit_after_block = false;
    bool paused = false;
    bool stalled = false;  // waiting for the DMA channel
    int channel = -1;
    uint32_t block_bytes = 0;
    uint32_t left_bytes = 0;  // of the current block
    Nanoseconds chunk_start = 0;
    uint32_t chunk_bytes = 0;
    uint32_t chunk_taken = 0;  // bytes of the chunk already moved
    Clock::EventId event = 0;
  };

  bool HasMixer() const {
    return model_ == Model::SbPro1 || model_ == Model::SbPro2 || model_ == Model::Sb16;
  }
  bool IsSb16() const { return model_ == Model::Sb16; }
  uint16_t Version() const { return uint16_t(major_ * 100 + minor_); }
  // The PIC input the card's line arrives at.
  int PicLine() const { return irq_ == 2 ? 9 : irq_; }

  // DSP (sound_blaster/dsp.cpp).
  void WriteReset(uint8_t value);
  void Reset();
  void WriteCommandByte(uint8_t value);
  bool Accepts(uint8_t command) const;
  static int ArgumentCount(uint8_t command);
  void Execute();
  void Answer(uint8_t byte) { output_.push_back(byte); }
  void Acknowledge(bool sixteen);
  void RaiseIrq(bool sixteen);

  // Command 10h: the byte is the DAC's level until the next one.
  void PlayDirect(uint8_t byte);

  // Mixer (sound_blaster/mixer.cpp).
  void ResetMixer();
  // The Pro's output filter is in the sound's path.
  bool OutputFiltered() const;
  // The SB16's 0x80/0x81 as the configured lines and channels set them.
  void ShowResources();
  uint8_t ReadMixer(uint8_t reg) const;
  void WriteMixer(uint8_t reg, uint8_t value);

  // Playback (sound_blaster/playback.cpp).
  void StartTransfer(const Transfer& t);
  void StartChunk();
  void EndChunk();
  void EndBlock();
  // Moves what has played of the running chunk, up to now; the chunk goes on (or stalls,
  // when the channel runs dry).
  void TakePlayed();
  // TakePlayed, and stops the chunk's event.
  void CatchUp();
  // Takes `want` bytes of the block through the DMA channel and plays them; returns the
  // bytes it got (fewer when the channel stalls).
  size_t Fetch(size_t want);
  void Pause(bool sixteen);
  void Continue(bool sixteen);
  void Stop();
  void OnDmaWake(int channel);
  void OnDmaSync(int channel);
  double SampleRate() const;  // single samples (not frames) per second
  uint32_t BytesPerSample() const { return transfer_.sixteen ? 2 : 1; }
  void Play(const uint8_t* bytes, size_t n);

  Clock& clock_;
  Pic& pic_;
  Dma& dma_;
  SoundBlasterConfig config_;
  Model model_;
  AudioOut::Stream stream_;
  uint8_t major_ = 0, minor_ = 0;

  // DSP state.
  bool reset_line_ = false;
  Clock::EventId reset_event_ = 0;
  std::deque<uint8_t> output_;
  uint8_t last_read_ = 0;
  uint8_t command_ = 0;
  bool have_command_ = false;
  std::vector<uint8_t> args_;
  bool speaker_ = false;
  bool high_speed_ = false;  // no commands until a reset (or the end of a 91h block)
  uint8_t time_constant_ = 0;
  uint16_t sb16_rate_ = 0;     // set by 41h/42h; 0 = use the time constant
  uint16_t block_size_ = 0;    // from 48h, bytes - 1
  uint8_t test_register_ = 0;  // E4h writes it, E8h reads it back
  Nanoseconds write_busy_until_ = 0;
  bool irq8_pending_ = false, irq16_pending_ = false;
  uint64_t interrupts_raised_ = 0, interrupts_lost_ = 0;
  uint64_t commands_executed_ = 0;
  std::array<uint8_t, kRecentCommands> recent_commands_{};

  // Mixer.
  uint8_t mixer_index_ = 0;
  std::array<uint8_t, 256> mixer_{};

  // The card's resources (the SB16 takes them from mixer 0x80/0x81).
  int irq_ = -1, dma8_ = -1, dma16_ = -1;

  Transfer transfer_;
  Transfer queued_;             // a start command given during an auto-init block, taken at its end
  std::vector<uint8_t> carry_;  // bytes of an incomplete frame, played with the next ones
  std::vector<uint8_t> dma_bytes_;
  std::vector<int16_t> pcm_;
  SbProOutputFilter output_filter_;

  SbDirectDac dac_;
  AudioOut::Stream dac_stream_;
  SbProOutputFilter dac_filter_;
  std::vector<int16_t> dac_pcm_;
};

}  // namespace pc
