// The x-ray view only reads: the show with it on is the show with it off.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Any failure gives an empty 0 x 0 picture, which the width checks in the test then catch.
Picture ReadPng(const std::string& path) {
  Picture p;
  png_image image{};
  // libpng refuses the image unless the version is filled in before the first call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  // The format has to be chosen before PNG_IMAGE_SIZE, which works from it: 320 x 200 in RGB needs
  // 192000 bytes.
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return Picture{};
  p.width = int(image.width);
  p.height = int(image.height);
  return p;
}

// The left `width` columns of a picture.
std::vector<uint8_t> Left(const Picture& p, int width) {
  // `width` must not exceed the picture's own. For a 640-wide pair and width 320, row 1 gives
  // bytes 1920 to 2879.
  std::vector<uint8_t> out;
  for (int y = 0; y < p.height; ++y)
    out.insert(out.end(), p.rgb.begin() + size_t(y) * p.width * 3,
               p.rgb.begin() + (size_t(y) * p.width + width) * 3);
  return out;
}

TEST(XrayView, LeavesTheShowsFramesSoundAndEndScreenAsTheyAre) {
  // A moment in each scene, a fade among them.
  const std::vector<std::string> times = {"5.2", "35", "44.5", "60", "90", "125", "239"};
  for (const std::string program : {"demo-sb", "demo-gus"}) {
    SCOPED_TRACE(program);
    test::ScratchDir dir("zephor-xray");
    // Both runs get the same clock time and snapshot moments and differ only in --xray and the
    // file names, so a difference in the results comes from the view.
    auto run = [&](const std::string& name, bool xray) {
      std::vector<std::string> args = {"--headless", "--time", "12:00:00", "--wav",
                                       (dir.path / (name + ".wav")).string()};
      if (xray) args.push_back("--xray");
      for (const auto& t : times)
        args.insert(args.end(), {"--snapshot", t + ":" + (dir.path / (name + t + ".png")).string()});
      args.push_back("-card1");
      return test::RunProgram(program, args);
    };
    auto plain = run("plain", false);
    auto xray = run("xray", true);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ASSERT_EQ(xray.exit_code, 0) << xray.err;
    EXPECT_EQ(xray.out, plain.out) << "the end screen";
    std::string plain_wav = test::Slurp((dir.path / "plain.wav").string());
    // Two empty or very short files would also compare equal, so the plain one must first hold
    // real sound.
    ASSERT_GT(plain_wav.size(), 44u * 1000);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files whole.
    EXPECT_TRUE(test::Slurp((dir.path / "xray.wav").string()) == plain_wav) << "the sound";
    for (const auto& t : times) {
      SCOPED_TRACE(t);
      Picture show = ReadPng((dir.path / ("plain" + t + ".png")).string());
      Picture pair = ReadPng((dir.path / ("xray" + t + ".png")).string());
      ASSERT_EQ(show.width, 320);
      ASSERT_EQ(pair.width, 640);
      ASSERT_EQ(pair.height, 200);
      // The vectors' sizes count too, so this also holds the plain frame to 200 rows.
      EXPECT_TRUE(Left(pair, 320) == show.rgb) << "the show's half of the pair is the show's frame";
    }
  }
}

}  // namespace
