#pragma once
#include "host/front_end.h"

namespace web {

// The page's front end: frames into the canvas, sound into the AudioWorklet, keys from the
// page's key events. The drawing and the sound are the page script's (ZephorPage); this side
// hands them over and gives control back to the browser.
class PageFrontEnd : public host::FrontEnd {
 public:
  bool Open(std::string& error) override;
  void Present(const uint32_t* rgb) override;
  // The x-ray view's pair goes to the same canvas, twice as wide.
  bool ShowsWideFrames() const override { return true; }
  void PresentWide(const uint32_t* rgb, int width) override;
  void PlaySound(const std::vector<int16_t>& frames) override;
  void Poll(host::Input& input) override;
  void SetPaused(bool paused) override;
  void WaitWhilePaused() override;
  void Close() override;
  void OnRetrace() override;
};

// The machine's real clock waits through this: the page's event loop runs meanwhile.
void InstallPageSleeper();

}  // namespace web
