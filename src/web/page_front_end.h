#pragma once
#include <chrono>
#include <vector>

#include "host/front_end.h"

namespace web {

// The page's front end: frames into the canvas, sound into the AudioWorklet, keys and the
// player's buttons from the page. The drawing and the sound are the page script's
// (Module.ZephorPage); this side hands them over and gives control back to the browser.
class PageFrontEnd : public host::FrontEnd {
 public:
  bool Open(std::string& error) override;
  void At(const host::Moment& moment) override { moment_ = moment; }
  void Present(const uint32_t* rgb) override;
  // The x-ray view's pair goes to the same canvas, which takes the frame's width.
  bool ShowsWideFrames() const override { return true; }
  void PresentWide(const uint32_t* rgb, int width) override;
  void PlaySound(const std::vector<int16_t>& frames) override;
  void Poll(host::Input& input) override;
  void SetPaused(bool paused) override;
  void WaitWhilePaused() override;
  void Close() override;
  void OnRetrace() override;
  // The page draws the show's parts under the picture.
  void ShowTimeline(const host::Timeline& timeline) override;

 private:
  void Send(const uint32_t* rgb, int width);

  host::Moment moment_;
  // The last frame handed over, and the same as the canvas takes it (bytes R, G, B, A): only a
  // frame that differs is converted and sent, most of the show's retraces change nothing.
  std::vector<uint32_t> last_, rgba_;
};

// The page's wait for the real clock (the host's Environment::sleep_until): the page's event
// loop runs meanwhile.
void SleepUntil(std::chrono::steady_clock::time_point until);

}  // namespace web
