#include "host/native/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "host/native/child_question.h"
#include "host/native/library_logs.h"
#include "host/native/window_size.h"
#include "host/scan_codes.h"

namespace host {

namespace {

// Room left on the desktop for the window's title bar and frame.
constexpr int kDecorationAllowance = 64;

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
        {SDL_SCANCODE_ESCAPE, "esc"},  {SDL_SCANCODE_RETURN, "enter"},        {SDL_SCANCODE_SPACE, "space"},
        {SDL_SCANCODE_TAB, "tab"},     {SDL_SCANCODE_BACKSPACE, "backspace"}, {SDL_SCANCODE_LSHIFT, "lshift"},
        {SDL_SCANCODE_LCTRL, "lctrl"}, {SDL_SCANCODE_LALT, "lalt"},           {SDL_SCANCODE_UP, "up"},
        {SDL_SCANCODE_DOWN, "down"},   {SDL_SCANCODE_LEFT, "left"},           {SDL_SCANCODE_RIGHT, "right"}};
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

// The host's own keys, as DOSBox Staging has them.
std::optional<Command> HostCommand(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_PAUSE) return Command::TogglePause;  // with or without Alt
  if (!(key.mod & KMOD_CTRL)) return std::nullopt;
  switch (key.scancode) {
    case SDL_SCANCODE_F5:
      return Command::Screenshot;
    case SDL_SCANCODE_F6:
      return Command::ToggleSoundCapture;
    case SDL_SCANCODE_F7:
      return Command::ToggleVideoCapture;
    case SDL_SCANCODE_F8:
      return Command::ToggleMute;
    default:
      return std::nullopt;
  }
}

// F12 alone (without Ctrl) is the x-ray view's key.
bool XrayKey(const SDL_Keysym& key) {
  return key.scancode == SDL_SCANCODE_F12 && !(key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT));
}

// Mesa's rasterisers on the CPU: drawing through them costs more than running the show.
bool SoftwareOpenGl() {
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const unsigned char* name = get_string(0x1F01);  // GL_RENDERER
  if (!name) return false;
  std::string text(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (text.find(soft) != std::string::npos) return true;
  return false;
}

bool UserChose(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v;
}

// Whether OpenGL here is drawn by a GPU, asked in a child process of its own: a context made
// and destroyed in this one would leave Mesa's software rasteriser behind, its threads for as
// long as the display connection lives and LLVM's 50 MB resident for good. Asked before this
// process opens its own connection, which the child must not share; the child only talks to
// SDL, the display and OpenGL. A driver that takes longer than any GPU's would (or a child
// stuck on a lock it inherited) is taken for no GPU: the show is drawn without OpenGL.
constexpr std::chrono::seconds kGpuProbeDeadline{2};

bool OpenGlOnAGpu() {
  const std::optional<char> answer = AskInChild(
      [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 'n';
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        return probe && SDL_GL_CreateContext(probe) && !SoftwareOpenGl() ? 'y' : 'n';
      },
      kGpuProbeDeadline);
  return answer == 'y';
}

}  // namespace

