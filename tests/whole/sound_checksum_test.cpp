#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

// FNV-1a over the PCM bytes of a WAV file (everything after its 44-byte header).
uint64_t PcmHash(const std::string& wav) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 44; i < wav.size(); ++i) h = (h ^ uint8_t(wav[i])) * 0x100000001b3ull;
  return h;
}

struct ShowSound {
  const char* program;
  std::vector<std::string> args;
  size_t pcm_bytes;
  uint64_t hash;
};

// The whole show's sound on each card model, bit for bit. Work on the player, the card models
// or the sound output must leave these unchanged; a deliberate change of the song or of what
// the cards sound like updates them from the values printed on failure.
TEST(ShowSoundChecksum, EveryCardModelSoundsAsRecorded) {
  const ShowSound cases[] = {
      {"demo-sb", {"--sbtype", "sb16"}, 47673160, 0x28351249c23cbb0b},
      {"demo-sb", {"--sbtype", "sbpro2"}, 47675900, 0xf924f3bf46400df7},
      {"demo-sb", {"--sbtype", "sb1"}, 47325248, 0x7bfb5f2044c23d79},
      {"demo-gus", {}, 47101464, 0xfd57df18c72d497b},
  };
  test::ScratchDir dir("zephor-checksum");
  for (const auto& c : cases) {
    std::string wav = (dir.path / "show.wav").string();
    std::vector<std::string> args = {"--headless", "--time", "12:00:00", "--wav", wav};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("-card1");
    std::string label = c.program;
    for (const auto& a : c.args) label += " " + a;
    auto r = test::RunProgram(c.program, args);
    ASSERT_EQ(r.exit_code, 0) << label << ": " << r.err;
    std::string bytes = test::Slurp(wav);
    ASSERT_GT(bytes.size(), 44u) << label;
    char actual[64];
    std::snprintf(actual, sizeof actual, "%zu, 0x%016" PRIx64, bytes.size() - 44, PcmHash(bytes));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%zu, 0x%016" PRIx64, c.pcm_bytes, c.hash);
    EXPECT_STREQ(actual, expected) << label;
  }
}

}  // namespace
