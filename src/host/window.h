#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

// The SDL front end: a 4:3 window with integer scaling, the sound device, and the keyboard
// turned into scan codes.
class Window {
 public:
  ~Window();
  bool Open(int scale, bool fullscreen, std::string* error);
  bool is_open() const { return window_ != nullptr; }
  // 320 x 200, 0xRRGGBB. A frame the same as the one on show is not drawn again unless the
  // window was uncovered or resized meanwhile: most of the show changes little per frame.
  void Present(const uint32_t* rgb);
  // Keys become scan-code bytes for the keyboard; closing the window asks to quit.
  void PollEvents(const std::function<void(const std::vector<uint8_t>&)>& send, bool& quit);
  // The show has ended: the window goes and the sound stops at once, before the (slower)
  // teardown of the device and the display connection.
  void Hide();
  bool OpenAudio(int rate);
  void QueueAudio(const std::vector<int16_t>& frames);
  uint32_t QueuedAudioFrames() const;

 private:
  void ToggleFullscreen();
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t audio_ = 0;
  bool fullscreen_ = false;
  bool needs_redraw_ = true;
  std::vector<uint32_t> shown_;
};

}  // namespace host
