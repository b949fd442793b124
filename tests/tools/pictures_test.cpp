#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/pcx_reader.h"

namespace {

using zephor::tools::DecodedPcx;
using zephor::tools::decode_pcx;
using zephor::tools::read_binary_file;

std::optional<DecodedPcx> load(const std::string& name) {
    const auto bytes = read_binary_file(std::filesystem::path(ZEPHOR_DATA_DIR) / name);
    std::string why;
    auto pcx = decode_pcx(bytes, &why);
    EXPECT_TRUE(pcx) << name << ": " << why;
    return pcx;
}

struct Scene {
    const char* file;
    int highest;             // pixels use colours 0..highest
    bool stars_behind;       // colour 0 is the see-through black the starfield needs
    int min_black_percent = 25;  // share of pixels the stars can show through, when stars_behind
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.file; }

class ScenePicture : public ::testing::TestWithParam<Scene> {};

TEST_P(ScenePicture, IsAVersion5PictureWithinItsColours) {
    const Scene s = GetParam();
    const auto pcx = load(s.file);
    ASSERT_TRUE(pcx);
    EXPECT_EQ(pcx->info.version, 5);
    EXPECT_TRUE(pcx->info.has_palette_marker);
    EXPECT_FALSE(pcx->info.run_crosses_line);
    int highest = 0;
    for (std::uint8_t p : pcx->image.pixels) highest = std::max<int>(highest, p);
    EXPECT_LE(highest, s.highest);
    if (s.stars_behind) {
        EXPECT_EQ(pcx->image.palette[0], (zephor::tools::Rgb6{0, 0, 0}));
        const auto blacks = std::count(pcx->image.pixels.begin(), pcx->image.pixels.end(), 0);
        EXPECT_GT(blacks * 100, static_cast<long>(pcx->image.pixels.size()) * s.min_black_percent)
            << "too little open space for stars";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScenePicture,
                         ::testing::Values(Scene{"CNDNRO.MMX", 16, false}, Scene{"S-GL8A1.YNA", 31, true, 30},
                                           Scene{"BLAKLY.GRI", 31, true}, Scene{"PC-AUSD.GRI", 31, true},
                                           Scene{"GSBUS-R.PCI", 31, true}));

TEST(GreetingsBackdrop, LeavesTheTextAndUnfadedColoursFree) {
    const auto pcx = load("PC-DSSD.OPS");
    ASSERT_TRUE(pcx);
    EXPECT_EQ(pcx->info.version, 5);
    EXPECT_TRUE(pcx->info.has_palette_marker);
    for (std::uint8_t reserved : {57, 254, 255}) {
        EXPECT_EQ(std::count(pcx->image.pixels.begin(), pcx->image.pixels.end(), reserved), 0) << int(reserved);
    }
}

}  // namespace
