#include "host/session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>

#include "base/edition.h"
#include "host/scan_codes.h"
#include "host/text_screen.h"
#include "host/xray/xray_view.h"
#include "pc/machine.h"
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
// A recording's progress, in pictures (retraces) of the show: about every 5 s of it on a line
// that rewrites itself, every 30 s as lines of their own (a log).
constexpr int64_t kProgressPictures = 350;
constexpr int64_t kProgressLinePictures = 6 * kProgressPictures;
static_assert(FrontEnd::kSoundRate == pc::AudioOut::kRate, "front ends get the machine's sound as it is");

pc::Nanoseconds At(double seconds) { return pc::Nanoseconds(std::llround(seconds * 1e9)); }

std::string SecondsText(pc::Nanoseconds t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", double(t) / pc::kSecond);
  return text;
}

// A capture the user started with a key or an option: a WAV, or a video with its sound. It
// is running while it has a file.
struct Capture {
  enum class Kind { Sound, Video };
  explicit Capture(Kind k) : kind(k) {}
  const Kind kind;
  std::string path;
  std::unique_ptr<SoundFile> sound;
  std::unique_ptr<VideoFile> video;
  int64_t first_frame = 0;    // the sound output's frame the capture starts at
  int64_t first_picture = 0;  // the retrace count a video starts at
  bool pairs = false;         // a video begun with the x-ray view on: its frames are the pair throughout
  bool running() const { return sound || video; }
};

class Session : public Input {
 public:
  Session(const Options& options, const Environment& env, pc::Machine& m)
      : o_(options), env_(env), m_(m), rgb_(kPixels), xray_on_(options.xray) {}

  bool OpenOptionCaptures();
  void ScheduleScript();
  void OnRetrace();
  int Finish(int code);

  void Key(const std::vector<uint8_t>& bytes) override { SendBytes(bytes); }
  void Do(Command command) override;

  // The program's last line on standard output is not ended, as far as the reader of that
  // stream sees: no newline after its last byte, none from us either.
  bool ProgramLineOpen() const {
    const std::string& printed = m_.dos().console_log();
    return !printed.empty() && printed.back() != '\n' && line_ended_at_ != printed.size();
  }
  // What goes before a sentence of ours on standard error: a newline when the program's
  // text and ours meet in one stream and its line is open ("Uploading samples..." then
  // "demo-gus: no display ...").
  const char* SentenceStart() {
    if (!env_.streams_shared || !ProgramLineOpen()) return "";
    line_ended_at_ = m_.dos().console_log().size();
    return "\n";
  }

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
    std::cerr << (progress_shown_ ? "\n" : SentenceStart()) << env_.program << ": " << message << "\n";
    progress_shown_ = false;
    ++failures_;
  }
  void Notice(const std::string& message) {
    std::cerr << SentenceStart() << env_.program << ": " << message << "\n";
  }
  void WritePicture(const std::string& path, bool four_by_three);
  // Opens the capture's file at `path`; it starts at this moment of the run.
  bool Start(Capture& c, const std::string& path, std::string& error);
  void Toggle(Capture& c, const std::string& extension);
  void Stop(Capture& c);
  // A capture whose file failed is told and ends; the run goes on.
  void Drop(Capture& c, const std::string& error);
  // Hands the sound just taken (from output frame `start` on) to the capture, from its start.
  void AddSound(Capture& c, int64_t start);
  void Pause();
  // The x-ray view, made the first time it is wanted; it reads the program's description of
  // itself through the edition the program runs.
  xray::XrayView& Xray() {
    if (!xray_) xray_ = std::make_unique<xray::XrayView>(m_, ThisEdition);
    return *xray_;
  }
  bool RecordsPairs() const {
    return (option_video_.video && option_video_.pairs) || (key_video_.video && key_video_.pairs);
  }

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
  size_t line_ended_at_ = std::string::npos;  // the length of the program's text we ended a line after
  int failures_ = 0;
  // The captures --wav and --record asked for, and those the keys start and stop.
  Capture option_sound_{Capture::Kind::Sound}, key_sound_{Capture::Kind::Sound};
  Capture option_video_{Capture::Kind::Video}, key_video_{Capture::Kind::Video};
  const std::array<Capture*, 4> captures_ = {&option_sound_, &key_sound_, &option_video_, &key_video_};
  bool xray_on_;
  std::unique_ptr<xray::XrayView> xray_;
};

