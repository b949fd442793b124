/*
 * Builds an emulated machine around one sound card and hooks two callbacks into it, one for port
 * traffic and one for played sound. Tests run driver code, then read the vectors the callbacks
 * fill; Forget empties the port lists between steps but keeps played. Both callbacks hold this, so
 * the object must stay where it was constructed.
 */
#pragma once
// A machine with a chosen Sound Blaster, the driver's settings cleared, and recorders for the
// bytes the program sends and the sound the card plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "sb/sb_dsp.h"
#include "support/machine_fixture.h"

namespace sbtest {

using Model = pc::SoundBlasterConfig::Model;

inline pc::MachineConfig WithCard(pc::SoundBlasterConfig card) {
  pc::MachineConfig c;
  c.sound_blaster = card;
  return c;
}

// A version of 0.0 leaves the model its own, such as 3.02 for SbPro2; major 2 turns an Sb1 into a
// 2.00.
inline pc::SoundBlasterConfig Card(Model model, uint8_t irq = 7, uint8_t dma8 = 1, uint8_t dma16 = 5,
                                   uint8_t major = 0, uint8_t minor = 0) {
  pc::SoundBlasterConfig c;
  c.model = model;
  c.irq = irq;
  c.dma8 = dma8;
  c.dma16 = dma16;
  c.dsp_major = major;
  c.dsp_minor = minor;
  return c;
}

struct PortWrite {
  uint16_t port;
  uint8_t value;
  bool operator==(const PortWrite&) const = default;
};

// gtest finds this through the argument's namespace, so it must stay in sbtest; the cast keeps the
// byte from printing as a character.
inline void PrintTo(const PortWrite& w, std::ostream* os) {
  *os << std::hex << "[" << w.port << "]=" << int(w.value);
}

struct PortAccess {
  bool is_write;
  uint16_t port;
  uint8_t value;
};

// Samples are interleaved and rate counts frames per second, so a piece lasts samples.size() /
// channels / rate seconds.
struct Pcm {
  pc::Nanoseconds start;
  double rate;
  int channels;
  std::vector<int16_t> samples;
};

struct CardMachine : test::MachineUnderTest {
  explicit CardMachine(pc::SoundBlasterConfig card = Card(Model::Sb16))
      : test::MachineUnderTest(WithCard(card)) {
    // SbConfig is global, so settings from an earlier case would otherwise carry over.
    SbConfig = {};
    machine->port_trace = [this](bool is_write, uint16_t port, uint8_t value) {
      accesses.push_back({is_write, port, value});
      if (is_write) writes.push_back({port, value});
      else reads.push_back(port);
    };
    machine->sound_blaster().pcm_tap = [this](pc::Nanoseconds start, double rate, int channels,
                                              const int16_t* s, int frames) {
      played.push_back({start, rate, channels, std::vector<int16_t>(s, s + frames * channels)});
    };
  }
  // The writes to one port, in order.
  std::vector<uint8_t> WritesTo(uint16_t port) const {
    std::vector<uint8_t> out;
    for (const PortWrite& w : writes)
      if (w.port == port) out.push_back(w.value);
    return out;
  }
  void Forget() {
    accesses.clear();
    writes.clear();
    reads.clear();
  }

  std::vector<PortAccess> accesses;  // in order
  std::vector<PortWrite> writes;
  std::vector<uint16_t> reads;
  std::vector<Pcm> played;
};

}  // namespace sbtest
