#pragma once
// The show scrubbed as a video, for the edition the including test links: a late start and
// every seek land on the whole run's frames and sound. Included once per edition's tests,
// after the edition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/program_probe.h"
#include "support/show_in_process.h"

namespace test {

namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kRate = 48000;

std::string Seconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", double(ns) / kSecond);
  return text;
}

// The whole run, as a front end and the files saw it: made once per setting of the view.
struct WholeRun {
  std::vector<Shown> shown;
  std::map<int64_t, uint64_t> frame_at;  // by the retrace's machine time
  std::string end_screen;
  int64_t end_ns = 0;  // the last retrace shown
  // Where each scene is shown first and last.
  std::map<uint8_t, std::pair<int64_t, int64_t>> scenes;
};

const WholeRun& Whole(bool xray) {
  static std::map<bool, WholeRun> runs;
  auto it = runs.find(xray);
  if (it != runs.end()) return it->second;
  WholeRun& run = runs[xray];
  ScriptedFrontEnd fe({});
  WrittenFiles files;
  std::vector<std::string> words;
  if (xray) words.push_back("--xray");
  EXPECT_EQ(RunInProcess(ProgramEdition(), words, files, &fe, &run.end_screen), 0);
  run.shown = fe.shown();
  for (const Shown& s : run.shown) {
    run.frame_at[s.machine_ns] = s.hash;
    auto [scene, inserted] = run.scenes.try_emplace(s.scene, s.machine_ns, s.machine_ns);
    if (!inserted) scene->second.second = s.machine_ns;
  }
  run.end_ns = run.shown.empty() ? 0 : run.shown.back().machine_ns;
  return run;
}

// Every frame a front end was shown is the whole run's frame of that retrace.
void ExpectWholeRunsFrames(const std::vector<Shown>& shown, const WholeRun& whole) {
  int wrong = 0;
  for (const Shown& s : shown) {
    // Before the show's first graphics frame the whole run had no picture to show.
    if (s.machine_ns < whole.shown.front().machine_ns) continue;
    auto it = whole.frame_at.find(s.machine_ns);
    if (it != whole.frame_at.end() && it->second == s.hash) continue;
    if (wrong++ == 0)
      ADD_FAILURE() << "the frame at " << Seconds(s.machine_ns) << " s is not the whole run's"
                    << (it == whole.frame_at.end() ? " (no retrace there)" : "");
  }
  EXPECT_EQ(wrong, 0) << "of " << shown.size() << " frames";
}

// The first frame shown at or after `t`.
const Shown* FirstShownFrom(const std::vector<Shown>& shown, size_t from_index, int64_t t) {
  for (size_t i = from_index; i < shown.size(); ++i)
    if (shown[i].machine_ns >= t) return &shown[i];
  return nullptr;
}

TEST(Scrubbing, StartShowsAndSoundsAsTheWholeRunFromThere) {
  for (bool xray : {false, true}) {
    SCOPED_TRACE(xray ? "with the x-ray view" : "without the x-ray view");
    const WholeRun& whole = Whole(xray);
    ASSERT_GE(whole.scenes.size(), 4u);
    // Three moments in each scene of the show, snapshot by the whole run and by runs that
    // start a little into the scene.
    std::vector<std::string> flags = {"--wav", "whole.wav"};
    if (xray) flags.push_back("--xray");
    struct Case {
      uint8_t scene;
      int64_t start;
      std::vector<int64_t> moments;
    };
    std::vector<Case> cases;
    for (uint8_t scene : {ScenePictureShow, SceneStarfield, SceneTunnel, SceneGreetings}) {
      ASSERT_TRUE(whole.scenes.count(scene)) << "scene " << int(scene) << " was never shown";
      auto [first, last] = whole.scenes.at(scene);
      int64_t span = last - first;
      cases.push_back({scene, first + span / 8, {first + span / 4, first + span / 2, first + span * 3 / 4}});
      for (int64_t t : cases.back().moments) {
        flags.push_back("--snapshot");
        flags.push_back(Seconds(t) + ":whole-" + Seconds(t) + ".png");
      }
    }
    WrittenFiles whole_files;
    ASSERT_EQ(RunInProcess(ProgramEdition(), flags, whole_files), 0);
    const std::vector<int16_t>& whole_sound = whole_files.sounds["whole.wav"];
    for (const Case& c : cases) {
      SCOPED_TRACE("scene " + std::to_string(c.scene) + ", --start " + Seconds(c.start));
      std::vector<std::string> words = {"--start", Seconds(c.start), "--wav", "part.wav"};
      if (xray) words.push_back("--xray");
      for (int64_t t : c.moments) {
        words.push_back("--snapshot");
        words.push_back(Seconds(t) + ":part-" + Seconds(t) + ".png");
      }
      WrittenFiles files;
      ASSERT_EQ(RunInProcess(ProgramEdition(), words, files), 0);
      for (int64_t t : c.moments) {
        const auto& part = files.pictures["part-" + Seconds(t) + ".png"];
        ASSERT_FALSE(part.empty()) << "no snapshot at " << Seconds(t);
        EXPECT_TRUE(part == whole_files.pictures["whole-" + Seconds(t) + ".png"])
            << "snapshot at " << Seconds(t);
      }
      // The WAV is the whole run's from the start on, to the last sample.
      const std::vector<int16_t>& sound = files.sounds["part.wav"];
      size_t from = size_t(c.start * kRate / kSecond) * 2;
      ASSERT_EQ(sound.size() + from, whole_sound.size());
      EXPECT_TRUE(std::equal(sound.begin(), sound.end(), whole_sound.begin() + std::ptrdiff_t(from)));
    }
  }
}

