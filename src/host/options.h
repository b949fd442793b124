#pragma once
// The host's own command-line options: every word that begins with "--", as a PC emulator
// takes its settings. The other words are the DOS program's command line.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/card_config.h"

namespace host {

// Scripted times are machine time, and a run goes on far less than this.
constexpr double kLatestScriptSeconds = 3600;

struct KeyPress {
  double at_seconds;
  std::string name;     // a name ScanCodeByName knows
  double hold_seconds;  // 0 = a tap
};

struct Snapshot {
  double at_seconds;
  std::string file;
};

enum class Aspect { FourByThree, Square };

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool realtime = false;
  bool fullscreen = false;
  bool xray = false;  // the x-ray panel beside the picture from the start
  int scale = 0;      // window lines per source line; 0 = the largest that fits the desktop
  Aspect aspect = Aspect::FourByThree;
  int volume = 100;  // what the listener hears, 0..100 %; captures keep the machine's level
  std::string data;  // the DOS current directory; empty = found by the host
  uint32_t free_kb = 560;
  std::optional<int32_t> time_of_day;  // seconds after midnight
  std::vector<Snapshot> snapshots;
  std::vector<KeyPress> keys;
  std::string wav;
  std::string record;
  pc::SoundBlasterConfig sound_blaster;
  pc::UltraSoundConfig ultrasound;
  std::vector<std::string> program_words;
};

struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws OptionError with a message fit for the user.
Options ParseOptions(const std::vector<std::string>& args);
// A host that writes no files (a wasm build under Node) leaves the capture options out.
std::string OptionsHelp(const std::string& program, bool writes_files = true);
std::string VersionText(const std::string& program);

}  // namespace host
