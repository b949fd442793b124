#include "host/session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>

#include "base/edition.h"
#include "host/recording_progress.h"
#include "host/scan_codes.h"
#include "host/text_screen.h"
#include "host/xray/canvas.h"
#include "host/xray/xray_view.h"
#include "pc/machine.h"
#include "shell/startup.h"

namespace host {

namespace {

std::atomic<bool> end_requested{false};

// Unwinds the program from the retrace where its front end could not show it.
struct FrontEndFailed {};

// Unwinds the program to power-on: a seek back runs the show from the start again, unseen
// until the moment it was asked for.
struct PowerOnAgain {
  pc::Nanoseconds at;
};
// The moment of a run that is never shown: it runs to the show's end to find where that is.
constexpr pc::Nanoseconds kSurvey = INT64_MAX;
// A seek that takes longer than this says so on the picture until it lands.
constexpr auto kSeekingShownAfter = std::chrono::milliseconds(150);
// The sound fades in over this after a seek, so the jump makes no click.
constexpr int kFadeFrames = pc::AudioOut::kRate / 100;
// How far before the moment a seek lands on the x-ray view reads along: the last second it
// tells, and a frame.
constexpr pc::Nanoseconds kXrayHistory = 1100 * pc::kMillisecond;
constexpr double kFastForward = 8;
constexpr int kSlowest = 8;
constexpr pc::Nanoseconds kSeekStep = 5 * pc::kSecond, kFarSeekStep = 30 * pc::kSecond;

constexpr double kTypematicDelay = 0.5, kTypematicPeriod = 1.0 / 30;
constexpr double kTapLength = 0.1;
// Sound is handed on once every device has surely delivered it (the Sound Blaster hands a
// block in when it has played it).
constexpr pc::Nanoseconds kAudioSettle = 60 * pc::kMillisecond;
constexpr int kPixels = FrontEnd::kWidth * FrontEnd::kHeight;
constexpr int64_t kNoticeRetraces = 140;  // two seconds of the VGA's 70 Hz
static_assert(FrontEnd::kSoundRate == pc::AudioOut::kRate, "front ends get the machine's sound as it is");

pc::Nanoseconds At(double seconds) { return pc::Nanoseconds(std::llround(seconds * 1e9)); }

// A moment as a player shows it: "1:42", or to the millisecond "1:42.371".
std::string ClockText(pc::Nanoseconds t, bool exact) {
  int64_t ms = std::max<pc::Nanoseconds>(t, 0) / pc::kMillisecond;
  char text[40];
  if (exact)
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", (long long)(ms / 60000),
                  (long long)(ms / 1000 % 60), (long long)(ms % 1000));
  else std::snprintf(text, sizeof text, "%lld:%02lld", (long long)(ms / 60000), (long long)(ms / 1000 % 60));
  return text;
}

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
      : o_(options),
        env_(env),
        m_(m),
        rgb_(kPixels),
        real_clock_(m.clock().mode() == pc::Clock::Mode::Real),
        shots_taken_(options.snapshots.size()),
        xray_on_(options.xray) {
    for (const auto& key : options.keys)
      if (key.name == "esc") show_seconds_ = std::min(show_seconds_, key.at_seconds);
  }

  bool OpenOptionCaptures();
  // A run from power-on (the machine is new), shown from `from` on.
  void Begin(pc::Nanoseconds from);
  bool surveying() const { return skipping_ && target_ == kSurvey; }
  // The run that looked for the show's end has reached it: where the user asked to go.
  pc::Nanoseconds Surveyed();
  void NoteWhereTheShowIs();
  void OnRetrace();
  int Finish(int code);

