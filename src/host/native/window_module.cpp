/*
 * Forwards front-end calls to a window object that Open builds on first use. Open takes the maker
 * given at construction, or looks one up in the plugin library, and then opens what it made. Close
 * keeps the object, so calls made after it still reach the window.
 */
#include "host/native/window_module.h"

#include "host/native/plugin_library.h"

namespace host {

bool WindowModule::Open(std::string& error) {
  // Built once: after a failed window_->Open the object stays, and a second Open tries it again
  // without another look-up.
  if (!window_) {
    std::string why;
    MakeWindowFunction make = make_ ? make_
                                    : reinterpret_cast<MakeWindowFunction>(
                                          FindPluginEntry("zephor-window.so", kMakeWindowEntry, why));
    if (!make) {
      // `why` is filled by the look-up, so the user reads the loader's own reason.
      error = "cannot open a window: " + why;
      return false;
    }
    window_.reset(make(&options_, program_.c_str()));
  }
  return window_->Open(error);
}

// Until the window is open there is nothing to show, play or poll.
void WindowModule::Present(const uint32_t* rgb) {
  if (window_) window_->Present(rgb);
}
void WindowModule::PresentWide(const uint32_t* rgb, int width) {
  if (window_) window_->PresentWide(rgb, width);
}
void WindowModule::At(const Moment& moment) {
  if (window_) window_->At(moment);
}
void WindowModule::PlaySound(const std::vector<int16_t>& frames) {
  if (window_) window_->PlaySound(frames);
}
void WindowModule::Poll(Input& input) {
  if (window_) window_->Poll(input);
}
void WindowModule::SetPaused(bool paused) {
  if (window_) window_->SetPaused(paused);
}
void WindowModule::WaitWhilePaused() {
  if (window_) window_->WaitWhilePaused();
}
void WindowModule::Close() {
  if (window_) window_->Close();
}
void WindowModule::OnRetrace() {
  if (window_) window_->OnRetrace();
}

}  // namespace host
