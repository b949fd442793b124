#pragma once
// A program of an edition run in-process to a chosen moment with the x-ray view watching, so
// a test can hold the panel against the machine and the program at that same moment.
#include <gtest/gtest.h>

#include <bitset>
#include <filesystem>
#include <functional>

#include "host/xray/xray_view.h"
#include "shell/startup.h"
#include "support/program_fixture.h"

namespace test {

struct WatchedShow {
  // Runs MainProgram with -card1 on the generated data until the first retrace at or after
  // `at`; `check` then sees the view, and Esc ends the show.
  static void RunTo(const Edition& edition, pc::Nanoseconds at,
                    const std::function<void(host::xray::XrayView&, const uint32_t* pair)>& check) {
    pc::MachineConfig config;
    config.directory = ZEPHOR_DATA_DIR;
    ProgramUnderTest p({"-card1"}, config, edition);
    host::xray::XrayView view(*p, &edition);
    std::vector<uint32_t> show(320 * 200);
    int64_t frame = 0;
    bool checked = false;
    // DAC entries the program completes between two retraces, told from its port writes.
    std::bitset<256> written;
    uint8_t index = 0;
    int component = 0;
    p->port_trace = [&](bool write, uint16_t port, uint8_t value) {
      if (!write) return;
      if (port == pc::Vga::kDacWriteIndex) {
        index = value;
        component = 0;
      } else if (port == pc::Vga::kDacData && ++component == 3) {
        written.set(index++);
        component = 0;
      }
    };
    p->set_retrace_listener([&] {
      view.OnRetrace(frame++);
      if (!checked && p->clock().now() >= at) {
        checked = true;
        EXPECT_EQ(view.readings().written, written) << "the entries marked are those the program wrote";
        p->vga().RenderRgb(show.data());
        check(view, view.Pair(show.data()));
        p->keyboard().Send(pc::Keyboard::kEsc);
      }
      written.reset();
    });
    EXPECT_EQ(ExitCodeOf(MainProgram), 0);
    EXPECT_TRUE(checked) << "the show ended before the moment";
  }

  static bool DataGenerated() {
    return std::filesystem::exists(std::filesystem::path(ZEPHOR_DATA_DIR) / "DFDTA.DTF");
  }
};

// Every cell of the panel's palette grid shows its DAC entry's colour.
inline void ExpectPaletteCellsEqualTheDac(const pc::Vga& vga, const uint32_t* pair) {
  using namespace host::xray;
  int wrong = 0;
  for (int i = 0; i < 256; ++i) {
    const auto& c = vga.dac(i);
    uint32_t want = uint32_t(pc::Vga::Expand6(c[0])) << 16 | uint32_t(pc::Vga::Expand6(c[1])) << 8 |
                    pc::Vga::Expand6(c[2]);
    int x0 = kPanelWidth + kPaletteX + (i % 16) * kPalettePitch, y0 = kPaletteY + (i / 16) * kPalettePitch;
    for (int y = y0; y < y0 + kPaletteCell; ++y)
      for (int x = x0; x < x0 + kPaletteCell; ++x) wrong += pair[y * XrayView::kPairWidth + x] != want;
  }
  EXPECT_EQ(wrong, 0) << "pixels of the palette grid that differ from the DAC";
}

}  // namespace test
