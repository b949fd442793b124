#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "host/options.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

// The SDL front end: the picture in a window, the sound device, the keyboard turned into
// scan codes and the host's own keys into commands.
class SdlWindow : public FrontEnd {
 public:
  SdlWindow(const Options& options, std::string program) : options_(options), program_(std::move(program)) {}
  ~SdlWindow() override;

  bool Open(std::string& error) override;
  // A frame the same as the one on show is not drawn again unless the window was uncovered
  // or resized meanwhile: most of the show changes little per frame.
  void Present(const uint32_t* rgb) override;
  void PlaySound(const std::vector<int16_t>& frames) override;
  void Poll(Input& input) override;
  void SetPaused(bool paused) override;
  void WaitWhilePaused() override;
  // The window goes and the sound stops at once, before the (slower) teardown of the device
  // and the display connection.
  void Close() override;

 private:
  void Draw();
  void ToggleFullscreen();
  bool OpenAudio(int rate);
  const Options& options_;
  std::string program_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t audio_ = 0;
  bool fullscreen_ = false;
  bool needs_redraw_ = true;
  std::vector<uint32_t> shown_;
};

}  // namespace host
