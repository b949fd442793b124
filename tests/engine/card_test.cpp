// The UltraSound on the bus and the engine finding it: the probe a driver runs, the base
// search and the lines it takes from the card's configuration.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/card_probe.h"
#include "engine/driver_file.h"
#include "engine/engine.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace {

using test::MachineUnderTest;

std::string DriverBytes(const MseDriver& d = {}) {
  MseDriver::Bytes b = d.Encode();
  return std::string(b.begin(), b.end());
}

pc::MachineConfig WithCard(pc::UltraSoundConfig card, const test::ScratchDir* dir = nullptr) {
  pc::MachineConfig c;
  c.ultrasound = card;
  if (dir) c.directory = dir->path.string();
  return c;
}

TEST(UltraSound, CardMemoryKeepsWhatIsWrittenThroughThePorts) {
  MachineUnderTest m(WithCard({true, 0x260, 5, 3}));
  // Addresses across the 16-bit boundary and in the top bank reach distinct bytes.
  const uint32_t addresses[] = {0, 1, 0xFFFF, 0x10000, 0x5ABCD, 0xFFFFF};
  for (size_t i = 0; i < std::size(addresses); ++i)
    engine::CardPoke(0x260, addresses[i], uint8_t(0x11 * (i + 1)));
  for (size_t i = 0; i < std::size(addresses); ++i) {
    EXPECT_EQ(m->ultrasound().dram(addresses[i]), 0x11 * (i + 1)) << std::hex << addresses[i];
    EXPECT_EQ(engine::CardPeek(0x260, addresses[i]), 0x11 * (i + 1)) << std::hex << addresses[i];
  }
  EXPECT_TRUE(engine::CardAnswersAt(0x260));
  EXPECT_FALSE(engine::CardAnswersAt(0x250));
}

TEST(UltraSound, AbsentOrUnplaceableCardDecodesNoPort) {
  for (pc::UltraSoundConfig card : {pc::UltraSoundConfig{false, 0x240, 5, 3}, {true, 0xFF00, 5, 3}}) {
    MachineUnderTest m(WithCard(card));
    EXPECT_FALSE(m->ultrasound().mapped());
    for (uint16_t off = 0x102; off <= 0x107 && card.base + off <= 0xFFFF; ++off)
      EXPECT_EQ(m->In(uint16_t(card.base + off)), 0xFF);
    EXPECT_FALSE(engine::CardAnswersAt(card.base));
  }
}

// What EngineLoadDriver finds for each card and each request.
struct Find {
  pc::UltraSoundConfig card;
  uint16_t base_in;
  uint8_t irq_in, dma_in;
  uint16_t result;
  uint16_t base_out = 0;
  uint8_t irq_out = 0, dma_out = 0;
};

// ctest names each case by its card and request, not by its bytes.
void PrintTo(const Find& f, std::ostream* os) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at %X irq %d dma %d, asked %X irq %d dma %d",
                f.card.present ? "card" : "no card", f.card.base, f.card.irq, f.card.dma, f.base_in, f.irq_in,
                f.dma_in);
  *os << text;
}

class DriverFindsTheCard : public testing::TestWithParam<Find> {};

TEST_P(DriverFindsTheCard, AsConfigured) {
  const Find& f = GetParam();
  test::ScratchDir dir;
  dir.Put("GUS.MSE", DriverBytes());
  MachineUnderTest m(WithCard(f.card, &dir));
  uint16_t base = f.base_in;
  uint8_t irq = f.irq_in, dma = f.dma_in;
  EXPECT_EQ(EngineLoadDriver("GUS.MSE", 0, 45, 4096, base, irq, dma), f.result);
  if (f.result == kDriverOk) {
    EXPECT_EQ(base, f.base_out);
    EXPECT_EQ(irq, f.irq_out);
    EXPECT_EQ(dma, f.dma_out);
    EXPECT_EQ(m->dos().blocks_allocated(), 1u);  // the resident driver
  } else {
    EXPECT_EQ(base, f.base_in);  // nothing is reported back from a failure
    EXPECT_EQ(m->dos().blocks_allocated(), 0u);
  }
  EngineFreeDriver();
  EXPECT_EQ(m->dos().blocks_allocated(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DriverFindsTheCard,
    testing::Values(
        Find{{true, 0x240, 5, 3}, 0xFFFF, 0xFF, 0xFF, kDriverOk, 0x240, 5, 3},
        Find{{true, 0x210, 11, 1}, 0xFFFF, 0xFF, 0xFF, kDriverOk, 0x210, 11, 1},  // first of the search
        Find{{true, 0x260, 15, 7}, 0xFFFF, 0xFF, 0xFF, kDriverOk, 0x260, 15, 7},  // last of the search
        Find{{true, 0x250, 5, 3}, 0x250, 7, 5, kDriverOk, 0x250, 7, 5},           // the caller's choices
        Find{{false, 0x240, 5, 3}, 0xFFFF, 0xFF, 0xFF, kDriverNoBase},            // no card at all
        Find{{true, 0x270, 5, 3}, 0xFFFF, 0xFF, 0xFF, kDriverNoBase},             // outside the search
        Find{{true, 0x240, 5, 3}, 0x220, 0xFF, 0xFF, kDriverNoResponse},  // the caller's base is empty
        Find{{true, 0x240, 4, 3}, 0xFFFF, 0xFF, 0xFF, kDriverBadIrq},     // IRQ 4 is no GUS line
        Find{{true, 0x240, 5, 3}, 0xFFFF, 9, 0xFF, kDriverBadIrq},
        Find{{true, 0x240, 5, 0}, 0xFFFF, 0xFF, 0xFF, kDriverNoDma},  // DMA 0 is no GUS channel
        Find{{true, 0x240, 5, 3}, 0xFFFF, 0xFF, 2, kDriverDmaNotSupported}));

TEST(DriverFindsTheCard, ResetsTheCardIntoRunningAndHoldsItInResetWhenFreed) {
  test::ScratchDir dir;
  dir.Put("GUS.MSE", DriverBytes());
  MachineUnderTest m(WithCard({true, 0x240, 5, 3}, &dir));
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  m->port_trace = [&](bool is_write, uint16_t port, uint8_t value) {
    if (is_write) writes.emplace_back(port, value);
  };
  uint16_t base = 0xFFFF;
  uint8_t irq = 0xFF, dma = 0xFF;
  ASSERT_EQ(EngineLoadDriver("GUS.MSE", 0, 45, 4096, base, irq, dma), kDriverOk);
  // The first probe at the found base: reset register 0x4C to 0, then to 1.
  auto first_reset = std::find(writes.begin(), writes.end(), std::pair<uint16_t, uint8_t>{0x343, 0x4C});
  ASSERT_NE(first_reset, writes.end());
  EXPECT_EQ(first_reset[1], (std::pair<uint16_t, uint8_t>{0x345, 0x00}));
  EXPECT_EQ(first_reset[3], (std::pair<uint16_t, uint8_t>{0x345, 0x01}));

  writes.clear();
  EngineFreeDriver();
  EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x343, 0x4C}, {0x345, 0x00}}));
  writes.clear();
  EngineFreeDriver();  // nothing loaded: nothing touched
  EXPECT_TRUE(writes.empty());
}

}  // namespace
