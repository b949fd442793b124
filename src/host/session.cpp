#include "host/session.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>

#include "host/scan_codes.h"
#include "host/text_screen.h"
#include "pc/machine.h"
#include "shell/edition.h"
#include "shell/startup.h"

namespace host {

namespace {

std::atomic<bool> end_requested{false};

// Unwinds the program from the retrace where its front end could not show it.
struct FrontEndFailed {};

constexpr double kTypematicDelay = 0.5, kTypematicPeriod = 1.0 / 30;
constexpr double kTapLength = 0.1;
// Sound is handed on once every device has surely delivered it (the Sound Blaster hands a
// block in when it has played it).
constexpr pc::Nanoseconds kAudioSettle = 60 * pc::kMillisecond;
constexpr int kPixels = FrontEnd::kWidth * FrontEnd::kHeight;
static_assert(FrontEnd::kSoundRate == pc::AudioOut::kRate, "front ends get the machine's sound as it is");

pc::Nanoseconds At(double seconds) { return pc::Nanoseconds(std::llround(seconds * 1e9)); }

std::string SecondsText(pc::Nanoseconds t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", double(t) / pc::kSecond);
  return text;
}

// A capture the user started with a key or an option, and where its sound begins.
struct SoundCapture {
  std::string path;
  std::unique_ptr<SoundFile> file;
  int64_t first_frame;  // the sound output's frame the capture starts at
};
struct VideoCapture {
  std::string path;
  std::unique_ptr<VideoFile> file;
  int64_t first_frame;
  int64_t first_picture;  // the retrace count the capture starts at
};

class Session : public Input {
 public:
  Session(const Options& options, const Environment& env, pc::Machine& m)
      : o_(options), env_(env), m_(m), rgb_(kPixels) {}

  bool OpenOptionCaptures();
  void ScheduleScript();
  void OnRetrace();
  int Finish(int code);

  void Key(const std::vector<uint8_t>& bytes) override { SendBytes(bytes); }
  void Do(Command command) override;

 private:
  void SendBytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) m_.keyboard().Send(b);
  }
  // Esc pressed and let go, as the user's Ctrl-C or the window's close asks for the end.
  void TapEsc() { SendBytes({pc::Keyboard::kEsc, pc::Keyboard::kEsc | pc::Keyboard::kBreakBit}); }
  void ScheduleKey(const KeyPress& key, const ScanCode& code);
  void ScheduleRepeat(pc::Nanoseconds at, pc::Nanoseconds until, const ScanCode& code);
  void HandOnSound(int64_t end_frame);
  void Fail(const std::string& message) {
    std::cerr << (progress_shown_ ? "\n" : "") << env_.program << ": " << message << "\n";
    progress_shown_ = false;
    ++failures_;
  }
  void Notice(const std::string& message) { std::cerr << env_.program << ": " << message << "\n"; }
  void WritePicture(const std::string& path, bool four_by_three);
  void ToggleSoundCapture();
  void ToggleVideoCapture();
  void CloseSound(SoundCapture& c);
  void CloseVideo(VideoCapture& c);
  // What of the sound just taken (from output frame `start` on) belongs in a capture that
  // began at `first_frame`.
  std::vector<int16_t> SoundFrom(int64_t first_frame, int64_t start) const;
  void Pause();

  const Options& o_;
  const Environment& env_;
  pc::Machine& m_;
  std::vector<uint32_t> rgb_;
  std::vector<int16_t> sound_, heard_;
  int64_t sound_taken_ = 0;  // frames of the sound output handed on so far
  int64_t pictures_ = 0;     // retraces seen
  bool front_end_open_ = false, front_end_failed_ = false;
  bool ending_ = false, paused_ = false, muted_ = false;
  bool progress_shown_ = false;
  int failures_ = 0;
  // The captures --wav and --record asked for, and those the keys start and stop; each is
  // running while it has a file.
  SoundCapture option_sound_, key_sound_;
  VideoCapture option_video_, key_video_;
};

bool Session::OpenOptionCaptures() {
  std::string error;
  if (!o_.wav.empty()) {
    auto file = env_.captures ? env_.captures->OpenSound(o_.wav, pc::AudioOut::kRate, error) : nullptr;
    if (!file) {
      std::cerr << env_.program << ": " << (error.empty() ? "cannot write " + o_.wav : error) << "\n";
      return false;
    }
    option_sound_ = {o_.wav, std::move(file), 0};
  }
  if (!o_.record.empty()) {
    auto file = env_.captures ? env_.captures->OpenVideo(o_.record, m_.vga().frame_ns(), pc::AudioOut::kRate, error)
                              : nullptr;
    if (!file) {
      std::cerr << env_.program << ": " << (error.empty() ? "cannot write " + o_.record : error) << "\n";
      return false;
    }
    option_video_ = {o_.record, std::move(file), 0, 0};
  }
  return true;
}

