// The window module stands between the core and the SDL front end: every call of the seam
// must reach the front end it opened, none before it is open.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/native/window_module.h"

namespace {

std::vector<std::string> heard;  // the calls the front end below was given, in order

class RecordingFrontEnd : public host::FrontEnd {
 public:
  bool Open(std::string&) override { return Heard("Open"); }
  void Present(const uint32_t* rgb) override { Heard("Present " + std::to_string(rgb[0])); }
  bool ShowsWideFrames() const override { return Heard("ShowsWideFrames"); }
  void PresentWide(const uint32_t* rgb, int width) override {
    Heard("PresentWide " + std::to_string(rgb[0]) + " " + std::to_string(width));
  }
  void At(const host::Moment& m) override {
    Heard("At " + std::to_string(m.machine_ns) + " " + std::to_string(m.sound_frame));
  }
  void PlaySound(const std::vector<int16_t>& frames) override {
    Heard("PlaySound " + std::to_string(frames.size()));
  }
  void Poll(host::Input&) override { Heard("Poll"); }
  void SetPaused(bool paused) override { Heard(paused ? "SetPaused 1" : "SetPaused 0"); }
  void WaitWhilePaused() override { Heard("WaitWhilePaused"); }
  void Close() override { Heard("Close"); }
  void OnRetrace() override { Heard("OnRetrace"); }

 private:
  static bool Heard(const std::string& call) {
    heard.push_back(call);
    return true;
  }
};

host::FrontEnd* MakeRecording(const host::Options*, const char*) { return new RecordingFrontEnd; }

struct NoInput : host::Input {
  void Key(const std::vector<uint8_t>&) override {}
  void Do(host::Command) override {}
};

std::string Source(const std::string& path) {
  std::ifstream in(std::string(ZEPHOR_SOURCE_DIR) + "/" + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the member functions a header's text declares with `pattern` around them.
std::set<std::string> Declared(const std::string& text, const std::string& pattern) {
  std::set<std::string> names;
  const std::regex declaration(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator();
       ++it)
    names.insert((*it)[1]);
  return names;
}

// Every call of the seam, and what the front end behind the module must hear of it.
struct Call {
  const char* name;
  std::function<void(host::FrontEnd&)> make;
  const char* heard;
};

std::vector<Call> EveryCall() {
  static const uint32_t pixels[640 * 200] = {7};
  static NoInput input;
  return {
      {"Present", [](host::FrontEnd& f) { f.Present(pixels); }, "Present 7"},
      {"ShowsWideFrames", [](host::FrontEnd& f) { EXPECT_TRUE(f.ShowsWideFrames()); }, "ShowsWideFrames"},
      {"PresentWide", [](host::FrontEnd& f) { f.PresentWide(pixels, 640); }, "PresentWide 7 640"},
      {"At",
       [](host::FrontEnd& f) {
         f.At({123, 45});
       },
       "At 123 45"},
      {"PlaySound", [](host::FrontEnd& f) { f.PlaySound(std::vector<int16_t>(8)); }, "PlaySound 8"},
      {"Poll", [](host::FrontEnd& f) { f.Poll(input); }, "Poll"},
      {"SetPaused", [](host::FrontEnd& f) { f.SetPaused(true); }, "SetPaused 1"},
      {"WaitWhilePaused", [](host::FrontEnd& f) { f.WaitWhilePaused(); }, "WaitWhilePaused"},
      {"OnRetrace", [](host::FrontEnd& f) { f.OnRetrace(); }, "OnRetrace"},
      {"Close", [](host::FrontEnd& f) { f.Close(); }, "Close"},
  };
}

TEST(WindowModule, HandsEveryCallToTheFrontEndOnceItIsOpen) {
  host::Options options;
  host::WindowModule module(options, "demo-sb", MakeRecording);
  heard.clear();
  for (const Call& call : EveryCall()) {
    if (std::string(call.name) == "ShowsWideFrames") continue;  // answers false, asks no one
    call.make(module);
  }
  EXPECT_EQ(heard, std::vector<std::string>{}) << "nothing is open yet";
  EXPECT_FALSE(module.ShowsWideFrames());

  std::string error;
  ASSERT_TRUE(module.Open(error)) << error;
  for (const Call& call : EveryCall()) {
    SCOPED_TRACE(call.name);
    heard.clear();
    call.make(module);
    EXPECT_EQ(heard, std::vector<std::string>{call.heard});
  }
}

// The table above is the whole seam: a call added to FrontEnd and not to the module (which
// would silently take the seam's do-nothing default) fails here.
TEST(WindowModule, OverridesEveryCallOfTheSeam) {
  const std::string header = Source("src/host/front_end.h");
  const size_t front_end = header.find("class FrontEnd {");
  ASSERT_NE(front_end, std::string::npos);
  const std::set<std::string> seam =
      Declared(header.substr(front_end), R"(virtual\s+[\w:<>&*\s]+?\b(\w+)\s*\()");
  ASSERT_TRUE(seam.count("At") && seam.count("Present")) << "the seam's header reads as it did";
  std::set<std::string> tested;
  for (const Call& call : EveryCall()) tested.insert(call.name);
  tested.insert("Open");
  EXPECT_EQ(tested, seam) << "each call of FrontEnd has its line in EveryCall()";
  const std::set<std::string> forwarded =
      Declared(Source("src/host/native/window_module.h"), R"(\b(\w+)\s*\([^;{]*\)\s*(?:const\s*)?override)");
  EXPECT_EQ(forwarded, seam);
}

}  // namespace