TEST(Scrubbing, RecordingFromAStartHoldsTheWholeRunsFrames) {
  int64_t start = 50 * kSecond;
  WrittenFiles whole, part;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {"--record", "whole.mkv"}, whole), 0);
  ASSERT_EQ(RunInProcess(ProgramEdition(), {"--start", "0:50", "--record", "part.mkv"}, part), 0);
  const auto& w = whole.videos["whole.mkv"].frames;
  const auto& p = part.videos["part.mkv"].frames;
  ASSERT_FALSE(p.empty());
  // The recording ends with the whole run's: its frames are the whole run's last ones, from
  // the first retrace at or after the start.
  ASSERT_LE(p.size(), w.size());
  int64_t first = int64_t(w.size() - p.size());
  EXPECT_GE(first * kSecond * 1000 / 70086, start - kSecond / 70);
  EXPECT_LE(first * kSecond * 1000 / 70086, start + kSecond / 70);
  int wrong = 0;
  for (const auto& [n, hash] : p) wrong += w.count(n + first) == 0 || w.at(n + first) != hash;
  EXPECT_EQ(wrong, 0);
  // Its sound starts with its first picture: most of the show after it, nothing before.
  double sound_seconds = double(part.videos["part.mkv"].sound.size()) / 2 / kRate;
  double whole_seconds = double(whole.videos["whole.mkv"].sound.size()) / 2 / kRate;
  EXPECT_NEAR(sound_seconds, whole_seconds - 50.0, 0.1);
}

TEST(Scrubbing, StartPastTheEndGivesTheEndScreen) {
  WrittenFiles files;
  std::string screen;
  EXPECT_EQ(RunInProcess(ProgramEdition(), {"--start", "59:00"}, files, nullptr, &screen), 0);
  EXPECT_FALSE(screen.empty());
  EXPECT_EQ(screen, Whole(false).end_screen);
}

TEST(Scrubbing, TwoRunsInOneProcessGiveTheSameBytes) {
  // Nothing of the first run's program is left for the second: same sound, same pictures.
  std::vector<std::string> words = {"--wav", "a.wav", "--snapshot", "30:a.png", "--snapshot", "200:b.png"};
  WrittenFiles first, second;
  ASSERT_EQ(RunInProcess(ProgramEdition(), words, first), 0);
  ASSERT_EQ(RunInProcess(ProgramEdition(), words, second), 0);
  EXPECT_TRUE(first.sounds == second.sounds);
  EXPECT_TRUE(first.pictures == second.pictures);
  EXPECT_GT(first.sounds["a.wav"].size(), size_t(200 * kRate));
}

using host::Command;

TEST(Scrubbing, SeeksBackAndForthLandOnTheWholeRunsFrames) {
  const WholeRun& whole = Whole(false);
  // Each key comes at the first retrace at or after its moment of the run as it then is: a
  // seek back makes the earlier moments come again.
  ScriptedFrontEnd fe({{40 * kSecond, Command::SeekBack},
                       {45 * kSecond, Command::SeekBackFar},
                       {20 * kSecond, Command::SeekForward},
                       {30 * kSecond, Command::SeekForwardFar},
                       {70 * kSecond, Command::Restart},
                       {5 * kSecond, Command::Slower},
                       {6 * kSecond, Command::Faster}});
  WrittenFiles files;
  std::string screen;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {}, files, &fe, &screen), 0);
  ExpectWholeRunsFrames(fe.shown(), whole);
  EXPECT_EQ(screen, whole.end_screen);
  // Where each seek landed: the retrace at or after the moment asked for, and the show from
  // there as it ran.
  std::vector<int64_t> landings;
  for (size_t i = 1; i < fe.shown().size(); ++i) {
    int64_t step = fe.shown()[i].machine_ns - fe.shown()[i - 1].machine_ns;
    if (step < 0 || step > kSecond) landings.push_back(fe.shown()[i].machine_ns);
  }
  ASSERT_EQ(landings.size(), 5u);
  const int64_t asked[] = {35, 15, 25, 60, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GE(landings[i], asked[i] * kSecond) << "seek " << i;
    EXPECT_LT(landings[i], asked[i] * kSecond + kSecond / 70 + 1) << "seek " << i;
  }
  EXPECT_EQ(fe.shown().back().machine_ns, whole.end_ns);
}

