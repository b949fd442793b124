#include "host/session.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>

#include "host/options.h"
#include "host/png_writer.h"
#include "host/scan_codes.h"
#include "host/text_screen.h"
#include "host/video_recorder.h"
#include "host/wav_writer.h"
#include "host/window.h"
#include "pc/machine.h"
#include "shell/edition.h"
#include "shell/startup.h"

namespace host {

namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> interrupts{0};
// Ctrl-C presses Esc; a program that does not listen is ended by a second one.
void OnSigint(int) {
  interrupted = true;
  if (++interrupts >= 2) _exit(130);
}

constexpr double kTypematicDelay = 0.5, kTypematicPeriod = 1.0 / 30;
constexpr double kTapLength = 0.1;
// Sound is handed on once every device has surely delivered it (the Sound Blaster hands a
// block in when it has played it).
constexpr pc::Nanoseconds kAudioSettle = 60 * pc::kMillisecond;

int32_t HostTimeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

pc::Nanoseconds At(double seconds) { return pc::Nanoseconds(seconds * 1e9); }

void SendBytes(pc::Machine& m, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) m.keyboard().Send(b);
}

// Esc pressed and let go, as the user's Ctrl-C or the window's close asks for the end.
void TapEsc(pc::Machine& m) {
  SendBytes(m, {pc::Keyboard::kEsc, pc::Keyboard::kEsc | pc::Keyboard::kBreakBit});
}

void ScheduleKey(pc::Machine& m, const KeyPress& key, const ScanCode& code) {
  pc::Clock& clock = m.clock();
  clock.ScheduleAt(At(key.at_seconds), [&m, code] { SendBytes(m, code.Make()); });
  double hold = key.hold_seconds > 0 ? key.hold_seconds : kTapLength;
  for (double t = kTypematicDelay; key.hold_seconds > 0 && t < hold; t += kTypematicPeriod)
    clock.ScheduleAt(At(key.at_seconds + t), [&m, code] { SendBytes(m, code.Make()); });
  clock.ScheduleAt(At(key.at_seconds + hold), [&m, code] { SendBytes(m, code.Break()); });
}

}  // namespace