bool SdlWindow::DisplayAvailable(std::string& why) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if (!UserChose("SDL_VIDEODRIVER") && (name == "offscreen" || name == "dummy")) {
    why = "SDL found only its " + name + " video driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

SdlWindow::~SdlWindow() {
  if (audio_) {
    // Quiet at once: the show has ended, nothing queued is to be heard.
    SDL_ClearQueuedAudio(audio_);
    SDL_CloseAudioDevice(audio_);
  }
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlWindow::Open(std::string& error) {
  // The window surface is drawn to the display directly, never through OpenGL again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  TakeVideoLibraryLogs();
  const bool gpu = !UserChose("SDL_RENDER_DRIVER") && OpenGlOnAGpu();
  std::string why;
  if (!DisplayAvailable(why)) {
    error = "no display to show the show on (" + why +
            "); run it with --headless, or --headless --record show.mp4 to watch it later";
    return false;
  }
  SDL_Rect usable{0, 0, 1280, 1024};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  PictureLayout fit = FitPicture(usable.w, usable.h - kDecorationAllowance, options_.aspect);
  int lines = fit.lines_per_row;
  if (options_.scale > lines) {
    std::cerr << program_ << ": --scale " << options_.scale << " is larger than the screen; using " << lines
              << "\n";
  } else if (options_.scale > 0) {
    lines = options_.scale;
  }
  window_ = SDL_CreateWindow("ZEPHOR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             PictureWidth(lines, options_.aspect), 200 * lines, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, PictureWidth(1, options_.aspect), 200);
  if (!OpenRenderer(gpu)) {
    error = SDL_GetError();
    return false;
  }
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    present_interval_ticks_ = SDL_GetPerformanceFrequency() / uint64_t(mode.refresh_rate + 1);
  if (options_.fullscreen) ToggleFullscreen();
  Relayout();
  if (!OpenAudio(kSoundRate)) {
    std::cerr << program_ << ": no sound device: the show plays silent\n";
  } else {
    // A little silence ahead of the machine keeps the device from running dry.
    PlaySound(std::vector<int16_t>(size_t(kSoundRate / 20) * 2, 0));
  }
  return true;
}

bool SdlWindow::OpenRenderer(bool gpu) {
  const bool chosen = UserChose("SDL_RENDER_DRIVER");
  if (chosen || gpu)
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (chosen) {
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);  // the user's, whatever it is
  } else if (renderer_) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (!renderer_) {
    if (!SDL_GetWindowSurface(window_)) return false;
    path_name_ = "surface";
    return true;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  path_name_ = info.name;
  texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  return true;
}

// The picture's place after a change of the window's size or mode: whole lines always.
void SdlWindow::Relayout() {
  needs_relayout_ = false;
  needs_redraw_ = clear_surface_ = true;
  int w = 0, h = 0, drawable_h = 0;
  ShownWindowSize(window_, w, h);
  if (renderer_) {
    int drawable_w = 0;
    SDL_GetRendererOutputSize(renderer_, &drawable_w, &drawable_h);
    w = std::min(w, drawable_w);
    h = std::min(h, drawable_h);
  }
  // With the pair, each picture takes its share of the width, at one scale.
  layout_ = FitPicture(w / pictures_, h, options_.aspect);
  layout_.x = std::max(0, (w - pictures_ * layout_.width) / 2);
  // OpenGL's drawable grows upwards from the window's bottom edge: where SDL takes it for
  // taller than the window, the part on show is its bottom.
  if (renderer_ && drawable_h > h && path_name_.rfind("opengl", 0) == 0) layout_.y += drawable_h - h;
  if (columns_.width() != layout_.width) columns_ = ColumnScaler(layout_.width);
  row_.resize(size_t(pictures_ * layout_.width));
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  SDL_RendererInfo info{};
  if (renderer_ && layout_.width % kWidth != 0 && SDL_GetRendererInfo(renderer_, &info) == 0 &&
      (info.flags & SDL_RENDERER_TARGETTEXTURE)) {
    int factor = (layout_.width + kWidth - 1) / kWidth;
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                   frame_width_ * factor, layout_.height);
    if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  }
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
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  needs_relayout_ = true;
  std::cerr << program_ << ": "
            << (fullscreen_ ? "fullscreen (Alt+Enter or F11 again for a window)" : "in a window") << "\n";
}

void SdlWindow::Present(const uint32_t* rgb) {
  SetPictures(1);
  Show(rgb);
}

void SdlWindow::PresentWide(const uint32_t* rgb, int width) {
  SetPictures(std::max(1, width / kWidth));
  Show(rgb);
}

void SdlWindow::SetPictures(int pictures) {
  if (pictures == pictures_ || !window_) return;
  pictures_ = pictures;
  frame_width_ = pictures * kWidth;
  shown_.clear();
  if (renderer_) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame_width_,
                                 kHeight);
    if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
  needs_relayout_ = true;
  if (fullscreen_) return;
  // The window grows by a picture at the scale on show, as far as the desktop allows, and
  // goes back to its own size when the pair goes.
  if (pictures > 1) {
    SDL_GetWindowSize(window_, &single_width_, &single_height_);
    SDL_Rect usable{0, 0, 1280, 1024};
    if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable) != 0)
      SDL_GetDisplayBounds(0, &usable);
    int w = std::min(usable.w, pictures * std::max(layout_.width, PictureWidth(1, options_.aspect)));
    SDL_SetWindowMinimumSize(window_, pictures * PictureWidth(1, options_.aspect) / 2, 200 / 2);
    SDL_SetWindowSize(window_, std::max(w, single_width_), single_height_);
    // Kept on the desktop: a window that grew past its right edge moves left.
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (x + w > usable.x + usable.w)
      SDL_SetWindowPosition(window_, std::max(usable.x, usable.x + usable.w - w), y);
  } else if (single_width_ > 0) {
    SDL_SetWindowSize(window_, single_width_, single_height_);
    SDL_SetWindowMinimumSize(window_, PictureWidth(1, options_.aspect), 200);
  }
}

