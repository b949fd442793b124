#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <SDL_rect.h>

#include "host/front_end.h"
#include "host/native/picture_layout.h"
#include "host/options.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

// The SDL front end: the picture in a window, the sound device, the keyboard turned into
// scan codes and the host's own keys (as PC emulators have them) into commands.
//
// The picture takes one of two paths. With a real GPU, SDL's accelerated renderer scales it
// (whole lines; columns pre-scaled by a whole factor, then linearly to the final width).
// When the only OpenGL is a software rasteriser, or there is none, drawing through it costs
// far more than the show itself: the frame is scaled here, once per change, straight into
// the window's surface.
class SdlWindow : public FrontEnd {
 public:
  SdlWindow(const Options& options, std::string program) : options_(options), program_(std::move(program)) {}
  ~SdlWindow() override;

  // Whether a window can be seen: false when SDL has only its offscreen or dummy driver
  // (unless the user chose one with SDL_VIDEODRIVER), with `why` set.
  static bool DisplayAvailable(std::string& why);

  bool Open(std::string& error) override;
  // A frame the same as the one on show is not drawn again unless the window was uncovered
  // or resized meanwhile: most of the show changes little per frame.
  void Present(const uint32_t* rgb) override;
  // The x-ray view's pair: the two pictures side by side at one scale. The window grows to
  // hold both; where the desktop has no room, the pictures shrink to fit it.
  bool ShowsWideFrames() const override { return true; }
  void PresentWide(const uint32_t* rgb, int width) override;
  void PlaySound(const std::vector<int16_t>& frames) override;
  void Poll(Input& input) override;
  void SetPaused(bool paused) override;
  void SetStatus(bool recording, bool muted) override;
  // Read back from what was drawn: the window surface, or the renderer's target drawn again.
  bool ShownPicture(std::vector<uint32_t>& rgb, int& width, int& height) override;
  void WaitWhilePaused() override;
  // The window goes and the sound stops at once, before the (slower) teardown of the device
  // and the display connection.
  void Close() override;

  // "surface" or the SDL renderer's name, for the benchmark's notes.
  const std::string& drawing_path() const { return path_name_; }

 private:
  // With `gpu`, SDL's accelerated renderer; else (or when it is not accelerated) the surface.
  bool OpenRenderer(bool gpu);
  void Relayout();
  void Draw();
  void DrawSurface();
  // Draws the picture into the renderer's target; `present` puts it on the screen.
  void DrawRenderer(bool present = true);
  void ToggleFullscreen();
  void Show(const uint32_t* rgb);
  // Pictures side by side in each frame: 1, or 2 with the x-ray view.
  void SetPictures(int pictures);
  bool OpenAudio(int rate);
  // "ZEPHOR", with what holds: paused, REC (a capture runs), muted.
  void ShowTitle();

  const Options& options_;
  std::string program_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;    // 320 x 200, as the frame comes
  SDL_Texture* prescaled_ = nullptr;  // whole multiples of it, for the linear last step
  std::string path_name_;
  PictureLayout layout_;
  ColumnScaler columns_;
  std::vector<uint32_t> row_;
  uint32_t audio_ = 0;
  bool fullscreen_ = false;
  bool paused_ = false, recording_ = false, muted_ = false;
  bool needs_redraw_ = true, needs_relayout_ = true, clear_surface_ = true;
  uint64_t last_present_ticks_ = 0, present_interval_ticks_ = 0;
  std::vector<uint32_t> shown_;
  std::vector<bool> dirty_ = std::vector<bool>(kHeight, true);  // rows of shown_ not yet drawn
  std::vector<SDL_Rect> rects_;
  std::set<int> swallowed_;  // host keys held down: their release is not the program's
  int pictures_ = 1;
  int frame_width_ = kWidth;                  // pictures_ * kWidth
  int single_width_ = 0, single_height_ = 0;  // the window's size before it grew for the pair
};

}  // namespace host