// Typematic repeats are scheduled one at a time, each by the last: a long hold costs nothing
// up front.
void Session::ScheduleRepeat(pc::Nanoseconds at, pc::Nanoseconds until, const ScanCode& code) {
  if (at >= until) return;
  m_.clock().ScheduleAt(at, [this, at, until, code] {
    SendBytes(code.Make());
    ScheduleRepeat(at + At(kTypematicPeriod), until, code);
  });
}

void Session::ScheduleKey(const KeyPress& key, const ScanCode& code) {
  pc::Clock& clock = m_.clock();
  pc::Nanoseconds start = At(key.at_seconds);
  clock.ScheduleAt(start, [this, code] { SendBytes(code.Make()); });
  pc::Nanoseconds end = start + At(key.hold_seconds > 0 ? key.hold_seconds : kTapLength);
  if (key.hold_seconds > 0) ScheduleRepeat(start + At(kTypematicDelay), end, code);
  clock.ScheduleAt(end, [this, code] { SendBytes(code.Break()); });
}

void Session::ScheduleScript() {
  for (const auto& key : o_.keys) ScheduleKey(key, *ScanCodeByName(key.name));
  for (const auto& shot : o_.snapshots)
    m_.clock().ScheduleAt(At(shot.at_seconds), [this, file = shot.file] { WritePicture(file, false); });
}

void Session::WritePicture(const std::string& path, bool four_by_three) {
  m_.vga().RenderRgb(rgb_.data());
  std::string error;
  if (!env_.captures) {
    Fail("cannot write " + path + ": this host writes no files");
  } else if (!env_.captures->WritePicture(path, rgb_.data(), four_by_three, error)) {
    Fail(error);
  } else if (four_by_three) {
    Notice("screenshot " + path);
  }
}

void Session::CloseSound(SoundCapture& c) {
  std::string error;
  if (c.file && !c.file->Close(error)) Fail(error);
  c.file.reset();
}

void Session::CloseVideo(VideoCapture& c) {
  std::string error;
  if (c.file && !c.file->Close(error)) Fail(error);
  c.file.reset();
}

void Session::ToggleSoundCapture() {
  if (key_sound_.file) {
    CloseSound(key_sound_);
    Notice("sound capture " + key_sound_.path + " ended");
    return;
  }
  std::string error;
  std::string path = env_.captures ? env_.captures->NewCaptureName("wav", error) : "";
  auto file = path.empty() ? nullptr : env_.captures->OpenSound(path, pc::AudioOut::kRate, error);
  if (!file) {
    Fail(error.empty() ? "this host writes no files" : error);
    return;
  }
  key_sound_ = {path, std::move(file), sound_taken_};
  Notice("sound capture " + path + " started");
}

void Session::ToggleVideoCapture() {
  if (key_video_.file) {
    CloseVideo(key_video_);
    Notice("video capture " + key_video_.path + " ended");
    return;
  }
  std::string error;
  std::string path = env_.captures ? env_.captures->NewCaptureName("mp4", error) : "";
  auto file = path.empty() ? nullptr
                           : env_.captures->OpenVideo(path, m_.vga().frame_ns(), pc::AudioOut::kRate, error);
  if (!file) {
    Fail(error.empty() ? "this host writes no files" : error);
    return;
  }
  // The video's sound starts with its first picture; what is handed on later that belongs
  // before it is left out.
  key_video_ = {path, std::move(file), pc::AudioOut::FrameAt(m_.clock().now()), pictures_};
  Notice("video capture " + path + " started");
}

void Session::Do(Command command) {
  switch (command) {
    case Command::Quit: ending_ = true; break;
    case Command::TogglePause: paused_ = !paused_; break;
    case Command::ToggleMute:
      muted_ = !muted_;
      Notice(muted_ ? "sound muted (Ctrl+F8 again to hear it)" : "sound on");
      break;
    case Command::Screenshot: {
      std::string error;
      std::string path = env_.captures ? env_.captures->NewCaptureName("png", error) : "";
      if (path.empty()) Fail(error.empty() ? "this host writes no files" : error);
      else WritePicture(path, true);
      break;
    }
    case Command::ToggleSoundCapture: ToggleSoundCapture(); break;
    case Command::ToggleVideoCapture: ToggleVideoCapture(); break;
  }
}