  void Key(const std::vector<uint8_t>& bytes) override { SendBytes(bytes); }
  void Do(Command command) override;
  void JumpToTenth(int tenth) override { pending_tenth_ = tenth; }
  void JumpTo(int64_t machine_ns) override {
    pending_seek_ = std::max<int64_t>(machine_ns, 0);
    if (show_end_ >= 0) pending_seek_ = std::min(*pending_seek_, show_end_);
  }
  // Before the show is first shown: the run that finds the show's end, and then the moment.
  void SurveyFirst(pc::Nanoseconds then) { resume_at_ = then; }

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
  void ScheduleScript(pc::Nanoseconds from);
  void ScheduleKey(const KeyPress& key, const ScanCode& code);
  void ScheduleRepeat(pc::Nanoseconds at, pc::Nanoseconds until, const ScanCode& code);
  // `fade_out`: the sound heard ends here, as a seek cuts it.
  void HandOnSound(int64_t end_frame, bool fade_out = false);
  void Hear(bool fade_out);
  // Moving through the show.
  void SeekBy(pc::Nanoseconds delta);
  void ActOnRequests();
  void SeekTo(pc::Nanoseconds t);
  void Skip(pc::Nanoseconds until);
  void SkipRetrace();
  void Land();
  void ShowSeeking();
  void ApplySpeed();
  void FadeOutForSpeed();
  void Fail(const std::string& message) {
    std::cerr << (progress_shown_ ? "\n" : SentenceStart()) << env_.program << ": " << message << "\n";
    progress_shown_ = false;
    ++failures_;
    ShowInWindow(message);
  }
  void Notice(const std::string& message) {
    std::cerr << SentenceStart() << env_.program << ": " << message << "\n";
    ShowInWindow(message);
  }
  // A menu launch shows no standard error: the window shows each notice for a while too.
  void ShowInWindow(const std::string& message) {
    if (!front_end_open_ || !env_.notices_on_picture) return;
    notice_ = message;
    notice_until_ = pictures_ + kNoticeRetraces;
  }
  // The frame as the window shows it: with the notice over the picture, never in a capture.
  const uint32_t* WithNotice(const uint32_t* frame, int width);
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
  // At the program's first graphics mode.
  void OpenFrontEnd();
  void ShowProgress(int64_t picture);
  // The front end's title: whether a capture runs, whether the sound is muted.
  void TellStatus() {
    bool recording =
        std::any_of(captures_.begin(), captures_.end(), [](const Capture* c) { return c->running(); });
    if (front_end_open_ && (recording != told_recording_ || muted_ != told_muted_))
      env_.front_end->SetStatus(recording, muted_);
    told_recording_ = recording;
    told_muted_ = muted_;
  }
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
  bool told_recording_ = false, told_muted_ = false;
  std::string notice_;           // the last notice, shown in the window
  int64_t notice_until_ = 0;     // the retrace it goes at
  std::vector<uint32_t> shown_;  // the frame with the notice over it
  std::chrono::steady_clock::time_point recording_began_ = std::chrono::steady_clock::now(), last_progress_{};
  double show_seconds_ = kShowSeconds;  // what the progress counts towards: a scripted Esc ends it sooner
  size_t line_ended_at_ = std::string::npos;  // the length of the program's text we ended a line after
  int failures_ = 0;
  // The captures --wav and --record asked for, and those the keys start and stop.
  Capture option_sound_{Capture::Kind::Sound}, key_sound_{Capture::Kind::Sound};
  Capture option_video_{Capture::Kind::Video}, key_video_{Capture::Kind::Video};
  const std::array<Capture*, 4> captures_ = {&option_sound_, &key_sound_, &option_video_, &key_video_};
  // Moving through the show: the run goes unseen (virtual clock, nothing presented or heard)
  // until `target_`, then lands there.
  bool real_clock_;
  bool skipping_ = false;
  pc::Nanoseconds target_ = 0;
  std::chrono::steady_clock::time_point seek_began_;
  bool seeking_shown_ = false;
  std::vector<uint32_t> seen_last_;  // what the front end showed when the seek began
  int seen_width_ = FrontEnd::kWidth;
  bool tell_landing_ = false, pause_on_landing_ = false, landed_once_ = false;
  // Paused where a seek landed: the next seek counts from the moment asked for, not the
  // retrace it landed on, so seeks add up exactly.
  bool still_at_landing_ = false;
  pc::Nanoseconds position_ = 0;
  std::optional<pc::Nanoseconds> pending_seek_;
  int pending_tenth_ = -1;
  pc::Nanoseconds show_end_ = -1;  // known once a run has reached it
  pc::Nanoseconds resume_at_ = 0;  // where a run that found the end goes then
  Timeline timeline_;
  pc::Nanoseconds this_retrace_ = 0, previous_retrace_ = 0;
  bool step_ = false, stepped_ = false, told_paused_ = false;
  int slowdown_ = 1;  // the clock at 1/slowdown_ of real time
  bool fast_forward_ = false;
  int fade_in_ = 0;  // frames of the heard sound still to fade in
  std::vector<bool> shots_taken_;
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
  // With a start, the WAV begins at that moment of the sound; a video's sound begins with
  // its first picture, where the run lands.
  option_sound_.first_frame = pc::AudioOut::FrameAt(At(o_.start_seconds));
  if (o_.start_seconds > 0) option_video_.first_frame = INT64_MAX;
  recording_began_ = std::chrono::steady_clock::now();
  return true;
}