bool Session::Start(Capture& c, const std::string& path, std::string& error) {
  if (!env_.captures) {
    error = "cannot write " + path + ": this host writes no files";
    return false;
  }
  if (c.kind == Capture::Kind::Sound) c.sound = env_.captures->OpenSound(path, pc::AudioOut::kRate, error);
  else {
    // Video frames: the pair for a capture begun with the view on, else the show's picture.
    c.pairs = xray_on_;
    int width = c.pairs ? xray::XrayView::kPairWidth : FrontEnd::kWidth;
    c.video = env_.captures->OpenSizedVideo(path, width, FrontEnd::kHeight, m_.vga().frame_ns(),
                                            pc::AudioOut::kRate, error);
  }
  if (!c.running()) {
    if (error.empty()) error = "cannot write " + path;
    return false;
  }
  c.path = path;
  // A WAV takes the next sound handed on; a video's sound starts with its first picture, and
  // what is handed on later that belongs before it is left out.
  c.first_frame = c.kind == Capture::Kind::Sound ? sound_taken_ : pc::AudioOut::FrameAt(m_.clock().now());
  c.first_picture = pictures_;
  return true;
}

bool Session::OpenOptionCaptures() {
  std::string error;
  if ((!o_.wav.empty() && !Start(option_sound_, o_.wav, error)) ||
      (!o_.record.empty() && !Start(option_video_, o_.record, error))) {
    std::cerr << SentenceStart() << env_.program << ": " << error << "\n";
    return false;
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
  } else if (xray_on_ && !four_by_three) {
    // The panel as it reads at this moment, which may lie between two retraces.
    Xray().Look(pictures_);
    if (!env_.captures->WriteFrame(path, Xray().Pair(rgb_.data()), xray::XrayView::kPairWidth,
                                   FrontEnd::kHeight, error))
      Fail(error);
  } else if (four_by_three) {
    Notice("screenshot " + path);
  }
}

void Session::Stop(Capture& c) {
  std::string error;
  bool ok = c.sound ? c.sound->Close(error) : c.video ? c.video->Close(error) : true;
  if (!ok) Fail(error);
  c.sound.reset();
  c.video.reset();
}

void Session::Drop(Capture& c, const std::string& error) {
  Fail(error);
  c.sound.reset();
  c.video.reset();
}

void Session::Toggle(Capture& c, const std::string& extension) {
  const std::string what = c.kind == Capture::Kind::Sound ? "sound capture " : "video capture ";
  if (c.running()) {
    Stop(c);
    Notice(what + c.path + " ended");
    return;
  }
  std::string error;
  std::string path = env_.captures ? env_.captures->NewCaptureName(extension, error) : "";
  if (path.empty()) {
    Fail(error.empty() ? "this host writes no files" : error);
  } else if (!Start(c, path, error)) {
    Fail(error);
  } else {
    Notice(what + path + " started");
  }
}

void Session::Do(Command command) {
  switch (command) {
    case Command::Quit:
      ending_ = true;
      break;
    case Command::TogglePause:
      paused_ = !paused_;
      break;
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
    case Command::ToggleSoundCapture:
      Toggle(key_sound_, "wav");
      break;
    case Command::ToggleVideoCapture:
      Toggle(key_video_, "mp4");
      break;
    case Command::ToggleXray:
      xray_on_ = !xray_on_;
      // A view that comes back counts its frames afresh, not from where it was left, unless
      // a recording of the pair has kept it counting.
      if (xray_on_ && !RecordsPairs()) xray_.reset();
      Notice(xray_on_ ? "x-ray view on (F12 again to hide it)" : "x-ray view off");
      break;
  }
}

void Session::AddSound(Capture& c, int64_t start) {
  const std::vector<int16_t>* frames = &sound_;
  std::vector<int16_t> later;
  if (c.first_frame > start) {
    int64_t skip = std::min<int64_t>(c.first_frame - start, int64_t(sound_.size() / 2));
    later.assign(sound_.begin() + skip * 2, sound_.end());
    frames = &later;
  }
  std::string error;
  if (!(c.sound ? c.sound->Write(*frames, error) : c.video->AddSound(*frames, error))) Drop(c, error);
}

