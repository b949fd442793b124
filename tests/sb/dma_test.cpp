#include <gtest/gtest.h>

#include <vector>

#include "pc/dma.h"
#include "pc/memory.h"

namespace {

struct DmaUnderTest {
  pc::Memory memory;
  pc::Dma dma{memory};

  void Out(uint16_t port, uint8_t v) { dma.WritePort(port, v); }
  void Out16(uint16_t port, uint16_t v) {
    Out(port, uint8_t(v));
    Out(port, uint8_t(v >> 8));
  }
  // As a driver programs a channel: mask, flip-flop, mode, page, address, count, unmask.
  void Program(int ch, uint8_t page, uint16_t address, uint16_t count, uint8_t mode) {
    bool word = ch >= 4;
    int c = ch & 3;
    static constexpr uint16_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    Out(word ? 0xD4 : 0x0A, uint8_t(c | 4));
    Out(word ? 0xD8 : 0x0C, 0);
    Out(word ? 0xD6 : 0x0B, uint8_t(mode | c));
    Out(kPage[ch], page);
    Out16(word ? uint16_t(0xC0 + 4 * c) : uint16_t(2 * c), address);
    Out16(word ? uint16_t(0xC2 + 4 * c) : uint16_t(2 * c + 1), count);
    Out(word ? 0xD4 : 0x0A, uint8_t(c));
  }
  std::vector<uint8_t> Read(int ch, size_t units) {
    std::vector<uint8_t> out(units * (ch >= 4 ? 2 : 1));
    out.resize(dma.Read(ch, out.data(), units) * (ch >= 4 ? 2 : 1));
    return out;
  }
};

TEST(Dma, ReadsGiveTheCurrentAddressAndCountThroughTheFlipFlop) {
  DmaUnderTest d;
  for (uint32_t a = 0x23450; a < 0x23460; ++a) d.memory.Write8(a, uint8_t(a));
  d.Program(1, 0x02, 0x3456, 9, 0x48);
  EXPECT_EQ(d.Read(1, 4), (std::vector<uint8_t>{0x56, 0x57, 0x58, 0x59}));
  d.Out(0x0C, 0);
  uint8_t lo = d.dma.ReadPort(0x02), hi = d.dma.ReadPort(0x02);
  EXPECT_EQ(lo | hi << 8, 0x345A);
  lo = d.dma.ReadPort(0x03);  // the flip-flop goes on across registers
  hi = d.dma.ReadPort(0x03);
  EXPECT_EQ(lo | hi << 8, 5);
  EXPECT_EQ(d.dma.base_address(1), 0x3456);
  EXPECT_EQ(d.dma.base_count(1), 9);
  EXPECT_EQ(d.dma.ReadPort(0x83), 0x02);
}

TEST(Dma, TerminalCountReloadsAnAutoInitChannelAndMasksAnyOther) {
  struct Case {
    const char* name;
    uint8_t mode;
    size_t moved;
    bool masked_after;
  };
  for (const Case& c : {Case{"auto-init", 0x58, 10, false}, Case{"single", 0x48, 4, true}}) {
    SCOPED_TRACE(c.name);
    DmaUnderTest d;
    for (uint32_t a = 0; a < 4; ++a) d.memory.Write8(0x10000 + a, uint8_t(0xA0 + a));
    d.Program(3, 0x01, 0x0000, 3, c.mode);
    std::vector<uint8_t> got = d.Read(3, 10);
    ASSERT_EQ(got.size(), c.moved);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], 0xA0 + i % 4) << i;
    EXPECT_EQ(d.dma.Masked(3), c.masked_after);
    EXPECT_EQ(d.dma.ReadPort(0x08) & 0x0F, 0x08);  // TC of channel 3, cleared by the read
    EXPECT_EQ(d.dma.ReadPort(0x08) & 0x0F, 0x00);
  }
}

TEST(Dma, ChannelsWrapInsideTheirPageAndNeverCarryIntoIt) {
  struct Case {
    int channel;
    uint8_t page;
    uint16_t address;
    uint32_t first, wrapped;  // physical addresses of the first and the third unit
  };
  for (const Case& c : {
           Case{1, 0x02, 0xFFFE, 0x2FFFE, 0x20000},  // a byte channel stays in 64 KiB
           Case{5, 0x02, 0xFFFE, 0x3FFFC, 0x20000},  // a word channel in 128 KiB
           Case{6, 0x03, 0x0000, 0x20000, 0x20004},  // the word page's bit 0 is not wired
       }) {
    SCOPED_TRACE(c.channel);
    DmaUnderTest d;
    d.memory.Write8(c.first, 0x11);
    d.memory.Write8(c.wrapped, 0x33);
    d.Program(c.channel, c.page, c.address, 0xFFFF, 0x58);
    EXPECT_EQ(d.dma.PhysicalAddress(c.channel), c.first);
    std::vector<uint8_t> got = d.Read(c.channel, 3);
    size_t unit = c.channel >= 4 ? 2 : 1;
    EXPECT_EQ(got[0], 0x11);
    EXPECT_EQ(got[2 * unit], 0x33);
    EXPECT_EQ(d.dma.page(c.channel), c.page);
  }
}

TEST(Dma, MaskRegistersAndTheListenerThatWakesADevice) {
  DmaUnderTest d;
  std::vector<int> woken;
  d.dma.set_wake_listener([&](int ch) { woken.push_back(ch); });
  for (int ch = 0; ch < 8; ++ch) EXPECT_TRUE(d.dma.Masked(ch)) << "after reset";
  d.Out(0x0E, 0);     // clear all masks of the byte controller
  d.Out(0xD4, 0x01);  // unmask channel 5
  EXPECT_EQ(woken, (std::vector<int>{0, 1, 2, 3, 5}));
  d.Out(0x0F, 0x05);  // all-mask: channels 0 and 2
  EXPECT_TRUE(d.dma.Masked(0));
  EXPECT_FALSE(d.dma.Masked(1));
  EXPECT_TRUE(d.dma.Masked(2));
  d.Out(0x0A, 0x04 | 1);
  EXPECT_TRUE(d.dma.Masked(1));
  EXPECT_EQ(d.Read(1, 5).size(), 0u);  // a masked channel moves nothing
  d.Out(0xDA, 0);                      // master clear of the word controller masks it all
  EXPECT_TRUE(d.dma.Masked(5));
  woken.clear();
  d.Out(0x0A, 0x04 | 3);  // masking wakes nobody
  EXPECT_TRUE(woken.empty());
}

TEST(Dma, AddressesAboveTheMachinesMemoryReadAsOpenBus) {
  DmaUnderTest d;
  d.Program(1, 0x20, 0x0000, 1, 0x48);
  EXPECT_EQ(d.Read(1, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

}  // namespace
