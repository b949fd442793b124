#pragma once
// The seam between the host's core and a front end (the SDL window, a web page).
//
// The core owns the machine: it builds it from the options, runs the program, schedules the
// scripted keys and snapshots, turns each displayed frame into pixels through the DAC, hands
// the sound on with the listener's volume and mute, and pauses. A front end only shows frames,
// plays sound and reports what the user pressed; it never touches the machine.
//
// All calls come from the thread that runs the program, at the start of a vertical retrace
// (70 times a second of machine time), in this order: At, PlaySound, Present, Poll, OnRetrace;
// at the end, At, PlaySound and Close.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// What the user asks of the host itself rather than of the program.
enum class Command {
  Quit,                // the window's close button: the show's Esc, then the normal end
  TogglePause,         // Pause: the clock, the sound and the music stop
  ToggleMute,          // Ctrl+F8
  Screenshot,          // Ctrl+F5: one 4:3 PNG into the capture folder
  ScreenshotAsShown,   // Alt+F5: the window's picture as it is on the screen, as a PNG
  ToggleSoundCapture,  // Ctrl+F6: a WAV of the running show
  ToggleVideoCapture,  // Ctrl+F7: a video of the running show
  ToggleXray,          // F12: the x-ray panel beside the picture
  // Moving through the show as through a video: the program never sees these.
  SeekBack,        // Left: 5 s back
  SeekForward,     // Right: 5 s on
  SeekBackFar,     // Shift+Left: 30 s back
  SeekForwardFar,  // Shift+Right: 30 s on
  Restart,         // Home: the show from power-on again
  StepForward,     // '.' while paused: one retrace on
  StepBack,        // ',' while paused: one retrace back
  Slower,          // '[': the clock at half its speed, down to 1/8
  Faster,          // ']': back towards full speed
  FastForwardOn,   // Alt+F12 pressed: 8 times the speed until it is let go
  FastForwardOff,  // Alt+F12 let go
};

// Where a front end delivers what it polled.
class Input {
 public:
  virtual ~Input() = default;
  // Scan code set 1 bytes for the keyboard controller (make codes, break codes, 0xE0 prefixes).
  virtual void Key(const std::vector<uint8_t>& scan_bytes) = 0;
  virtual void Do(Command command) = 0;
  // The digit keys: to `tenth` tenths of the show (0..9).
  virtual void JumpToTenth(int tenth) = 0;
  // A timeline's click: to this moment of machine time.
  virtual void JumpTo(int64_t machine_ns) = 0;
};

// Where the show's parts begin, as the program describes where it is ("title", "picture
// show", "starfield", "tunnel", "greetings", "end"), and where it ends.
struct Timeline {
  struct Mark {
    std::string name;
    int64_t machine_ns;
  };
  std::vector<Mark> marks;
  int64_t end_ns = 0;
};

// Where the show stands when the core calls: what a front end lines its frames up with the
// sound by, without reading the machine.
struct Moment {
  int64_t machine_ns = 0;   // the machine's clock: the moment of the frame Present gets
  int64_t sound_frame = 0;  // frames of sound handed to PlaySound before the next call
};

class FrontEnd {
 public:
  static constexpr int kWidth = 320, kHeight = 200;  // every frame handed over
  static constexpr int kSoundRate = 48000;           // frames a second of all sound handed over

  virtual ~FrontEnd() = default;
  // The program has set its first graphics mode: the front end shows itself. On false, with
  // `error` set (a whole sentence for the user), the run ends at once with exit code 2: a
  // show nobody can see is not played.
  virtual bool Open(std::string& error) = 0;
  // The frame on show, kWidth x kHeight pixels 0xRRGGBB, row by row. Called every retrace,
  // also when nothing changed: a front end may skip a frame equal to the last.
  virtual void Present(const uint32_t* rgb) = 0;
  // With the x-ray view on, the frame is the show's picture with the panel to its right,
  // `width` (640) x kHeight. A front end that cannot show a frame that wide says so here,
  // and is handed the show's picture alone through Present.
  virtual bool ShowsWideFrames() const { return false; }
  virtual void PresentWide(const uint32_t* rgb, int width) {
    (void)rgb;
    (void)width;
  }
  // Before the calls of each retrace and before the last sound.
  virtual void At(const Moment&) {}
  // The machine's sound since the last call: interleaved stereo 16-bit at kSoundRate,
  // already at the listener's volume (zeros when muted).
  virtual void PlaySound(const std::vector<int16_t>& frames) = 0;
  // Keys and commands since the last call.
  virtual void Poll(Input& input) = 0;
  // The pause state changed (the window title says so; the sound device stops or resumes).
  virtual void SetPaused(bool paused) = 0;
  // Called in a loop while paused, with Poll after each call: wait a little (tens of
  // milliseconds) for the user, keep the picture on show. The machine does not run meanwhile.
  virtual void WaitWhilePaused() = 0;
  // The show has ended: the picture and the sound go at once.
  virtual void Close() = 0;
  // Last call of every retrace: a front end that must give control back to its event loop
  // (a browser) does it here.
  virtual void OnRetrace() {}
  // Before the show is shown, the core runs it once unseen to its end, so that any moment of
  // it can be reached at once (a tenth of the show needs its length): a front end that draws
  // a timeline gets it here, before it opens.
  virtual void ShowTimeline(const Timeline&) {}
  // A capture runs or not, the sound is muted or not (a window's title says so); called when
  // either changes.
  virtual void SetStatus(bool /*recording*/, bool /*muted*/) {}
  // The picture as the front end shows it (its size, scaling and notice), 0xRRGGBB row by
  // row; false when it cannot say.
  virtual bool ShownPicture(std::vector<uint32_t>& /*rgb*/, int& /*width*/, int& /*height*/) { return false; }
};

}  // namespace host