void Session::HandOnSound(int64_t end_frame) {
  sound_.clear();
  int64_t start = sound_taken_;
  m_.audio().Take(end_frame, sound_);
  sound_taken_ += int64_t(sound_.size() / 2);
  for (Capture* c : captures_)
    if (c->running()) AddSound(*c, start);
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
    // The front end may say a sentence of its own as it opens (no sound device, say).
    std::cerr << SentenceStart();
    front_end_open_ = fe->Open(error);
    front_end_failed_ = !front_end_open_;
    if (front_end_failed_) {
      Notice(error);
      throw FrontEndFailed{};
    }
  }
  HandOnSound(pc::AudioOut::FrameAt(m_.clock().now() - kAudioSettle));
  int64_t picture = pictures_++;
  if (option_video_.video || key_video_.video || front_end_open_) m_.vga().RenderRgb(rgb_.data());
  // The pair, drawn once for all who show it.
  const uint32_t* pair = nullptr;
  if (xray_on_ || RecordsPairs()) {
    Xray().OnRetrace(picture);
    if (option_video_.video || key_video_.video || front_end_open_) pair = Xray().Pair(rgb_.data());
  }
  std::string error;
  for (Capture* c : {&option_video_, &key_video_})
    if (c->video && !c->video->AddFrame(c->pairs ? pair : rgb_.data(), picture - c->first_picture, error))
      Drop(*c, error);
  if (option_video_.video && picture % kProgressPictures == 0) {
    std::string line = "recording " + o_.record + ": " +
                       std::to_string(picture * m_.vga().frame_ns() / pc::kSecond) + " s of the show";
    if (env_.progress_rewrites) {
      std::cerr << SentenceStart() << "\r" << line << std::flush;
      progress_shown_ = true;
    } else if (picture % kProgressLinePictures == 0) {
      std::cerr << SentenceStart() << line << "\n";
    }
  }
  if (front_end_open_) {
    if (xray_on_ && pair && fe->ShowsWideFrames()) fe->PresentWide(pair, xray::XrayView::kPairWidth);
    else fe->Present(rgb_.data());
    fe->Poll(*this);
    if (paused_) Pause();
  }
  if (fe) fe->OnRetrace();
}

int Session::Finish(int code) {
  HandOnSound(std::max(m_.audio().written_end(), pc::AudioOut::FrameAt(m_.clock().now())));
  Stop(option_sound_);
  Stop(key_sound_);
  if (front_end_open_) env_.front_end->Close();
  bool recorded = option_video_.running();
  int before = failures_;
  Stop(option_video_);
  if (recorded && failures_ == before)
    std::cerr << (progress_shown_ ? "\r" : SentenceStart()) << "recorded " << m_.clock().now() / pc::kSecond
              << " s of the show to " << o_.record << "\n";
  Stop(key_video_);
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
  if (env.sleep_until) pc::Clock::set_sleeper(env.sleep_until);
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
  for (int n :
       {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77})
    bios_vectors.emplace_back(uint8_t(n), m.GetVector(uint8_t(n)));

  ThisEdition = &edition;
  int code = 0;
  try {
    MainProgram();
  } catch (const pc::ProcessExit& exit) {
    code = exit.code;
  } catch (const pc::MachineFault& fault) {
    std::cerr << session.SentenceStart() << env.program << ": the machine stopped: " << fault.what() << "\n";
    code = 3;
  } catch (const FrontEndFailed&) {
    end_requested = false;
    session.Finish(2);
    return 2;
  }
  end_requested = false;
  code = session.Finish(code);
  if (const auto& missing = m.dos().names_not_found(); !missing.empty())
    std::cerr << session.SentenceStart() << env.program << ": " << missing.front() << " is not in "
              << env.directory << "; name the directory of the show's files with --data DIR\n";

  // As an emulator would warn: a program that ends must leave the PC as it found it. A
  // run-time stop may leave its memory to DOS, but never the timer or the vectors.
  if (m.vga().ever_graphics()) {
    m.clock().set_mode(pc::Clock::Mode::Virtual);                   // the process has ended: no more waiting
    m.clock().AdvanceTo(m.clock().now() + 100 * pc::kMillisecond);  // a new count takes a period
    if (m.pit().divisor() != pc::Pit::kBiosDivisor)
      std::cerr << session.SentenceStart() << env.program << ": the program left the timer at divisor "
                << m.pit().divisor() << "\n";
    for (const auto& [n, address] : bios_vectors) {
      if (m.GetVector(n) == address) continue;
      char text[80];
      std::snprintf(text, sizeof text, "the program left interrupt vector %02Xh hooked", n);
      std::cerr << session.SentenceStart() << env.program << ": " << text << "\n";
    }
    if (code == 0 && m.dos().blocks_allocated())
      std::cerr << session.SentenceStart() << env.program << ": the program left "
                << m.dos().blocks_allocated() << " memory blocks allocated\n";
  }

  char last = session.ProgramLineOpen() ? ' ' : '\n';
  if (m.vga().ever_graphics() && !m.vga().graphics()) {
    std::string screen;
    // The mode set cleared the DOS screen; in a plain transcript the screen starts on a line
    // of its own after whatever the program printed before the show.
    if (!env.colour_text && last != '\n') screen += '\n';
    screen += RenderTextScreen(m, env.colour_text, env.terminal_columns, env.utf8_text);
    if (!screen.empty()) last = screen.back();
    if (env.print_end_screen) {
      env.print_end_screen(screen);
    } else {
      std::cout << screen;
      std::cout.flush();
    }
  }
  if (env.ends_on_new_line && last != '\n') std::cout << '\n' << std::flush;
  return code;
}

}  // namespace host
