#include "web/page_front_end.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "host/scan_codes.h"

namespace web {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A page that does not get control back for longer than this stutters and takes keys late.
constexpr auto kLongestBusy = std::chrono::milliseconds(25);
constexpr int kPausePollMs = 30;

SteadyClock::time_point last_yield = SteadyClock::now();

void Yield(int milliseconds) {
  emscripten_sleep(unsigned(milliseconds));
  last_yield = SteadyClock::now();
}

EM_JS(void, page_open, (), { Module.ZephorPage.open(); });
// The frame's pixels are only valid during the call: the page copies them.
// `width` is 320, or 640 for the x-ray view's pair.
EM_JS(void, page_present, (const uint32_t* rgba, int width, int height, double machine_ns), {
  Module.ZephorPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, machine_ns);
});
// The sound's first frame is frame `first` of the machine's output: its moment is first / kSoundRate.
EM_JS(void, page_play_sound, (const int16_t* samples, int count, double first),
      { Module.ZephorPage.playSound(HEAP16.subarray(samples >> 1, (samples >> 1) + count), first); });
// What the user did since the last call, one at a time: 0 nothing more; 1 a key went down,
// 2 a key came up (its name in `name`); 3 pause or go on; 4 end the show; 5 mute or unmute;
// 6 the x-ray view on or off; 7 a move through the show (its name in `name`); 8 a tenth of
// the show (its digit in `name`); 9 a moment of the show (its seconds in `name`).
EM_JS(int, page_next_input, (char* name, int size), {
  const input = Module.ZephorPage.nextInput();
  if (!input) return 0;
  if (input.key) stringToUTF8(input.key, name, size);
  return {down : 1,
          up : 2,
          pause : 3,
          quit : 4,
          mute : 5,
          xray : 6,
          move : 7,
          tenth : 8,
          to : 9}[input.kind] ||
         0;
});
// The parts of the show as JSON: {"marks": [{"name", "at"}], "end"}, moments in seconds.
EM_JS(void, page_timeline, (const char* json),
      { Module.ZephorPage.timeline(JSON.parse(UTF8ToString(json))); });
EM_JS(void, page_set_paused, (bool paused), { Module.ZephorPage.setPaused(paused); });
EM_JS(void, page_close, (), { Module.ZephorPage.close(); });

// 0xRRGGBB as the canvas's bytes R, G, B, A in a little-endian word.
uint32_t Rgba(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

// The page's names of the moves through the show, as the window's keys make them.
std::optional<host::Command> MoveCommand(const std::string& name) {
  static const std::map<std::string, host::Command> moves = {
      {"back", host::Command::SeekBack},        {"forward", host::Command::SeekForward},
      {"back-far", host::Command::SeekBackFar}, {"forward-far", host::Command::SeekForwardFar},
      {"restart", host::Command::Restart},      {"step-forward", host::Command::StepForward},
      {"step-back", host::Command::StepBack},
  };
  auto it = moves.find(name);
  if (it == moves.end()) return std::nullopt;
  return it->second;
}

std::string Seconds(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", double(ns) / 1e9);
  return text;
}

}  // namespace

void SleepUntil(SteadyClock::time_point until) {
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
  Yield(wait.count() > 0 ? int(wait.count()) : 0);
}

bool PageFrontEnd::Open(std::string&) {
  page_open();
  return true;
}

void PageFrontEnd::Present(const uint32_t* rgb) { Send(rgb, kWidth); }

void PageFrontEnd::PresentWide(const uint32_t* rgb, int width) { Send(rgb, width); }

// A frame of another width than the last (the view came or went) always differs.
void PageFrontEnd::Send(const uint32_t* rgb, int width) {
  const size_t pixels = size_t(width) * kHeight;
  if (last_.size() == pixels && std::equal(rgb, rgb + pixels, last_.begin())) return;
  last_.assign(rgb, rgb + pixels);
  rgba_.resize(pixels);
  std::transform(rgb, rgb + pixels, rgba_.begin(), Rgba);
  page_present(rgba_.data(), width, kHeight, double(moment_.machine_ns));
}

void PageFrontEnd::PlaySound(const std::vector<int16_t>& frames) {
  page_play_sound(frames.data(), int(frames.size()), double(moment_.sound_frame));
}

void PageFrontEnd::Poll(host::Input& input) {
  char name[16];
  for (int kind; (kind = page_next_input(name, sizeof name)) != 0;) {
    if (kind == 3) input.Do(host::Command::TogglePause);
    else if (kind == 4) input.Do(host::Command::Quit);
    else if (kind == 5) input.Do(host::Command::ToggleMute);
    else if (kind == 6) input.Do(host::Command::ToggleXray);
    else if (kind == 7) {
      if (auto move = MoveCommand(name)) input.Do(*move);
    } else if (kind == 8) {
      if (name[0] >= '0' && name[0] <= '9' && !name[1]) input.JumpToTenth(name[0] - '0');
    } else if (kind == 9) {
      char* end = nullptr;
      double seconds = std::strtod(name, &end);
      if (end != name && std::isfinite(seconds) && seconds >= 0) input.JumpTo(int64_t(seconds * 1e9));
    } else if (auto code = host::ScanCodeByName(name)) input.Key(kind == 1 ? code->Make() : code->Break());
  }
}

void PageFrontEnd::SetPaused(bool paused) { page_set_paused(paused); }

void PageFrontEnd::WaitWhilePaused() { Yield(kPausePollMs); }

void PageFrontEnd::Close() { page_close(); }

void PageFrontEnd::ShowTimeline(const host::Timeline& timeline) {
  // The names are the core's own words: no character there needs escaping.
  std::string json = "{\"marks\":[";
  for (size_t i = 0; i < timeline.marks.size(); ++i)
    json += std::string(i ? "," : "") + "{\"name\":\"" + timeline.marks[i].name +
            "\",\"at\":" + Seconds(timeline.marks[i].machine_ns) + "}";
  json += "],\"end\":" + Seconds(timeline.end_ns) + "}";
  page_timeline(json.c_str());
}

// The clock's waits give the page its turns while the machine is ahead of real time; a
// machine that falls behind (a slow computer, a busy tab) must still let the page draw.
void PageFrontEnd::OnRetrace() {
  if (SteadyClock::now() - last_yield > kLongestBusy) Yield(0);
}

}  // namespace web
