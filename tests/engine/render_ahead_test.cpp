// The module rendered ahead on a thread of its own: the same blocks, in the same order, as
// the module read block by block, each with the position the module had right after it; and
// the same where no thread can be had, each block rendered when it is asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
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

// A platform without threads, as a wasm build without them is.
std::thread NoThread(const std::function<void()>&) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

struct Platform {
  const char* name;
  engine::RenderAhead::ThreadMaker make_thread;
  bool threaded;
};
const Platform kPlatforms[] = {{"with a thread", engine::RenderAhead::MakeThread, true},
                               {"without threads", NoThread, false}};

TEST(RenderAhead, GivesTheModulesBlocksInOrderToItsEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    int blocks;  // compared; the tiny song ends before that
  };
  const Case cases[] = {{"the show's song", ShowSong(), 300},
                        {"a tiny song", test::TinyEightChannelMod(), 500}};
  for (const Platform& p : kPlatforms)
    for (const Case& c : cases) {
      SCOPED_TRACE(p.name);
      SCOPED_TRACE(c.name);
      ASSERT_FALSE(c.bytes.empty());
      auto ahead_module = Module(c.bytes, 0), direct = Module(c.bytes, 0);
      engine::RenderAhead ahead(p.make_thread);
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

// A block that fails to render is handed on in its place: the blocks before it come out in
// order, then every later ask throws what rendering threw, and the renderer still stops.
TEST(RenderAhead, HandsOnAFailureInOrderAndStillStops) {
  constexpr int kFailingBlock = 5;
  for (const Platform& p : kPlatforms) {
    SCOPED_TRACE(p.name);
    std::atomic<int> rendered{0};
    engine::RenderAhead ahead(p.make_thread);
    ahead.Start(
        [&rendered](float* out, engine::SongPosition& position) -> size_t {
          const int block = rendered++;
          if (block == kFailingBlock) throw std::runtime_error("the decoder ran out of memory");
          out[0] = float(block);
          position.row = block;
          return kFrames;
        },
        kFrames);
    ASSERT_TRUE(ahead.running());
    std::vector<float> got;
    engine::SongPosition at;
    for (int b = 0; b < kFailingBlock; ++b) {
      ASSERT_EQ(ahead.Next(got, at), size_t(kFrames)) << "block " << b;
      EXPECT_EQ(got[0], float(b));
      EXPECT_EQ(at.row, b);
      if (!p.threaded) {
        EXPECT_EQ(rendered, b + 1) << "without a thread, nothing is rendered ahead";
      }
    }
    for (int ask = 0; ask < 2; ++ask) {
      try {
        ahead.Next(got, at);
        ADD_FAILURE() << "the failed block came out as a block";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the decoder ran out of memory");
      }
    }
    EXPECT_EQ(rendered, kFailingBlock + 1) << "rendering ends at the failure";
    ahead.Stop();
    EXPECT_FALSE(ahead.running());
  }
}

}  // namespace