std::vector<int16_t> Session::SoundFrom(int64_t first_frame, int64_t start) const {
  int64_t skip = std::clamp<int64_t>(first_frame - start, 0, int64_t(sound_.size() / 2));
  return std::vector<int16_t>(sound_.begin() + skip * 2, sound_.end());
}

void Session::HandOnSound(int64_t end_frame) {
  sound_.clear();
  int64_t start = sound_taken_;
  m_.audio().Take(end_frame, sound_);
  sound_taken_ += int64_t(sound_.size() / 2);
  std::string error;
  for (SoundCapture* c : {&option_sound_, &key_sound_}) {
    if (!c->file) continue;
    bool ok = c->first_frame <= start ? c->file->Write(sound_, error)
                                      : c->file->Write(SoundFrom(c->first_frame, start), error);
    if (!ok) {
      Fail(error);
      c->file.reset();
    }
  }
  for (VideoCapture* c : {&option_video_, &key_video_}) {
    if (!c->file) continue;
    bool ok = c->first_frame <= start ? c->file->AddSound(sound_, error)
                                      : c->file->AddSound(SoundFrom(c->first_frame, start), error);
    if (!ok) {
      Fail(error);
      c->file.reset();
    }
  }
  if (front_end_open_) env_.front_end->At({m_.clock().now(), start});
  if (front_end_open_ && !sound_.empty()) {
    // The listener's level: what is heard, never what is captured.
    if (muted_ || o_.volume == 0) {
      heard_.assign(sound_.size(), 0);
    } else if (o_.volume == 100) {
      heard_ = sound_;
    } else {
      heard_.resize(sound_.size());
      for (size_t i = 0; i < sound_.size(); ++i) heard_[i] = int16_t(sound_[i] * o_.volume / 100);
    }
    env_.front_end->PlaySound(heard_);
  }
}

void Session::Pause() {
  FrontEnd& fe = *env_.front_end;
  Notice("paused (Pause again to go on)");
  fe.SetPaused(true);
  while (paused_ && !ending_ && !end_requested) {
    fe.WaitWhilePaused();
    fe.Poll(*this);
  }
  paused_ = false;
  fe.SetPaused(false);
  Notice("running");
  // The machine's clock takes up from here: the time spent paused never happened to it.
  m_.clock().set_mode(m_.clock().mode());
}

void Session::OnRetrace() {
  if (end_requested.exchange(false)) ending_ = true;
  // Until the program has ended: an Esc before it listens would otherwise be lost.
  if (ending_) TapEsc();
  FrontEnd* fe = env_.front_end;
  if (fe && !front_end_open_ && !front_end_failed_ && m_.vga().graphics()) {
    std::string error;
    front_end_open_ = fe->Open(error);
    front_end_failed_ = !front_end_open_;
    if (front_end_failed_) {
      Notice(error);
      throw FrontEndFailed{};
    }
  }
  HandOnSound(pc::AudioOut::FrameAt(m_.clock().now() - kAudioSettle));
  int64_t picture = pictures_++;
  if (option_video_.file || key_video_.file || front_end_open_) m_.vga().RenderRgb(rgb_.data());
  std::string error;
  for (VideoCapture* c : {&option_video_, &key_video_}) {
    if (c->file && !c->file->AddFrame(rgb_.data(), picture - c->first_picture, error)) {
      Fail(error);
      c->file.reset();
    }
  }
  if (option_video_.file && picture % 350 == 0) {
    std::string line = "recording " + o_.record + ": " +
                       std::to_string(picture * m_.vga().frame_ns() / pc::kSecond) + " s of the show";
    if (env_.progress_rewrites) {
      std::cerr << "\r" << line << std::flush;
      progress_shown_ = true;
    } else if (picture % (350 * 6) == 0) {
      std::cerr << line << "\n";
    }
  }
  if (front_end_open_) {
    fe->Present(rgb_.data());
    fe->Poll(*this);
    if (paused_) Pause();
  }
  if (fe) fe->OnRetrace();
}