void Session::Begin(pc::Nanoseconds from) {
  xray_.reset();
  pictures_ = 0;
  sound_taken_ = 0;
  this_retrace_ = previous_retrace_ = 0;
  ScheduleScript(from);
  ApplySpeed();
  // A seek lands even on the first retrace, to be told and to keep a pause.
  if (from > 0 || tell_landing_) Skip(from);
  else skipping_ = false;
}

pc::Nanoseconds Session::Surveyed() {
  show_end_ = m_.clock().now();
  timeline_.end_ns = show_end_;
  if (env_.front_end) env_.front_end->ShowTimeline(timeline_);
  return resume_at_;
}

// The parts of the show, where the program first says it is in each.
void Session::NoteWhereTheShowIs() {
  const char* name = nullptr;
  if (Place.Scene == ScenePictureShow) name = Place.Phase >= 3 ? "picture show" : "title";
  else if (Place.Scene == SceneStarfield) name = "starfield";
  else if (Place.Scene == SceneTunnel) name = "tunnel";
  else if (Place.Scene == SceneGreetings) name = Place.Phase >= 2 ? "end" : "greetings";
  if (name && (timeline_.marks.empty() || timeline_.marks.back().name != name))
    timeline_.marks.push_back({name, m_.clock().now()});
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

// Every run from power-on gets the same keys, as the show must be the same; a snapshot is
// taken once, at or after the moment the run is shown from.
void Session::ScheduleScript(pc::Nanoseconds from) {
  for (const auto& key : o_.keys) ScheduleKey(key, *ScanCodeByName(key.name));
  for (size_t i = 0; i < o_.snapshots.size(); ++i) {
    const Snapshot& shot = o_.snapshots[i];
    if (shots_taken_[i] || At(shot.at_seconds) < from) continue;
    m_.clock().ScheduleAt(At(shot.at_seconds), [this, i, file = shot.file] {
      shots_taken_[i] = true;
      WritePicture(file, false);
    });
  }
}

void Session::WritePicture(const std::string& path, bool four_by_three) {
  m_.vga().RenderRgb(rgb_.data());
  std::string error;
  if (!env_.captures) {
    Fail("cannot write " + path + ": this host writes no files");
  } else if (xray_on_ && four_by_three) {
    // The key's screenshot holds both pictures with the view on, as a recording does.
    Xray().Look(pictures_);
    if (!env_.captures->WriteFrame(path, Xray().Pair(rgb_.data()), xray::XrayView::kPairWidth,
                                   FrontEnd::kHeight, error, true))
      Fail(error);
    else Notice("screenshot " + path);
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
    case Command::ScreenshotAsShown: {
      // The window's own picture, as the screen has it: its size, its scaling, its notice.
      std::string error;
      std::vector<uint32_t> shown;
      int w = 0, h = 0;
      std::string path = env_.captures ? env_.captures->NewCaptureName("png", error) : "";
      if (path.empty()) Fail(error.empty() ? "this host writes no files" : error);
      else if (!env_.front_end->ShownPicture(shown, w, h))
        Fail("cannot write " + path + ": the window cannot say what it shows");
      else if (!env_.captures->WriteShown(path, shown.data(), w, h, error)) Fail(error);
      else Notice("screenshot as shown " + path);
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
    case Command::SeekBack:
      SeekBy(-kSeekStep);
      break;
    case Command::SeekForward:
      SeekBy(kSeekStep);
      break;
    case Command::SeekBackFar:
      SeekBy(-kFarSeekStep);
      break;
    case Command::SeekForwardFar:
      SeekBy(kFarSeekStep);
      break;
    case Command::Restart:
      pending_seek_ = 0;
      break;
    case Command::StepForward:
      if (paused_) step_ = true;
      break;
    case Command::StepBack:
      if (paused_) pending_seek_ = previous_retrace_;
      break;
    case Command::Slower:
    case Command::Faster:
      if (command == Command::Slower) FadeOutForSpeed();
      slowdown_ = command == Command::Slower ? std::min(slowdown_ * 2, kSlowest) : std::max(slowdown_ / 2, 1);
      ApplySpeed();
      Notice(slowdown_ == 1
                 ? "clock at full speed"
                 : "clock at 1/" + std::to_string(slowdown_) + " speed, sound muted (] for faster)");
      break;
    case Command::FastForwardOn:
    case Command::FastForwardOff:
      if (fast_forward_ == (command == Command::FastForwardOn)) break;
      if (command == Command::FastForwardOn) FadeOutForSpeed();
      fast_forward_ = command == Command::FastForwardOn;
      ApplySpeed();
      Notice(fast_forward_ ? "fast forward, sound muted" : "fast forward ended");
      break;
  }
}

// The sound heard at full speed ends with a fade as the clock leaves it.
void Session::FadeOutForSpeed() {
  if (!fast_forward_ && slowdown_ == 1) HandOnSound(pc::AudioOut::FrameAt(m_.clock().now()), true);
}

void Session::ApplySpeed() {
  m_.clock().set_speed(fast_forward_ ? kFastForward : 1.0 / slowdown_);
  // Back at full speed the sound comes back with a fade, not a click.
  if (!fast_forward_ && slowdown_ == 1) fade_in_ = kFadeFrames;
}

// From the moment on show; paused where a seek landed, from the moment that seek asked for.
void Session::SeekBy(pc::Nanoseconds delta) {
  pc::Nanoseconds from = pending_seek_ ? *pending_seek_ : still_at_landing_ ? position_ : m_.clock().now();
  pending_seek_ = std::max<pc::Nanoseconds>(from + delta, 0);
  if (show_end_ >= 0) pending_seek_ = std::min(*pending_seek_, show_end_);
}

// Seeks asked for while the front end polled: a seek back unwinds the program from here.
void Session::ActOnRequests() {
  // The show's length is known before it is shown (see RunSession).
  if (pending_tenth_ >= 0 && show_end_ >= 0) pending_seek_ = show_end_ * pending_tenth_ / 10;
  pending_tenth_ = -1;
  if (!pending_seek_) return;
  pc::Nanoseconds t = *pending_seek_;
  pending_seek_.reset();
  SeekTo(t);
}

void Session::SeekTo(pc::Nanoseconds t) {
  // The sound heard so far ends with a short fade rather than a click.
  HandOnSound(pc::AudioOut::FrameAt(m_.clock().now()), true);
  // A capture holds the show as it ran: it ends at the seek.
  for (Capture* c : captures_) {
    if (!c->running()) continue;
    std::string path = c->path;
    Stop(*c);
    Notice((c->kind == Capture::Kind::Sound ? "sound capture " : "video capture ") + path +
           " ended at the seek");
  }
  if (front_end_open_) {
    const uint32_t* shown = rgb_.data();
    seen_width_ = FrontEnd::kWidth;
    if (xray_on_ && env_.front_end->ShowsWideFrames()) {
      shown = Xray().Pair(rgb_.data());
      seen_width_ = xray::XrayView::kPairWidth;
    }
    seen_last_.assign(shown, shown + size_t(seen_width_) * FrontEnd::kHeight);
  }
  pause_on_landing_ = paused_;
  tell_landing_ = true;
  if (t > m_.clock().now()) Skip(t);
  else throw PowerOnAgain{t};
}

void Session::Skip(pc::Nanoseconds until) {
  target_ = until;
  skipping_ = true;
  seek_began_ = std::chrono::steady_clock::now();
  seeking_shown_ = false;
  m_.clock().set_mode(pc::Clock::Mode::Virtual);
}

// A retrace of the unseen run: counted and read as in a whole run, nothing shown or heard.
void Session::SkipRetrace() {
  int64_t picture = pictures_++;
  previous_retrace_ = this_retrace_;
  this_retrace_ = m_.clock().now();
  HandOnSound(pc::AudioOut::FrameAt(m_.clock().now() - kAudioSettle));
  if ((xray_on_ || RecordsPairs()) && target_ != kSurvey && this_retrace_ + kXrayHistory >= target_)
    Xray().OnRetrace(picture);
  if (target_ == kSurvey) NoteWhereTheShowIs();
  if (front_end_open_ && !seeking_shown_ &&
      std::chrono::steady_clock::now() - seek_began_ > kSeekingShownAfter)
    ShowSeeking();
}

void Session::ShowSeeking() {
  seeking_shown_ = true;
  if (seen_last_.empty()) seen_last_.assign(kPixels, 0);
  xray::Canvas canvas(seen_last_.data(), seen_width_, FrontEnd::kHeight);
  const std::string text = "seeking";
  int w = xray::Canvas::TextWidth(text) + 8, h = xray::Canvas::kLineHeight + 6;
  int x = (FrontEnd::kWidth - w) / 2, y = (FrontEnd::kHeight - h) / 2;
  canvas.Fill(x, y, w, h, 0x000000);
  canvas.Text(x + 4, y + 4, text, 0xFFFFFF);
  if (seen_width_ != FrontEnd::kWidth) env_.front_end->PresentWide(seen_last_.data(), seen_width_);
  else env_.front_end->Present(seen_last_.data());
}

void Session::Land() {
  skipping_ = false;
  m_.clock().set_mode(real_clock_ ? pc::Clock::Mode::Real : pc::Clock::Mode::Virtual);
  if (!landed_once_ && option_video_.video) {
    option_video_.first_picture = pictures_;
    option_video_.first_frame = pc::AudioOut::FrameAt(m_.clock().now());
  }
  landed_once_ = true;
  position_ = target_;
  still_at_landing_ = true;
  if (pause_on_landing_) paused_ = true;
  pause_on_landing_ = false;
  if (tell_landing_) Notice("at " + ClockText(paused_ ? m_.clock().now() : target_, paused_));
  tell_landing_ = false;
  fade_in_ = kFadeFrames;
}

void Session::AddSound(Capture& c, int64_t start) {
  const std::vector<int16_t>* frames = &sound_;
  std::vector<int16_t> later;
  if (c.first_frame >= start + int64_t(sound_.size() / 2)) return;
  if (c.first_frame > start) {
    int64_t skip = std::min<int64_t>(c.first_frame - start, int64_t(sound_.size() / 2));
    later.assign(sound_.begin() + skip * 2, sound_.end());
    frames = &later;
  }
  std::string error;
  if (!(c.sound ? c.sound->Write(*frames, error) : c.video->AddSound(*frames, error))) Drop(c, error);
}

void Session::HandOnSound(int64_t end_frame, bool fade_out) {
  sound_.clear();
  int64_t start = sound_taken_;
  m_.audio().Take(end_frame, sound_);
  sound_taken_ += int64_t(sound_.size() / 2);
  for (Capture* c : captures_)
    if (c->running()) AddSound(*c, start);
  if (skipping_) return;  // nothing of an unseen run is heard
  if (front_end_open_) env_.front_end->At({m_.clock().now(), start});
  // Slowed, fast or stepped, the machine's sound is no sound to listen to: none is played.
  if (front_end_open_ && !sound_.empty() && !paused_ && !fast_forward_ && slowdown_ == 1) Hear(fade_out);
}

void Session::Hear(bool fade_out) {
  // The listener's level: what is heard, never what is captured.
  if (muted_ || o_.volume == 0) {
    heard_.assign(sound_.size(), 0);
  } else if (o_.volume == 100) {
    heard_ = sound_;
  } else {
    heard_.resize(sound_.size());
    for (size_t i = 0; i < sound_.size(); ++i) heard_[i] = int16_t(sound_[i] * o_.volume / 100);
  }
  const size_t frames = heard_.size() / 2;
  for (size_t f = 0; f < frames && (fade_in_ > 0 || fade_out); ++f) {
    double gain = fade_out ? double(frames - f) / double(frames + 1) : 1.0;
    if (fade_in_ > 0) gain *= double(kFadeFrames - fade_in_--) / kFadeFrames;
    heard_[2 * f] = int16_t(heard_[2 * f] * gain);
    heard_[2 * f + 1] = int16_t(heard_[2 * f + 1] * gain);
  }
  env_.front_end->PlaySound(heard_);
}

// On a terminal one line that rewrites itself a few times a second; elsewhere a line for every
// 30 s of the show, which a log keeps.
void Session::ShowProgress(int64_t picture) {
  const double done = double(picture * m_.vga().frame_ns()) / pc::kSecond;
  if (env_.progress_rewrites) {
    auto now = std::chrono::steady_clock::now();
    if (picture % 7 != 0 || now - last_progress_ < std::chrono::milliseconds(250)) return;
    last_progress_ = now;
    double wall = std::chrono::duration<double>(now - recording_began_).count();
    std::cerr << SentenceStart() << "\r" << RecordingProgress(o_.record, done, show_seconds_, wall)
              << "\x1b[K" << std::flush;
    progress_shown_ = true;
  } else if (picture % int64_t(std::llround(30.0 * pc::kSecond / double(m_.vga().frame_ns()))) == 0) {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - recording_began_).count();
    std::cerr << SentenceStart() << RecordingProgress(o_.record, done, show_seconds_, wall) << "\n";
  }
}

const uint32_t* Session::WithNotice(const uint32_t* frame, int width) {
  if (pictures_ >= notice_until_) return frame;
  shown_.assign(frame, frame + size_t(width) * FrontEnd::kHeight);
  // One line at the foot of the show's picture, on a dark band, cut at its width.
  xray::Canvas canvas(shown_.data(), width, FrontEnd::kHeight);
  constexpr int kBand = xray::Canvas::kLineHeight + 3;
  canvas.Fill(0, FrontEnd::kHeight - kBand, FrontEnd::kWidth, kBand, 0x000000);
  std::string text = notice_.substr(0, size_t(FrontEnd::kWidth / xray::Canvas::kCharWidth - 1));
  canvas.Text(2, FrontEnd::kHeight - kBand + 2, text, 0xFFFFFF);
  return shown_.data();
}

void Session::Pause() {
  FrontEnd& fe = *env_.front_end;
  if (!told_paused_) {
    Notice("paused at " + ClockText(m_.clock().now(), true) + " (Pause again to go on)");
    // The picture on show gets the notice while the machine stands still.
    if (env_.notices_on_picture && (!xray_on_ || !fe.ShowsWideFrames()))
      fe.Present(WithNotice(rgb_.data(), FrontEnd::kWidth));
    fe.SetPaused(true);
    told_paused_ = true;
  }
  for (;;) {
    // A seek back unwinds from here; one forward runs on unseen and lands paused.
    ActOnRequests();
    if (skipping_) return;
    if (step_) {
      // One retrace on, still paused; the time spent here never happened to the machine.
      step_ = false;
      stepped_ = true;
      m_.clock().set_mode(m_.clock().mode());
      return;
    }
    if (!paused_ || ending_ || end_requested) break;
    fe.WaitWhilePaused();
    fe.Poll(*this);
  }
  paused_ = false;
  told_paused_ = false;
  fe.SetPaused(false);
  Notice("running");
  // The machine's clock takes up from here: the time spent paused never happened to it.
  m_.clock().set_mode(m_.clock().mode());
}

void Session::OpenFrontEnd() {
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
}

void Session::OnRetrace() {
  if (end_requested.exchange(false)) ending_ = true;
  // Until the program has ended: an Esc before it listens would otherwise be lost.
  if (ending_) TapEsc();
  bool landing = false;
  if (skipping_) {
    if (m_.clock().now() < target_) {
      // A front end opens with the run it shows, not with the one that finds the show's end.
      if (target_ != kSurvey) OpenFrontEnd();
      SkipRetrace();
      return;
    }
    Land();
    landing = true;
  }
  if (!landing) still_at_landing_ = false;
  previous_retrace_ = this_retrace_;
  this_retrace_ = m_.clock().now();
  if (stepped_) Notice("at " + ClockText(this_retrace_, true));
  stepped_ = false;
  FrontEnd* fe = env_.front_end;
  OpenFrontEnd();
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
  if (option_video_.video) ShowProgress(picture);
  TellStatus();
  if (front_end_open_) {
    if (xray_on_ && pair && fe->ShowsWideFrames())
      fe->PresentWide(WithNotice(pair, xray::XrayView::kPairWidth), xray::XrayView::kPairWidth);
    else fe->Present(WithNotice(rgb_.data(), FrontEnd::kWidth));
    fe->Poll(*this);
    ActOnRequests();
    if (paused_ && !skipping_) Pause();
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
    std::cerr << (progress_shown_ ? "\r\x1b[K" : SentenceStart()) << "recorded "
              << (m_.clock().now() - At(o_.start_seconds)) / pc::kSecond << " s of the show to " << o_.record
              << "\n";
  Stop(key_video_);
  progress_shown_ = false;
  for (size_t i = 0; i < o_.snapshots.size(); ++i) {
    const Snapshot& shot = o_.snapshots[i];
    if (!shots_taken_[i] && At(shot.at_seconds) > m_.clock().now())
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
  bool real = (env.front_end && !env.front_end_on_virtual_clock) || options.realtime;
  config.clock = real ? pc::Clock::Mode::Real : pc::Clock::Mode::Virtual;
  config.free_kb = options.free_kb;
  config.start_time_of_day = options.time_of_day ? *options.time_of_day : env.host_time_of_day;
  config.params = options.program_words;
  config.sound_blaster = options.sound_blaster;
  config.ultrasound = options.ultrasound;
  config.directory = env.directory;
  // The program's own console text goes where the end screen goes (standard error when the
  // sound is on standard output).
  if (env.screen) config.console = [out = env.screen](std::string_view text) { *out << text << std::flush; };
  if (env.sleep_until) pc::Clock::set_sleeper(env.sleep_until);
  auto machine = std::make_unique<pc::Machine>(config);
  pc::Machine& m = *machine;
  pc::MachineScope scope(m);

  Session session(options, env, m);
  if (!session.OpenOptionCaptures()) return 2;
  ThisEdition = &edition;

  std::vector<std::pair<uint8_t, pc::FarPtr>> bios_vectors;
  int code = 0;
  pc::Nanoseconds from = At(options.start_seconds);
  // Before a front end shows the show, one unseen run to its end finds its length and its
  // parts: any moment of it can then be reached at once, a tenth of it too.
  if (env.front_end) {
    session.SurveyFirst(from);
    from = kSurvey;
  }
  // What the program prints, it prints once: in the first run that is shown.
  const auto console = config.console;
  bool shown_before = false;
  for (bool first = true;; first = false) {
    if (shown_before || from == kSurvey) config.console = [](std::string_view) {};
    else config.console = console;
    shown_before = shown_before || from != kSurvey;
    if (!first || from == kSurvey) {
      // Power off and on: a new machine in the same place, so everything that holds it
      // holds the new one.
      m.~Machine();
      new (&m) pc::Machine(config);
      pc::SetTheMachine(&m);
    }
    ForgetProgramState();
    m.set_retrace_listener([&session] { session.OnRetrace(); });
    session.Begin(from);

    // The hardware interrupt vectors as the BIOS set them, to see that the program gives
    // them back.
    bios_vectors.clear();
    for (int n :
         {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77})
      bios_vectors.emplace_back(uint8_t(n), m.GetVector(uint8_t(n)));

    try {
      MainProgram();
    } catch (const pc::ProcessExit& exit) {
      code = exit.code;
    } catch (const pc::MachineFault& fault) {
      if (!session.surveying()) {
        std::cerr << session.SentenceStart() << env.program << ": the machine stopped: " << fault.what()
                  << "\n";
        code = 3;
      }
    } catch (const FrontEndFailed&) {
      end_requested = false;
      session.Finish(2);
      return 2;
    } catch (const PowerOnAgain& again) {
      from = again.at;
      continue;
    }
    if (session.surveying()) {
      from = session.Surveyed();
      continue;
    }
    break;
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
  std::ostream& out = env.screen ? *env.screen : std::cout;
  bool wrote = false;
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
      out << screen;
      out.flush();
      wrote = !screen.empty();
    }
  }
  if (env.ends_on_new_line && last != '\n') {
    out << '\n' << std::flush;
    wrote = true;
  }
  if (wrote && &out == &std::cout && (env.stdout_closed || !out || std::fflush(stdout) != 0)) {
    int why = errno;
    std::cerr << env.program << ": the end screen was not shown: standard output "
              << (env.stdout_closed ? "is closed" : std::string("failed: ") + std::strerror(why)) << "\n";
    if (code == 0) code = 2;
  }
  return code;
}

}  // namespace host