void SdlWindow::Show(const uint32_t* rgb) {
  if (!window_) return;
  if (needs_relayout_) Relayout();
  const int w = frame_width_;  // the pair's with the x-ray view
  const size_t pixels = size_t(w) * kHeight;
  if (shown_.size() != pixels) needs_redraw_ = true;
  // Only the rows that changed are scaled and sent to the display: in much of the show
  // (stars, text) most rows stay as they were, and often all of them.
  bool changed = needs_redraw_;
  dirty_.assign(kHeight, true);
  if (!needs_redraw_) {
    for (int r = 0; r < kHeight; ++r) {
      dirty_[size_t(r)] = !std::equal(rgb + r * w, rgb + (r + 1) * w, shown_.begin() + r * w);
      changed = changed || dirty_[size_t(r)];
    }
  }
  if (!changed) return;
  // The display shows no more frames than its refresh; with vsync, more would hold up the
  // machine. A frame left out now is drawn at the next retrace, as it still differs.
  uint64_t now = SDL_GetPerformanceCounter();
  if (renderer_ && now - last_present_ticks_ < present_interval_ticks_) return;
  last_present_ticks_ = now;
  shown_.assign(rgb, rgb + pixels);
  Draw();
}

void SdlWindow::Draw() {
  if (needs_redraw_) dirty_.assign(kHeight, true);
  needs_redraw_ = false;
  if (shown_.empty()) return;
  if (renderer_) DrawRenderer();
  else DrawSurface();
}

void SdlWindow::DrawRenderer() {
  SDL_UpdateTexture(texture_, nullptr, shown_.data(), frame_width_ * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dst{layout_.x, layout_.y, pictures_ * layout_.width, layout_.height};
  if (prescaled_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
  } else {
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

void SdlWindow::DrawSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888;
  bool whole = clear_surface_;
  if (clear_surface_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  clear_surface_ = false;
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const int bytes = surface->format->BytesPerPixel;
  const int width = std::max(0, std::min(pictures_ * layout_.width, surface->w - layout_.x));
  const int lines = layout_.lines_per_row;
  rects_.clear();
  for (int r = 0; r < kHeight; ++r) {
    int top = layout_.y + r * lines;
    if (!dirty_[size_t(r)] || top >= surface->h) continue;
    int count = std::min(lines, surface->h - top);
    uint8_t* first = base + size_t(top) * size_t(surface->pitch) + size_t(layout_.x) * size_t(bytes);
    // In the display's own format the row is scaled into its first window line in place.
    uint32_t* out = direct ? reinterpret_cast<uint32_t*>(first) : row_.data();
    for (int p = 0; p < pictures_ && p * layout_.width < width; ++p)
      columns_.Scale(shown_.data() + size_t(r) * frame_width_ + size_t(p) * kWidth,
                     out + size_t(p) * layout_.width, std::min(layout_.width, width - p * layout_.width));
    if (!direct) {
      SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, row_.data(), width * 4, surface->format->format,
                        first, surface->pitch);
    }
    for (int i = 1; i < count; ++i)
      std::memcpy(first + size_t(i) * size_t(surface->pitch), first, size_t(width) * size_t(bytes));
    // Neighbouring changed rows go to the display as one rectangle.
    if (!rects_.empty() && rects_.back().y + rects_.back().h == top) rects_.back().h += count;
    else rects_.push_back(SDL_Rect{layout_.x, top, width, count});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) SDL_UpdateWindowSurface(window_);
  else if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
}

void SdlWindow::Poll(Input& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      input.Do(Command::Quit);
    } else if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
        needs_relayout_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) clear_surface_ = true;
      needs_redraw_ = true;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      bool down = e.type == SDL_KEYDOWN;
      SDL_Scancode sc = e.key.keysym.scancode;
      if (down && (sc == SDL_SCANCODE_F11 || (sc == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
        if (!e.key.repeat) ToggleFullscreen();
        swallowed_.insert(sc);
        continue;
      }
      if (down && XrayKey(e.key.keysym)) {
        if (!e.key.repeat) input.Do(Command::ToggleXray);
        swallowed_.insert(sc);
        continue;
      }
      if (down) {
        if (auto command = HostCommand(e.key.keysym)) {
          if (!e.key.repeat) input.Do(*command);
          swallowed_.insert(sc);
          continue;
        }
      } else if (swallowed_.erase(sc)) {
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
  if (needs_relayout_) Relayout();
  if (needs_redraw_) Draw();
}

bool SdlWindow::OpenAudio(int rate) {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  TakeAudioLibraryLogs();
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
