#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>

#include "host/options.h"
#include "host/text_screen.h"
#include "support/machine_fixture.h"
#include "support/run_program.h"

namespace {

using host::OptionError;
using host::ParseOptions;

TEST(HostOptions, SplitsTheHostsWordsFromTheProgramsAndKeepsEmulatorDefaults) {
  auto o = ParseOptions({"--headless", "-card1", "--key", "0.5:esc", "--key=3:space:1.5", "x",
                         "--sbbase", "240", "--dsp", "2.00", "--snapshot", "12:a.png", "--gus", "none"});
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.program_words, (std::vector<std::string>{"-card1", "x"}));
  ASSERT_EQ(o.keys.size(), 2u);
  EXPECT_EQ(o.keys[1].name, "space");
  EXPECT_DOUBLE_EQ(o.keys[1].hold_seconds, 1.5);
  EXPECT_EQ(o.sound_blaster.base, 0x240);
  EXPECT_EQ(o.sound_blaster.dsp_major, 2);
  EXPECT_EQ(o.sound_blaster.dsp_minor, 0);
  EXPECT_EQ(o.sound_blaster.irq, 7);
  EXPECT_EQ(o.sound_blaster.dma8, 1);
  EXPECT_EQ(o.sound_blaster.dma16, 5);
  EXPECT_FALSE(o.ultrasound.present);
  EXPECT_EQ(o.snapshots.at(0).file, "a.png");
  EXPECT_EQ(o.free_kb, 560u);
}

TEST(HostOptions, RefusesWhatItCannotUse) {
  for (auto args : std::vector<std::vector<std::string>>{
           {"--what"}, {"--irq"}, {"--irq", "16"}, {"--dsp", "2.0"}, {"--dsp", "x"}, {"--time", "25:00:00"},
           {"--free-kb", "-1"}, {"--snapshot", "12"}, {"--headless=1"}, {"--gus", "maybe"}, {"--scale", "0"}}) {
    EXPECT_THROW(ParseOptions(args), OptionError) << args[0];
  }
}

TEST(TextScreen, ShowsTheRowsAboveTheCursorInUtf8AndColour) {
  test::MachineUnderTest m;
  uint8_t* text = m->memory().At(pc::Vga::kTextBase);
  text[0] = 0xDA;
  text[1] = 0x08;
  text[2] = 'Z';
  text[3] = 0x0C;
  m->bios().SetCursorPosition(0, 1, 0);
  EXPECT_EQ(host::RenderTextScreen(*m, false), "┌Z\n");
  std::string coloured = host::RenderTextScreen(*m, true);
  EXPECT_NE(coloured.find("\x1b[90;40m┌"), std::string::npos);  // dark grey
  EXPECT_NE(coloured.find("\x1b[91;40mZ"), std::string::npos);  // light red
  EXPECT_EQ(coloured.rfind("\x1b[0m\n"), coloured.size() - 5);
}

// The recorded video opens with the standard demuxer: H.264 at the VGA's 70.09 Hz, 4:3, with
// AAC sound, as long as the show ran.
TEST(VideoCapture, WritesAVideoWithSoundAtTheDisplaysRate) {
  namespace fs = std::filesystem;
  fs::path video = fs::temp_directory_path() / ("zephor-capture-" + std::to_string(::getpid()) + ".mp4");
  auto r = test::RunProgram("demo-sb", {"--headless", "--record", video.string(), "--key", "4:esc", "-card1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("recorded"), std::string::npos);
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, video.string().c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  bool saw_video = false, saw_audio = false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      saw_video = true;
      EXPECT_EQ(p->codec_id, AV_CODEC_ID_H264);
      EXPECT_EQ(p->width * 3, p->height * 4);
      EXPECT_NEAR(av_q2d(format->streams[i]->r_frame_rate), 70.086, 0.01);
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      saw_audio = true;
      EXPECT_EQ(p->codec_id, AV_CODEC_ID_AAC);
      EXPECT_EQ(p->sample_rate, 48000);
    }
  }
  EXPECT_TRUE(saw_video);
  EXPECT_TRUE(saw_audio);
  EXPECT_NEAR(double(format->duration) / AV_TIME_BASE, 4.0, 0.2);
  avformat_close_input(&format);
  fs::remove(video);
}

}  // namespace
