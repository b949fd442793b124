#include "host/native/window_module.h"

#include "host/native/plugin_library.h"

namespace host {

bool WindowModule::Open(std::string& error) {
  if (!window_) {
    std::string why;
    MakeWindowFunction make = make_ ? make_
                                    : reinterpret_cast<MakeWindowFunction>(
                                          FindPluginEntry("zephor-window.so", kMakeWindowEntry, why));
    if (!make) {
      error = "cannot open a window: " + why;
      return false;
    }
    window_.reset(make(&options_, program_.c_str()));
    // The core hands the timeline over before it opens the front end; the window hears it
    // first, as a front end opened directly would.
    if (timeline_) window_->ShowTimeline(*timeline_);
  }
  return window_->Open(error);
}

void WindowModule::ShowTimeline(const Timeline& timeline) {
  if (window_) window_->ShowTimeline(timeline);
  else timeline_ = timeline;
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

void WindowModule::SetStatus(bool recording, bool muted) {
  if (window_) window_->SetStatus(recording, muted);
}

bool WindowModule::ShownPicture(std::vector<uint32_t>& rgb, int& width, int& height) {
  return window_ && window_->ShownPicture(rgb, width, height);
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