TEST(Scrubbing, TheSoundFadesOutAtASeekAndInWhereItLands) {
  // Back from 40 s and on from 37 s, in the music; held fast forward and slow motion play
  // nothing and then fade in as well.
  ScriptedFrontEnd fe({{40 * kSecond, Command::SeekBack},
                       {37 * kSecond, Command::SeekForward},
                       {45 * kSecond, Command::FastForwardOn},
                       {46 * kSecond, Command::FastForwardOff},
                       {50 * kSecond, Command::Slower},
                       {51 * kSecond, Command::Faster}});
  WrittenFiles files;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {}, files, &fe), 0);
  ExpectWholeRunsFrames(fe.shown(), Whole(false));
  const auto& heard = fe.heard();
  int peak = 0;
  for (const auto& h : heard)
    for (int16_t v : h.samples) peak = std::max(peak, std::abs(int(v)));
  ASSERT_GT(peak, 1000) << "no music to fade";
  auto quiet = [&](const std::vector<int16_t>& s, size_t first, size_t count) {
    int most = 0;
    for (size_t i = first; i < first + count && i < s.size(); ++i) most = std::max(most, std::abs(int(s[i])));
    return most <= peak / 50;
  };
  int cuts = 0;
  for (size_t i = 1; i < heard.size(); ++i) {
    int64_t step = heard[i].machine_ns - heard[i - 1].machine_ns;
    if (step >= 0 && step < kSecond / 2) continue;
    ++cuts;
    const auto& before = heard[i - 1].samples;
    EXPECT_TRUE(quiet(before, before.size() - 8, 8))
        << "the sound before the seek at " << Seconds(heard[i - 1].machine_ns) << " s ends loud";
    EXPECT_TRUE(quiet(heard[i].samples, 0, 8)) << "the sound after the seek starts loud";
  }
  EXPECT_EQ(cuts, 4) << "two seeks, and the sound back after fast forward and slow motion";
}

TEST(Scrubbing, DigitsJumpToTenthsOfTheShow) {
  const WholeRun& whole = Whole(false);
  ScriptedFrontEnd fe({{10 * kSecond, Command::TogglePause, 7}, {0, Command::TogglePause, 3}});
  WrittenFiles files;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {}, files, &fe), 0);
  ExpectWholeRunsFrames(fe.shown(), whole);
  std::vector<int64_t> landings;
  for (size_t i = 1; i < fe.shown().size(); ++i)
    if (std::llabs(fe.shown()[i].machine_ns - fe.shown()[i - 1].machine_ns) > kSecond)
      landings.push_back(fe.shown()[i].machine_ns);
  ASSERT_EQ(landings.size(), 2u);
  EXPECT_NEAR(double(landings[0]), double(whole.end_ns) * 0.7, 0.5 * kSecond);
  EXPECT_NEAR(double(landings[1]), double(whole.end_ns) * 0.3, 0.5 * kSecond);
}

TEST(Scrubbing, StepsWhilePausedShowEachRetraceWithItsReadings) {
  const WholeRun& whole = Whole(true);
  // Paused at 20 s: two steps on, three back, one on; every frame is the pair of picture and
  // panel the whole run showed at that retrace.
  ScriptedFrontEnd fe({{20 * kSecond, Command::TogglePause},
                       {0, Command::StepForward},
                       {0, Command::StepForward},
                       {0, Command::StepBack},
                       {0, Command::StepBack},
                       {0, Command::StepBack},
                       {0, Command::StepForward},
                       {0, Command::TogglePause},
                       {21 * kSecond, Command::Restart}});
  WrittenFiles files;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {"--xray"}, files, &fe), 0);
  ExpectWholeRunsFrames(fe.shown(), whole);
  const Shown* paused = FirstShownFrom(fe.shown(), 0, 20 * kSecond);
  ASSERT_NE(paused, nullptr);
  size_t at = size_t(paused - fe.shown().data());
  ASSERT_GT(fe.shown().size(), at + 7);
  auto retrace = [&](int offset) {
    auto it = whole.frame_at.find(paused->machine_ns);
    std::advance(it, offset);
    return it->first;
  };
  const int offsets[] = {1, 2, 1, 0, -1, 0};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(fe.shown()[at + 1 + size_t(i)].machine_ns, retrace(offsets[i])) << "after step " << i + 1;
}

