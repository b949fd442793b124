/*
 * Turns the devices' running totals into the figures the panel shows. Take snapshots the totals
 * with Count, reads the present state straight from the devices, and, when asked to keep the
 * moment, subtracts the previous snapshot for the last frame and the oldest one in second_ for the
 * last second. Only then does the new snapshot become the baseline. A call that does not keep
 * leaves the baselines and the earlier differences as they were.
 */
#include "host/xray/readings.h"

#include <algorithm>

namespace host::xray {

Watch::Totals Watch::Count() const {
  Totals t;
  t.time = m_.clock().now();
  t.irqs = m_.pic().acknowledged();
  const pc::Vga::Counters& vga = m_.vga().counters();
  t.ports[kVgaDac] = vga.dac_port_accesses;
  t.ports[kVgaStatus] = vga.status_reads;
  t.ports[kPit] = m_.pit().port_accesses();
  t.ports[kPic] = m_.pic().port_accesses();
  t.ports[kDma] = m_.dma().port_accesses();
  t.ports[kDsp] = m_.sound_blaster().port_accesses();
  t.ports[kKeyboard] = m_.keyboard().port_accesses();
  t.ports[kUltraSound] = m_.ultrasound().port_accesses();
  t.dac_entry_writes = m_.vga().dac_entry_writes();
  t.dac_writes = vga.dac_entries_written;
  t.status_poll_ns = vga.status_poll_ns;
  t.dsp_commands = m_.sound_blaster().commands_executed();
  t.sb_interrupts = m_.sound_blaster().interrupts_raised();
  return t;
}

void Watch::Take(int64_t frame, bool keep) {
  Totals now = Count();
  // The first call compares the snapshot with itself, so every per-frame difference comes out as
  // zero instead of the total since power-on.
  const Totals& last = have_last_ ? last_ : now;
  while (!second_.empty() && now.time - second_.front().time > pc::kSecond) second_.pop_front();
  // Snapshots older than a second were just dropped, so the front is the oldest within it, and the
  // counts cover one second at most.
  const Totals& second_ago = second_.empty() ? now : second_.front();

  // What holds at this moment.
  r_.time = now.time;
  r_.frame = frame;
  r_.timer_divisor = m_.pit().divisor();
  r_.timer_hz = double(pc::Pit::kInputHz) / r_.timer_divisor;
  r_.master_mask = m_.pic().master_mask();
  r_.slave_mask = m_.pic().slave_mask();
  r_.graphics = m_.vga().graphics();
  for (int i = 0; i < 256; ++i) r_.dac[size_t(i)] = m_.vga().dac(i);
  ReadSoundBlaster();
  r_.sb_interrupts = now.sb_interrupts;
  r_.gus_present = m_.ultrasound().mapped();
  r_.gus = m_.ultrasound().config();
  r_.program_described = edition_ && edition_->describe;
  if (r_.program_described) edition_->describe(r_.program);
  if (!keep) return;

  // What the last frame and the last second did, from one retrace to the next.
  for (int i = 0; i < 16; ++i) r_.irqs_last_second[i] = now.irqs[i] - second_ago.irqs[i];
  for (int g = 0; g < kPortGroups; ++g) r_.ports_last_frame[g] = now.ports[g] - last.ports[g];
  pc::Nanoseconds span = now.time - last.time;
  // A zero span, as on the first call, must not reach the division.
  r_.retrace_wait_share =
      span > 0 ? std::clamp(double(now.status_poll_ns - last.status_poll_ns) / double(span), 0.0, 1.0) : 0.0;
  // Compared for inequality, so a 32-bit counter that wraps still shows as a change.
  for (int i = 0; i < 256; ++i) r_.written[size_t(i)] = now.dac_entry_writes[i] != last.dac_entry_writes[i];
  r_.dac_writes_last_frame = now.dac_writes - last.dac_writes;
  r_.dsp_command_count_last_frame = now.dsp_commands - last.dsp_commands;
  // Bounded by the ring's size as well, since older commands are overwritten there. A command's
  // running number modulo that size is its slot: with a total of 100 and 3 shown, numbers 97, 98
  // and 99 are read, oldest first.
  uint64_t shown = std::min<uint64_t>({r_.dsp_command_count_last_frame, uint64_t(kCommandsShown),
                                       uint64_t(pc::SoundBlaster::kRecentCommands)});
  r_.dsp_commands_last_frame.clear();
  const auto& recent = m_.sound_blaster().recent_commands();
  for (uint64_t n = now.dsp_commands - shown; n < now.dsp_commands; ++n)
    r_.dsp_commands_last_frame.push_back(recent[n % pc::SoundBlaster::kRecentCommands]);
  r_.sb_interrupts_last_second = now.sb_interrupts - second_ago.sb_interrupts;

  // Must come after the subtractions: `last` refers to last_, and an earlier assignment would make
  // them all zero.
  last_ = now;
  have_last_ = true;
  second_.push_back(now);
}

void Watch::ReadSoundBlaster() {
  const pc::SoundBlaster& sb = m_.sound_blaster();
  const pc::Dma& dma = m_.dma();
  r_.sb_model = sb.config().model;
  r_.sb_present = r_.sb_model != pc::SoundBlasterConfig::Model::None;
  r_.dsp_major = sb.dsp_major();
  r_.dsp_minor = sb.dsp_minor();
  r_.sb_irq = sb.irq_line();
  r_.sb = sb.probe();
  // The early return leaves buffer_bytes and dma_position at their old values, so readers must
  // test dma_known first.
  r_.dma_known = false;
  int c = r_.sb.dma_channel;
  if (!r_.sb.playing || c < 0 || c >= pc::Dma::kChannels) return;
  // A word channel counts words; its buffer and position are told in bytes all the same.
  uint32_t unit = c >= 4 ? 2 : 1;
  // The 8237 is programmed with one less than the number of transfers: 0x7FF on channel 1 and
  // 0x3FF on channel 5 both mean 2048 bytes. The result is thus never zero, and the modulo below
  // can rely on it.
  r_.buffer_bytes = (uint32_t(dma.base_count(c)) + 1) * unit;
  // The 16-bit cast makes the difference right across an address wrap: from 0xFFF0 to 0x0010 is 32
  // transfers.
  uint32_t moved =
      uint16_t(dma.mode(c) & pc::Dma::kModeDecrement ? dma.base_address(c) - dma.current_address(c)
                                                     : dma.current_address(c) - dma.base_address(c));
  // The sum can pass the end of the buffer and wraps: 2040 + 16 in a 2048-byte buffer gives 8.
  r_.dma_position = (moved * unit + r_.sb.played_not_taken) % r_.buffer_bytes;
  r_.dma_known = true;
}

}  // namespace host::xray
