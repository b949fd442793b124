#pragma once
// What the x-ray panel shows, read from the machine's devices and the program's own probe at
// one retrace: plain values, and what changed since the retrace before.
#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <vector>

#include "base/edition.h"
#include "pc/card_config.h"
#include "pc/machine.h"

namespace host::xray {

// Port accesses, by the device that answers them.
enum PortGroup { kVgaDac, kVgaStatus, kPit, kPic, kDma, kDsp, kKeyboard, kUltraSound, kPortGroups };
inline constexpr const char* kPortGroupNames[kPortGroups] = {"DAC", "STAT", "PIT", "PIC",
                                                             "DMA", "DSP",  "KBD", "GUS"};

struct Readings {
  // The machine.
  pc::Nanoseconds time = 0;
  int64_t frame = 0;  // retraces since power-on
  uint32_t timer_divisor = pc::Pit::kBiosDivisor;
  double timer_hz = 0;
  std::array<uint64_t, 16> irqs_last_second{};  // requests taken, by line
  uint8_t master_mask = 0, slave_mask = 0;
  std::array<uint64_t, kPortGroups> ports_last_frame{};
  double retrace_wait_share = 0;  // of the last frame, 0..1

  // The palette.
  bool graphics = false;
  std::array<pc::Vga::Rgb6, 256> dac{};
  std::bitset<256> written;  // entries written during the last frame
  uint64_t dac_writes_last_frame = 0;

  // The Sound Blaster.
  bool sb_present = false;
  pc::SoundBlasterConfig::Model sb_model = pc::SoundBlasterConfig::Model::None;
  uint8_t dsp_major = 0, dsp_minor = 0;
  int sb_irq = -1;
  pc::SoundBlaster::Probe sb;
  bool dma_known = false;                        // a playing transfer's channel has a buffer programmed
  uint32_t buffer_bytes = 0;                     // the DMA channel's whole buffer
  uint32_t dma_position = 0;                     // bytes into it, as the 8237 reports it
  std::vector<uint8_t> dsp_commands_last_frame;  // the last few, oldest first
  uint64_t dsp_command_count_last_frame = 0;
  uint64_t sb_interrupts = 0, sb_interrupts_last_second = 0;

  // The UltraSound.
  bool gus_present = false;
  pc::UltraSoundConfig gus;

  // The program, as its edition describes itself.
  bool program_described = false;
  ProgramProbe program;

  // The half of the DMA buffer (0 or 1 for a double buffer) the 8237 is in.
  int DmaBlock() const { return sb.block_bytes ? int(dma_position / sb.block_bytes) : 0; }
};

// Takes the readings at each retrace, keeping what it needs to tell the last frame's and the
// last second's changes apart. Only reads: a run with a watch is the run without one.
class Watch {
 public:
  static constexpr int kCommandsShown = 12;

  Watch(pc::Machine& machine, const Edition* edition) : m_(machine), edition_(edition) {}
  // `keep`: the moment is a retrace; the last frame's and the last second's changes are told
  // up to it, and the next frame's count from it. Otherwise only what holds at this moment
  // is read anew (a snapshot between two retraces).
  void Take(int64_t frame, bool keep = true);
  const Readings& readings() const { return r_; }

 private:
  struct Totals {
    pc::Nanoseconds time = 0;
    std::array<uint64_t, 16> irqs{};
    std::array<uint64_t, kPortGroups> ports{};
    std::array<uint32_t, 256> dac_entry_writes{};
    uint64_t dac_writes = 0, dsp_commands = 0, sb_interrupts = 0;
    pc::Nanoseconds status_poll_ns = 0;
  };
  Totals Count() const;
  void ReadSoundBlaster();

  pc::Machine& m_;
  const Edition* edition_;
  Readings r_;
  bool have_last_ = false;
  Totals last_;
  std::deque<Totals> second_;  // the last second's totals, oldest first
};

}  // namespace host::xray
