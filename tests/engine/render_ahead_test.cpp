// The module rendered ahead on a thread of its own: the same blocks, in the same order, as
// the module read block by block, each with the position the module had right after it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "engine/render_ahead.h"
#include "engine/tiny_mod.h"

namespace {

constexpr int kRate = 48000, kFrames = 960;

std::string ShowSong() {
  std::ifstream in(std::string(ZEPHOR_DATA_DIR) + "/AGSDTT.GSS", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<openmpt::module> Module(const std::string& bytes, int repeats) {
  auto m = std::make_unique<openmpt::module>(bytes.data(), bytes.size());
  m->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  m->set_repeat_count(repeats);
  return m;
}

TEST(RenderAhead, GivesTheModulesBlocksInOrderToItsEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    int blocks;  // compared; the tiny song ends before that
  };
  const Case cases[] = {{"the show's song", ShowSong(), 300},
                        {"a tiny song", test::TinyEightChannelMod(), 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    auto ahead_module = Module(c.bytes, 0), direct = Module(c.bytes, 0);
    engine::RenderAhead ahead;
    ahead.Start(*ahead_module, kRate, kFrames);
    ASSERT_TRUE(ahead.running());
    std::vector<float> got, want(2 * kFrames);
    engine::SongPosition at;
    bool ended = false, moved = false;
    for (int b = 0; b < c.blocks; ++b) {
      const size_t frames = ahead.Next(got, at);
      const size_t want_frames = direct->read_interleaved_stereo(kRate, kFrames, want.data());
      ASSERT_EQ(frames, want_frames) << "block " << b;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(2 * frames), want.begin()))
          << "block " << b;
      const engine::SongPosition want_at = engine::PositionOf(*direct);
      ASSERT_EQ(at, want_at) << "block " << b << ": order " << at.order << " row " << at.row
                             << ", want order " << want_at.order << " row " << want_at.row;
      moved = moved || at.row != 0 || at.order != 0;
      ended = ended || frames == 0;
    }
    EXPECT_EQ(ended, c.blocks == 500) << "the tiny song ends within the blocks compared";
    EXPECT_TRUE(moved) << "the positions compared are not all the start";
    ahead.Stop();
    EXPECT_FALSE(ahead.running());
  }
}

TEST(RenderAhead, StartsAgainOnAnotherModuleAndStopsWhenDestroyedWithBlocksWaiting) {
  const std::string song = test::TinyEightChannelMod();
  auto first = Module(song, -1), second = Module(song, -1), direct = Module(song, -1);
  std::vector<float> got, want(2 * kFrames);
  engine::SongPosition at;
  {
    engine::RenderAhead ahead;
    ahead.Start(*first, kRate, kFrames);
    ahead.Next(got, at);
    ahead.Start(*second, kRate, kFrames);  // drops what it had rendered of the first
    for (int b = 0; b < 3; ++b) {
      ahead.Next(got, at);
      direct->read_interleaved_stereo(kRate, kFrames, want.data());
      ASSERT_EQ(got, want) << "block " << b;
    }
  }  // the thread has rendered ahead and waits for room: the destructor ends it
}

}  // namespace