int Session::Finish(int code) {
  HandOnSound(std::max(m_.audio().written_end(), pc::AudioOut::FrameAt(m_.clock().now())));
  CloseSound(option_sound_);
  CloseSound(key_sound_);
  if (front_end_open_) env_.front_end->Close();
  bool recorded = bool(option_video_.file);
  int before = failures_;
  CloseVideo(option_video_);
  if (recorded && failures_ == before)
    std::cerr << (progress_shown_ ? "\r" : "") << "recorded " << m_.clock().now() / pc::kSecond
              << " s of the show to " << o_.record << "\n";
  CloseVideo(key_video_);
  progress_shown_ = false;
  for (const auto& shot : o_.snapshots) {
    if (At(shot.at_seconds) > m_.clock().now())
      Fail("--snapshot " + shot.file + " was not taken: the show ended at " + SecondsText(m_.clock().now()) +
           ", before " + SecondsText(At(shot.at_seconds)));
  }
  return code != 0 ? code : (failures_ ? 2 : 0);
}

}  // namespace

void RequestEnd() { end_requested = true; }

int32_t LocalTimeOfDay() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);  // only the program's one thread asks
  return local ? local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec : 0;
}

int RunSession(const Options& options, const Environment& env, const Edition& edition) {
  pc::MachineConfig config;
  config.clock = env.front_end || options.realtime ? pc::Clock::Mode::Real : pc::Clock::Mode::Virtual;
  config.free_kb = options.free_kb;
  config.start_time_of_day = options.time_of_day ? *options.time_of_day : env.host_time_of_day;
  config.params = options.program_words;
  config.sound_blaster = options.sound_blaster;
  config.ultrasound = options.ultrasound;
  config.directory = env.directory;
  auto machine = std::make_unique<pc::Machine>(config);
  pc::Machine& m = *machine;
  pc::MachineScope scope(m);

  Session session(options, env, m);
  if (!session.OpenOptionCaptures()) return 2;
  m.set_retrace_listener([&session] { session.OnRetrace(); });
  session.ScheduleScript();

  // The hardware interrupt vectors as the BIOS set them, to see that the program gives
  // them back.
  std::vector<std::pair<uint8_t, pc::FarPtr>> bios_vectors;
  for (int n : {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77})
    bios_vectors.emplace_back(uint8_t(n), m.GetVector(uint8_t(n)));

  ThisEdition = &edition;
  int code = 0;
  try {
    MainProgram();
  } catch (const pc::ProcessExit& exit) {
    code = exit.code;
  } catch (const pc::MachineFault& fault) {
    std::cerr << env.program << ": the machine stopped: " << fault.what() << "\n";
    code = 3;
  } catch (const FrontEndFailed&) {
    end_requested = false;
    session.Finish(2);
    return 2;
  }
  end_requested = false;
  code = session.Finish(code);
  if (const auto& missing = m.dos().names_not_found(); !missing.empty())
    std::cerr << env.program << ": " << missing.front() << " is not in " << env.directory
              << "; name the directory of the show's files with --data DIR\n";

  // As an emulator would warn: a program that ends must leave the PC as it found it. A
  // run-time stop may leave its memory to DOS, but never the timer or the vectors.
  if (m.vga().ever_graphics()) {
    m.clock().set_mode(pc::Clock::Mode::Virtual);  // the process has ended: no more waiting
    m.clock().AdvanceTo(m.clock().now() + 100 * pc::kMillisecond);  // a new count takes a period
    if (m.pit().divisor() != 65536)
      std::cerr << env.program << ": the program left the timer at divisor " << m.pit().divisor() << "\n";
    for (const auto& [n, address] : bios_vectors) {
      if (m.GetVector(n) == address) continue;
      char text[80];
      std::snprintf(text, sizeof text, "the program left interrupt vector %02Xh hooked", n);
      std::cerr << env.program << ": " << text << "\n";
    }
    if (code == 0 && m.dos().blocks_allocated())
      std::cerr << env.program << ": the program left " << m.dos().blocks_allocated()
                << " memory blocks allocated\n";
  }

  if (m.vga().ever_graphics() && !m.vga().graphics()) {
    std::string screen;
    // The mode set cleared the DOS screen; in a plain transcript the screen starts on a line
    // of its own after whatever the program printed before the show.
    const std::string& printed = m.dos().console_log();
    if (!env.colour_text && !printed.empty() && printed.back() != '\n') screen += '\n';
    screen += RenderTextScreen(m, env.colour_text);
    if (env.print_end_screen) {
      env.print_end_screen(screen);
    } else {
      std::cout << screen;
      std::cout.flush();
    }
  }
  return code;
}

}  // namespace host