TEST(Scrubbing, SeeksWhilePausedAddUpExactly) {
  // Four Rights paused where --start landed: 20 s on from the start asked for, not from the
  // retraces they landed on.
  ScriptedFrontEnd fe({{10 * kSecond, Command::TogglePause},
                       {0, Command::SeekForward},
                       {0, Command::SeekForward},
                       {0, Command::SeekForward},
                       {0, Command::SeekForward},
                       {0, Command::Screenshot}});
  WrittenFiles files;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {"--start", "10"}, files, &fe), 0);
  ExpectWholeRunsFrames(fe.shown(), Whole(false));
  ASSERT_GE(fe.shown().size(), 5u);
  EXPECT_GE(fe.shown()[4].machine_ns, 30 * kSecond);
  EXPECT_LT(fe.shown()[4].machine_ns, 30 * kSecond + kSecond / 70 + 1);
}

TEST(Scrubbing, ATimelineComesFromWhereTheProgramSaysItIs) {
  const WholeRun& whole = Whole(false);
  // A front end that draws a timeline gets it before it opens, from an unseen run; the show
  // it then shows is the whole run, from a click on the timeline on.
  ScriptedFrontEnd fe({{30 * kSecond, Command::TogglePause, -1}});
  WrittenFiles files;
  std::string screen;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {}, files, &fe, &screen), 0);
  ASSERT_EQ(fe.timelines().size(), 1u);
  const host::Timeline& timeline = fe.timelines()[0];
  std::vector<std::string> names;
  for (const auto& mark : timeline.marks) names.push_back(mark.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"title", "picture show", "starfield", "tunnel", "greetings", "end"}));
  // Each part begins where the whole run first showed it.
  const std::pair<const char*, uint8_t> scenes[] = {{"title", ScenePictureShow},
                                                    {"starfield", SceneStarfield},
                                                    {"tunnel", SceneTunnel},
                                                    {"greetings", SceneGreetings}};
  for (const auto& [part, scene] : scenes) {
    const std::string name = part;
    auto mark = std::find_if(timeline.marks.begin(), timeline.marks.end(),
                             [&name](const auto& m) { return m.name == name; });
    ASSERT_NE(mark, timeline.marks.end());
    // Within two retraces: the program says where it is between them.
    EXPECT_NEAR(double(mark->machine_ns), double(whole.scenes.at(scene).first), 2e9 / 70) << name;
  }
  // The program's end; the whole run showed the text screen a little longer, as the host
  // lets the machine run on to read the timer back.
  EXPECT_NEAR(double(timeline.end_ns), double(whole.end_ns), 0.2 * kSecond);
  ExpectWholeRunsFrames(fe.shown(), whole);
  EXPECT_EQ(fe.shown().front().machine_ns, whole.shown.front().machine_ns);
  EXPECT_EQ(screen, whole.end_screen);
}

TEST(Scrubbing, AClickOnATimelineLandsThere) {
  // The moment a timeline's click asks for.
  class Clicking : public ScriptedFrontEnd {
   public:
    using ScriptedFrontEnd::ScriptedFrontEnd;
    void Poll(host::Input& input) override {
      ScriptedFrontEnd::Poll(input);
      if (!clicked_ && !shown().empty() && shown().back().machine_ns >= 5 * kSecond) {
        clicked_ = true;
        input.JumpTo(123'456'789'000);
      }
    }
    bool clicked_ = false;
  } clicking(std::vector<HostKey>{});
  WrittenFiles files;
  ASSERT_EQ(RunInProcess(ProgramEdition(), {}, files, &clicking), 0);
  ExpectWholeRunsFrames(clicking.shown(), Whole(false));
  const Shown* landed = FirstShownFrom(clicking.shown(), 0, 100 * kSecond);
  ASSERT_NE(landed, nullptr);
  EXPECT_GE(landed->machine_ns, 123'456'789'000);
  EXPECT_LT(landed->machine_ns, 123'456'789'000 + kSecond / 70 + 1);
}

}  // namespace

}  // namespace test
