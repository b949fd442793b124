#include "web/page_front_end.h"

#include <emscripten.h>

#include <chrono>

#include "host/scan_codes.h"
#include "pc/machine.h"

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

// The machine's clock, read to stamp what is handed over: the page shows each frame when the
// sound of its moment reaches the loudspeaker.
double MachineSeconds() { return double(pc::TheMachine().clock().now()) / pc::kSecond; }
double SoundEndSeconds() { return double(pc::TheMachine().audio().taken()) / pc::AudioOut::kRate; }

EM_JS(void, page_open, (), { Module.ZephorPage.open(); });
EM_JS(void, page_present, (const uint32_t* rgb, int pixels, double at), {
  Module.ZephorPage.present(HEAPU32.subarray(rgb >> 2, (rgb >> 2) + pixels), at);
});
EM_JS(void, page_present_wide, (const uint32_t* rgb, int width, int height, double at), {
  Module.ZephorPage.present(HEAPU32.subarray(rgb >> 2, (rgb >> 2) + width * height), at, width);
});
EM_JS(void, page_play_sound, (const int16_t* samples, int count, double end), {
  Module.ZephorPage.playSound(HEAP16.subarray(samples >> 1, (samples >> 1) + count), end);
});
// 0: no more keys; 1: a key went down, 2: a key came up (its name in `name`); 3: Pause;
// 4: the x-ray view.
EM_JS(int, page_next_key, (char* name, int size), {
  const key = Module.ZephorPage.nextKey();
  if (!key) return 0;
  if (key[0] === 'pause') return 3;
  if (key[0] === 'xray') return 4;
  stringToUTF8(key[1], name, size);
  return key[0] ? 1 : 2;
});
EM_JS(void, page_set_paused, (bool paused), { Module.ZephorPage.setPaused(paused); });
EM_JS(void, page_close, (), { Module.ZephorPage.close(); });

void SleepUntil(SteadyClock::time_point until) {
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
  Yield(wait.count() > 0 ? int(wait.count()) : 0);
}

}  // namespace

void InstallPageSleeper() { pc::Clock::set_sleeper(SleepUntil); }

bool PageFrontEnd::Open(std::string&) {
  page_open();
  return true;
}

void PageFrontEnd::Present(const uint32_t* rgb) { page_present(rgb, kWidth * kHeight, MachineSeconds()); }

void PageFrontEnd::PresentWide(const uint32_t* rgb, int width) {
  page_present_wide(rgb, width, kHeight, MachineSeconds());
}

void PageFrontEnd::PlaySound(const std::vector<int16_t>& frames) {
  page_play_sound(frames.data(), int(frames.size()), SoundEndSeconds());
}

void PageFrontEnd::Poll(host::Input& input) {
  char name[16];
  for (int kind; (kind = page_next_key(name, sizeof name)) != 0;) {
    if (kind == 3) {
      input.Do(host::Command::TogglePause);
      continue;
    }
    if (kind == 4) {
      input.Do(host::Command::ToggleXray);
      continue;
    }
    auto code = host::ScanCodeByName(name);
    if (code) input.Key(kind == 1 ? code->Make() : code->Break());
  }
}

void PageFrontEnd::SetPaused(bool paused) { page_set_paused(paused); }

void PageFrontEnd::WaitWhilePaused() { Yield(kPausePollMs); }

void PageFrontEnd::Close() { page_close(); }

// The clock's waits give the page its turns while the machine is ahead of real time; a
// machine that falls behind (a slow computer, a busy tab) must still let the page draw.
void PageFrontEnd::OnRetrace() {
  if (SteadyClock::now() - last_yield > kLongestBusy) Yield(0);
}

}  // namespace web