int Run(const std::vector<std::string>& args, const std::string& program, const Edition& edition) {
  Options options;
  try {
    options = ParseOptions(args);
    for (const auto& k : options.keys)
      if (!ScanCodeByName(k.name)) throw OptionError("--key: unknown key name '" + k.name + "'");
  } catch (const OptionError& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << OptionsHelp(program);
    return 0;
  }

  pc::MachineConfig config;
  config.clock = options.headless && !options.realtime ? pc::Clock::Mode::Virtual : pc::Clock::Mode::Real;
  config.free_kb = options.free_kb;
  config.start_time_of_day = options.time_of_day ? *options.time_of_day : HostTimeOfDay();
  config.params = options.program_words;
  config.sound_blaster = options.sound_blaster;
  config.ultrasound = options.ultrasound;
  auto machine = std::make_unique<pc::Machine>(config);
  pc::Machine& m = *machine;
  pc::MachineScope scope(m);

  WavWriter wav;
  if (!options.wav.empty() && !wav.Open(options.wav, pc::AudioOut::kRate)) {
    std::cerr << program << ": cannot write " << options.wav << "\n";
    return 2;
  }
  VideoRecorder recorder;
  if (!options.record.empty()) {
    std::string error;
    if (!recorder.Open(options.record, m.vga().frame_ns(), pc::AudioOut::kRate, error)) {
      std::cerr << program << ": " << error << "\n";
      return 2;
    }
  }
  int64_t frames_shown = 0;
  std::unique_ptr<Window> window;
  bool window_failed = false;
  std::vector<int16_t> sound;
  std::vector<uint32_t> rgb(size_t(pc::Vga::kWidth) * pc::Vga::kHeight);
  bool quit_pressed = false;

  auto hand_on_sound = [&](int64_t end_frame) {
    sound.clear();
    m.audio().Take(end_frame, sound);
    wav.Write(sound);
    if (recorder.is_open()) recorder.AddAudio(sound);
    if (window) window->QueueAudio(sound);
  };

  m.set_retrace_listener([&] {
    if (interrupted.exchange(false)) TapEsc(m);
    if (!options.headless && !window && !window_failed && m.vga().graphics()) {
      window = std::make_unique<Window>();
      std::string error;
      if (!window->Open(options.scale, options.fullscreen, &error)) {
        std::cerr << program << ": no window (" << error << "); running on without a display\n";
        window.reset();
        window_failed = true;
      } else if (!window->OpenAudio(pc::AudioOut::kRate)) {
        std::cerr << program << ": no sound device; running on silently\n";
      } else {
        // A little silence ahead of the machine keeps the device from running dry.
        window->QueueAudio(std::vector<int16_t>(size_t(pc::AudioOut::kRate / 20) * 2, 0));
      }
    }
    hand_on_sound(pc::AudioOut::FrameAt(m.clock().now() - kAudioSettle));
    int64_t frame = frames_shown++;
    if (recorder.is_open() || window) m.vga().RenderRgb(rgb.data());
    if (recorder.is_open()) {
      recorder.AddFrame(rgb.data(), frame);
      if (frame % 350 == 0)
        std::cerr << "\rrecording " << options.record << ": " << frame * m.vga().frame_ns() / pc::kSecond
                  << " s of the show" << std::flush;
    }
    if (window) {
      window->Present(rgb.data());
      bool quit = false;
      window->PollEvents([&](const std::vector<uint8_t>& bytes) { SendBytes(m, bytes); }, quit);
      if (quit && !quit_pressed) {
        quit_pressed = true;
        TapEsc(m);
      }
    }
  });

  for (const auto& key : options.keys) ScheduleKey(m, key, *ScanCodeByName(key.name));
  int snapshot_errors = 0;
  for (const auto& shot : options.snapshots) {
    m.clock().ScheduleAt(At(shot.at_seconds), [&m, &rgb, &snapshot_errors, shot, program] {
      m.vga().RenderRgb(rgb.data());
      std::string error;
      if (!WritePng(shot.file, rgb.data(), pc::Vga::kWidth, pc::Vga::kHeight, error)) {
        std::cerr << program << ": " << error << "\n";
        ++snapshot_errors;
      }
    });
  }

  // The hardware interrupt vectors as the BIOS set them, to see that the program gives
  // them back.
  std::vector<std::pair<uint8_t, pc::FarPtr>> bios_vectors;
  for (int n : {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77})
    bios_vectors.emplace_back(uint8_t(n), m.GetVector(uint8_t(n)));

  std::signal(SIGINT, OnSigint);
  ThisEdition = &edition;
  int code = 0;
  try {
    MainProgram();
  } catch (const pc::ProcessExit& exit) {
    code = exit.code;
  } catch (const pc::MachineFault& fault) {
    std::cerr << program << ": the machine stopped: " << fault.what() << "\n";
    code = 3;
  }
  std::signal(SIGINT, SIG_DFL);
  hand_on_sound(std::max(m.audio().written_end(), pc::AudioOut::FrameAt(m.clock().now())));
  wav.Close();
  if (window) window->Hide();
  if (recorder.is_open()) {
    std::string error;
    if (!recorder.Close(error)) {
      std::cerr << "\n" << program << ": " << error << "\n";
      if (!code) code = 2;
    } else {
      std::cerr << "\rrecorded " << m.clock().now() / pc::kSecond << " s of the show to "
                << options.record << "\n";
    }
  }
  // As an emulator would warn: a program that ends must leave the PC as it found it. A
  // run-time stop may leave its memory to DOS, but never the timer or the vectors.
  if (m.vga().ever_graphics()) {
    m.clock().set_mode(pc::Clock::Mode::Virtual);  // the process has ended: no more waiting
    m.clock().AdvanceTo(m.clock().now() + 100 * pc::kMillisecond);  // a new count takes a period
    if (m.pit().divisor() != 65536)
      std::cerr << program << ": the program left the timer at divisor " << m.pit().divisor() << "\n";
    for (const auto& [n, address] : bios_vectors) {
      if (m.GetVector(n) == address) continue;
      char text[80];
      std::snprintf(text, sizeof text, "the program left interrupt vector %02Xh hooked", n);
      std::cerr << program << ": " << text << "\n";
    }
    if (code == 0 && m.dos().blocks_allocated())
      std::cerr << program << ": the program left " << m.dos().blocks_allocated()
                << " memory blocks allocated\n";
  }

  if (m.vga().ever_graphics() && !m.vga().graphics()) {
    bool terminal = isatty(STDOUT_FILENO);
    // The mode set cleared the DOS screen; in a plain transcript the screen starts on a line
    // of its own after whatever the program printed before the show.
    const std::string& printed = m.dos().console_log();
    if (!terminal && !printed.empty() && printed.back() != '\n') std::cout << '\n';
    std::cout << RenderTextScreen(m, terminal);
    std::cout.flush();
  }
  window.reset();
  return code != 0 ? code : (snapshot_errors ? 2 : 0);
}

}  // namespace host
