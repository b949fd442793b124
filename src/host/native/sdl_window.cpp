#include "host/native/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "host/scan_codes.h"
#include "pc/audio_out.h"

namespace host {

namespace {

// SDL's key positions (USB usage codes) as the PC keyboard's set-1 scan codes: the keys
// that have a name for --key take their code from there.
std::optional<ScanCode> SetOneCode(SDL_Scancode sc) {
  static const std::map<SDL_Scancode, ScanCode> table = [] {
    std::map<SDL_Scancode, ScanCode> t;
    for (char c = 'a'; c <= 'z'; ++c)
      t[SDL_Scancode(SDL_SCANCODE_A + (c - 'a'))] = *ScanCodeByName(std::string(1, c));
    for (int d = 0; d <= 9; ++d)  // SDL orders them 1..9, 0
      t[SDL_Scancode(SDL_SCANCODE_1 + (d + 9) % 10)] = *ScanCodeByName(std::to_string(d));
    for (int f = 1; f <= 12; ++f)
      t[SDL_Scancode(SDL_SCANCODE_F1 + f - 1)] = *ScanCodeByName("f" + std::to_string(f));
    const std::pair<SDL_Scancode, const char*> named[] = {
        {SDL_SCANCODE_ESCAPE, "esc"},  {SDL_SCANCODE_RETURN, "enter"},
        {SDL_SCANCODE_SPACE, "space"}, {SDL_SCANCODE_TAB, "tab"},
        {SDL_SCANCODE_BACKSPACE, "backspace"}, {SDL_SCANCODE_LSHIFT, "lshift"},
        {SDL_SCANCODE_LCTRL, "lctrl"}, {SDL_SCANCODE_LALT, "lalt"},
        {SDL_SCANCODE_UP, "up"},       {SDL_SCANCODE_DOWN, "down"},
        {SDL_SCANCODE_LEFT, "left"},   {SDL_SCANCODE_RIGHT, "right"}};
    for (const auto& [sc, name] : named) t[sc] = *ScanCodeByName(name);
    // Keys without a name of their own.
    t[SDL_SCANCODE_MINUS] = {false, 0x0C};
    t[SDL_SCANCODE_EQUALS] = {false, 0x0D};
    t[SDL_SCANCODE_RSHIFT] = {false, 0x36};
    return t;
  }();
  auto it = table.find(sc);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

}  // namespace

SdlWindow::~SdlWindow() {
  if (audio_) {
    // Quiet at once: the show has ended, nothing queued is to be heard.
    SDL_ClearQueuedAudio(audio_);
    SDL_CloseAudioDevice(audio_);
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_ || audio_) SDL_Quit();
}

bool SdlWindow::Open(std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  int scale = options_.scale > 0 ? options_.scale : 3;
  window_ = SDL_CreateWindow("ZEPHOR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                             240 * scale, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The picture is 320 x 200 on a 4:3 screen: shown in a 320 x 240 logical area, scaled by
  // whole factors only.
  SDL_RenderSetLogicalSize(renderer_, 320, 240);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  if (options_.fullscreen) ToggleFullscreen();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  if (!OpenAudio(pc::AudioOut::kRate)) {
    std::cerr << program_ << ": no sound device; running on silently\n";
  } else {
    // A little silence ahead of the machine keeps the device from running dry.
    PlaySound(std::vector<int16_t>(size_t(pc::AudioOut::kRate / 20) * 2, 0));
  }
  return true;
}

void SdlWindow::Close() {
  if (audio_) {
    SDL_ClearQueuedAudio(audio_);
    SDL_PauseAudioDevice(audio_, 1);
  }
  if (window_) {
    SDL_HideWindow(window_);
    SDL_PumpEvents();
  }
}

void SdlWindow::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlWindow::Present(const uint32_t* rgb) {
  if (!window_) return;
  const size_t pixels = size_t(kWidth) * kHeight;
  if (!needs_redraw_ && shown_.size() == pixels && std::equal(rgb, rgb + pixels, shown_.begin())) return;
  shown_.assign(rgb, rgb + pixels);
  Draw();
}

void SdlWindow::Draw() {
  needs_redraw_ = false;
  if (shown_.empty()) return;
  SDL_UpdateTexture(texture_, nullptr, shown_.data(), kWidth * 4);
  SDL_RenderClear(renderer_);
  SDL_Rect dst{0, 0, 320, 240};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::Poll(Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      input.Do(Command::Quit);
    } else if (e.type == SDL_WINDOWEVENT) {
      needs_redraw_ = true;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      bool down = e.type == SDL_KEYDOWN;
      SDL_Scancode sc = e.key.keysym.scancode;
      if (down && (sc == SDL_SCANCODE_F11 ||
                   (sc == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
        if (!e.key.repeat) ToggleFullscreen();
        continue;
      }
      std::optional<ScanCode> code = SetOneCode(sc);
      if (!code) continue;
      // SDL's key repeat stands in for the keyboard's typematic repeat: more make codes.
      input.Key(down ? code->Make() : code->Break());
    }
  }
}

void SdlWindow::SetPaused(bool paused) {
  if (window_) SDL_SetWindowTitle(window_, paused ? "ZEPHOR (paused)" : "ZEPHOR");
  if (audio_) SDL_PauseAudioDevice(audio_, paused ? 1 : 0);
}

void SdlWindow::WaitWhilePaused() {
  SDL_WaitEventTimeout(nullptr, 50);
  if (needs_redraw_) Draw();
}

bool SdlWindow::OpenAudio(int rate) {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 480;  // 10 ms: low latency, and the device closes quickly
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!audio_) return false;
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlWindow::PlaySound(const std::vector<int16_t>& frames) {
  if (audio_ && !frames.empty()) SDL_QueueAudio(audio_, frames.data(), uint32_t(frames.size() * 2));
}

}  // namespace host
