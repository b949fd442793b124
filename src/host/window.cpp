/*
 * Shows the program's frames in an SDL window, plays its sound through SDL's audio queue and turns
 * key events into PC scan codes. Open must succeed before frames are presented, while OpenAudio
 * brings up the sound subsystem separately. Present keeps a copy of the last frame to skip
 * repeats, and PollEvents sets the flag that makes it draw again after a window event. Hide
 * silences and removes the window early; the destructor then releases what was created.
 */
#include <string>

#include "host/window.h"

#include <SDL.h>

#include <algorithm>
#include <map>

namespace host {

namespace {

// SDL's key positions (USB usage codes) as the PC keyboard's set-1 scan codes.
std::pair<bool, uint8_t> SetOneCode(SDL_Scancode sc) {
  // Built once, on the first call. The arrays follow the keyboard's rows because set-1 codes run
  // along them: Q is 0x10 and P, nine keys on, is 0x19.
  static const std::map<SDL_Scancode, std::pair<bool, uint8_t>> table = [] {
    std::map<SDL_Scancode, std::pair<bool, uint8_t>> t;
    const SDL_Scancode letters[] = {
        SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T,
        SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P};
    for (int i = 0; i < 10; ++i) t[letters[i]] = {false, uint8_t(0x10 + i)};
    const SDL_Scancode middle[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                   SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                   SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
    for (int i = 0; i < 9; ++i) t[middle[i]] = {false, uint8_t(0x1E + i)};
    const SDL_Scancode bottom[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                   SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};
    for (int i = 0; i < 7; ++i) t[bottom[i]] = {false, uint8_t(0x2C + i)};
    for (int i = 0; i < 9; ++i) t[SDL_Scancode(SDL_SCANCODE_1 + i)] = {false, uint8_t(0x02 + i)};
    t[SDL_SCANCODE_0] = {false, 0x0B};
    for (int i = 0; i < 10; ++i) t[SDL_Scancode(SDL_SCANCODE_F1 + i)] = {false, uint8_t(0x3B + i)};
    t[SDL_SCANCODE_F11] = {false, 0x57};
    t[SDL_SCANCODE_F12] = {false, 0x58};
    t[SDL_SCANCODE_ESCAPE] = {false, 0x01};
    t[SDL_SCANCODE_RETURN] = {false, 0x1C};
    t[SDL_SCANCODE_SPACE] = {false, 0x39};
    t[SDL_SCANCODE_TAB] = {false, 0x0F};
    t[SDL_SCANCODE_BACKSPACE] = {false, 0x0E};
    t[SDL_SCANCODE_MINUS] = {false, 0x0C};
    t[SDL_SCANCODE_EQUALS] = {false, 0x0D};
    t[SDL_SCANCODE_LSHIFT] = {false, 0x2A};
    t[SDL_SCANCODE_RSHIFT] = {false, 0x36};
    t[SDL_SCANCODE_LCTRL] = {false, 0x1D};
    t[SDL_SCANCODE_LALT] = {false, 0x38};
    // True marks the keys whose code follows an 0xE0 prefix.
    t[SDL_SCANCODE_UP] = {true, 0x48};
    t[SDL_SCANCODE_DOWN] = {true, 0x50};
    t[SDL_SCANCODE_LEFT] = {true, 0x4B};
    t[SDL_SCANCODE_RIGHT] = {true, 0x4D};
    return t;
  }();
  auto it = table.find(sc);
  // Code 0 means the key has no entry; PollEvents drops it.
  return it == table.end() ? std::pair<bool, uint8_t>{false, 0} : it->second;
}

}  // namespace

Window::~Window() {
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

bool Window::Open(int scale, bool fullscreen, std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  window_ = SDL_CreateWindow("ZEPHOR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                             240 * scale, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  // Without an accelerated renderer, the software one still gives a picture.
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // Has to come before the texture is created, since SDL reads this hint at that moment.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The picture is 320 x 200 on a 4:3 screen: shown in a 320 x 240 logical area, scaled by
  // whole factors only.
  SDL_RenderSetLogicalSize(renderer_, 320, 240);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  if (fullscreen) ToggleFullscreen();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

void Window::Hide() {
  if (audio_) {
    SDL_ClearQueuedAudio(audio_);
    SDL_PauseAudioDevice(audio_, 1);
  }
  if (window_) {
    SDL_HideWindow(window_);
    // Lets SDL handle the pending window events now, as the caller may not poll again.
    SDL_PumpEvents();
  }
}

void Window::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::Present(const uint32_t* rgb) {
  if (!window_) return;
  const size_t pixels = 320 * 200;
  // The flag is checked first: after a window event even an identical frame must be drawn. The
  // size test fails while shown_ is still empty.
  if (!needs_redraw_ && shown_.size() == pixels && std::equal(rgb, rgb + pixels, shown_.begin())) return;
  shown_.assign(rgb, rgb + pixels);
  needs_redraw_ = false;
  SDL_UpdateTexture(texture_, nullptr, rgb, 320 * 4);
  SDL_RenderClear(renderer_);
  // The 200 rows are stretched over 240 logical ones, so 5 picture rows fill 6.
  SDL_Rect dst{0, 0, 320, 240};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void Window::PollEvents(const std::function<void(const std::vector<uint8_t>&)>& send, bool& quit) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      quit = true;
    } else if (e.type == SDL_WINDOWEVENT) {
      // Set for every kind of window event, which costs at most one extra draw.
      needs_redraw_ = true;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      bool down = e.type == SDL_KEYDOWN;
      SDL_Scancode sc = e.key.keysym.scancode;
      if (down && (sc == SDL_SCANCODE_F11 ||
                   (sc == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
        // Holding the key down must not keep flipping the mode, but its repeats are still
        // swallowed here and not sent on.
        if (!e.key.repeat) ToggleFullscreen();
        continue;
      }
      auto [extended, code] = SetOneCode(sc);
      if (!code) continue;
      // SDL's key repeat stands in for the keyboard's typematic repeat: more make codes.
      std::vector<uint8_t> bytes;
      if (extended) bytes.push_back(0xE0);
      // A release is the make code with bit 7 set: letting go of Up sends E0 C8.
      bytes.push_back(down ? code : uint8_t(code | 0x80));
      send(bytes);
    }
  }
}

bool Window::OpenAudio(int rate) {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 480;  // 10 ms: low latency, and the device closes quickly
  // The 0 allows no changes to the format, so SDL converts if the device differs and a frame stays
  // 4 bytes, as QueuedAudioFrames assumes.
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!audio_) return false;
  // SDL opens devices paused; nothing plays until this call.
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void Window::QueueAudio(const std::vector<int16_t>& frames) {
  // The vector counts single samples, left and right, of 2 bytes each. Without a device the sound
  // is dropped.
  if (audio_ && !frames.empty()) SDL_QueueAudio(audio_, frames.data(), uint32_t(frames.size() * 2));
}

uint32_t Window::QueuedAudioFrames() const { return audio_ ? SDL_GetQueuedAudioSize(audio_) / 4 : 0; }

}  // namespace host
