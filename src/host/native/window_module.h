#pragma once
// The window and the sound device as the programs see them: the SDL front end lives in the
// module zephor-window.so beside the programs, opened when the program first sets a graphics
// mode. A run that never shows a picture (--help, --version, -?, the joke, a headless run)
// never loads SDL and the many libraries it brings.
#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/options.h"

namespace host {

// The module's one entry: builds the SDL front end (nothing opened yet), owned by the caller.
using MakeWindowFunction = FrontEnd* (*)(const Options* options, const char* program);
inline constexpr const char* kMakeWindowEntry = "ZephorMakeWindow";

class WindowModule : public FrontEnd {
 public:
  // `options` outlive the front end. `make` stands in for the module's entry (a test's own
  // front end); by default the entry is found in zephor-window.so when the window opens.
  WindowModule(const Options& options, std::string program, MakeWindowFunction make = nullptr)
      : options_(options), program_(std::move(program)), make_(make) {}

  // Opens the module, then the window; a module that will not load is told as the reason.
  bool Open(std::string& error) override;
  void Present(const uint32_t* rgb) override;
  bool ShowsWideFrames() const override { return window_ && window_->ShowsWideFrames(); }
  void PresentWide(const uint32_t* rgb, int width) override;
  void At(const Moment& moment) override;
  void PlaySound(const std::vector<int16_t>& frames) override;
  void Poll(Input& input) override;
  void SetPaused(bool paused) override;
  void WaitWhilePaused() override;
  void Close() override;
  void OnRetrace() override;

 private:
  const Options& options_;
  std::string program_;
  MakeWindowFunction make_;
  std::unique_ptr<FrontEnd> window_;  // the module's, once opened
};

}  // namespace host
