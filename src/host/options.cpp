/*
 * Turns the command line into an Options value and writes the help and version texts. ParseOptions
 * walks the words once: those that start with "--" are matched to a value where they need one and
 * stored through small checking converters, and the rest are kept in order for the DOS program.
 * Any bad word throws OptionError, so a caller gets complete options or none. Checks that involve
 * two settings wait until the walk is over, since options may come in any order. The help is one
 * template whose markers are filled in or emptied at the end.
 */
#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "host/scan_codes.h"
#include "pc/dos.h"

#ifndef ZEPHOR_VERSION
#define ZEPHOR_VERSION "unknown"
#endif

namespace host {

namespace {

// Digits with at most one decimal point: no signs, exponents, "inf" or "nan", which strtod
// would take.
bool PlainDecimal(const std::string& text) {
  // A lone point has no digit for strtod to read, so it is refused here; "5." and ".5" both pass.
  if (text.empty() || text == ".") return false;
  bool point = false;
  for (char c : text) {
    // A second point fails the first test and falls to the digit test, which refuses it: "1.2.3"
    // stops at its second point.
    if (c == '.' && !point) point = true;
    else if (c < '0' || c > '9') return false;
  }
  return true;
}

double Seconds(const std::string& text, const std::string& option) {
  if (!PlainDecimal(text)) throw OptionError(option + ": '" + text + "' is not a time in seconds");
  double v = std::strtod(text.c_str(), nullptr);
  // Digits enough to overflow a double come back from strtod as infinity and are refused too. The
  // limit itself is allowed: 3600 passes, 3600.5 does not.
  if (!std::isfinite(v) || v > kLatestScriptSeconds)
    throw OptionError(option + ": " + text + " s is past the " + std::to_string(int(kLatestScriptSeconds)) +
                      " s a run can script");
  return v;
}

// Reads a whole number in lo..hi, both ends included. Callers cast the result to narrower types
// such as uint8_t, so the bounds they pass must fit those types.
long Number(const std::string& text, const std::string& option, long lo, long hi, int base = 10) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, base);
  // strtol stops at the first character it can't use, so "12x" leaves `end` on the x and is
  // refused. It would skip a leading space or plus, hence the tests on text[0]. A value too big
  // for a long is clamped to the type's limit, which lies outside the ranges used here.
  if (text.empty() || *end || text[0] == '+' || text[0] == ' ' || v < lo || v > hi)
    throw OptionError(option + ": '" + text + "' is not a number in " + std::to_string(lo) + ".." +
                      std::to_string(hi));
  return v;
}

uint16_t Hex(const std::string& text, const std::string& option) {
  // Base 16 lets strtol take a "0x" prefix or a sign, so only bare digits go on: "220" gives
  // 0x220, "0x220" is refused. Empty text gets past this test and is caught by Number.
  if (text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw OptionError(option + ": '" + text + "' is not a hexadecimal port");
  return uint16_t(Number(text, option, 0, 0xFFFF, 16));
}

// "T:VALUE", split at the first colon.
std::pair<double, std::string> Timed(const std::string& text, const std::string& option) {
  auto colon = text.find(':');
  // The value may hold colons of its own: "12.5:esc:2" gives 12.5 and "esc:2". Nothing after the
  // colon is an error here; nothing before it is one in Seconds.
  if (colon == std::string::npos || colon + 1 >= text.size())
    throw OptionError(option + ": expected T:VALUE, got '" + text + "'");
  return {Seconds(text.substr(0, colon), option), text.substr(colon + 1)};
}

int32_t TimeOfDay(const std::string& text) {
  int h, m, s;
  char extra;
  // sscanf's %d would take signs and spaces, so the characters are checked first.
  bool digits = text.find_first_not_of("0123456789:") == std::string::npos;
  // `extra` is there to catch trailing text: "01:02:03:" fills four fields instead of three and is
  // refused. "01:02:03" gives 3600 + 120 + 3 = 3723.
  if (!digits || std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &extra) != 3 || h < 0 || h > 23 ||
      m < 0 || m > 59 || s < 0 || s > 59)
    throw OptionError("--time: expected HH:MM:SS, got '" + text + "'");
  return h * 3600 + m * 60 + s;
}

void SetModel(pc::SoundBlasterConfig& sb, const std::string& text) {
  using M = pc::SoundBlasterConfig::Model;
  // "off" is the emulators' spelling of none.
  static const std::map<std::string, M> models = {
      {"none", M::None},     {"off", M::None},      {"sb1", M::Sb1},  {"sb2", M::Sb2},
      {"sbpro1", M::SbPro1}, {"sbpro2", M::SbPro2}, {"sb16", M::Sb16}};
  // The match is exact, case included. Only the model is set, so --dsp may come before or after
  // --sbtype.
  auto it = models.find(text);
  if (it == models.end())
    throw OptionError("--sbtype: '" + text + "' is not one of none, sb1, sb2, sbpro1, sbpro2, sb16");
  sb.model = it->second;
}

void SetDsp(pc::SoundBlasterConfig& sb, const std::string& text) {
  int major, minor;
  char extra;
  // The point must stand third from the end, so the minor part has two characters: in "2.00" it is
  // at 1, and 1 + 3 is the length 4. "2.5" is refused, as it would be stored as minor 5 and not
  // 50.
  if (std::sscanf(text.c_str(), "%d.%d%c", &major, &minor, &extra) != 2 || major < 1 || major > 9 ||
      minor < 0 || minor > 99 || text.find('.') + 3 != text.size() || !std::isdigit((unsigned char)text[0]))
    throw OptionError("--dsp: expected a version X.YY such as 2.00, got '" + text + "'");
  sb.dsp_major = uint8_t(major);
  sb.dsp_minor = uint8_t(minor);
}

// The options that take a value, and what the value is.
const std::map<std::string, std::string>& ValueKinds() {
  // Being in this table is what makes an option take a value, and the text completes the message
  // "NAME needs ...". A new option with a value needs an entry here and a branch in ParseOptions;
  // without the entry, its value in a separate word would go to the DOS program.
  static const std::map<std::string, std::string> kinds = {
      {"--scale", "a number"},     {"--aspect", "4:3 or 1:1"},   {"--volume", "a number"},
      {"--data", "a directory"},   {"--free-kb", "a number"},    {"--time", "a time HH:MM:SS"},
      {"--snapshot", "T:FILE"},    {"--key", "T:NAME[:HOLD]"},   {"--wav", "a file name"},
      {"--record", "a file name"}, {"--sbtype", "a card model"}, {"--sbbase", "a port"},
      {"--irq", "a number"},       {"--dma", "a number"},        {"--hdma", "a number"},
      {"--dsp", "a version"},      {"--gus", "on or off"},       {"--gusbase", "a port"},
      {"--gusirq", "a number"},    {"--gusdma", "a number"}};
  return kinds;
}

// What no real machine can have is refused here rather than played as a silent show.
void CheckMachine(const Options& o) {
  const auto& sb = o.sound_blaster;
  // The channel rules concern the Sound Blaster 16 alone; with another model a clashing --hdma is
  // let through.
  if (sb.model == pc::SoundBlasterConfig::Model::Sb16) {
    // --dma stops at 3, so a channel equal to it would also fail the next test. Asking this first
    // gives the message that names the clash.
    if (sb.dma16 == sb.dma8)
      throw OptionError("--hdma: the 16-bit DMA channel must differ from the 8-bit one (--dma " +
                        std::to_string(sb.dma8) + ")");
    if (sb.dma16 < 4)
      throw OptionError(
          "--hdma: a Sound Blaster 16 takes its 16-bit DMA on the second controller (4..7), not " +
          std::to_string(sb.dma16));
  }
}

}  // namespace

// A repeated option overwrites its earlier value, except --snapshot and --key, which add to their
// lists.
Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  const auto& kinds = ValueKinds();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // rfind from position 0 is a prefix test. Words with a single dash, such as "-?", belong to
    // the program.
    if (word.rfind("--", 0) != 0) {
      o.program_words.push_back(word);
      continue;
    }
    std::string name = word, value;
    bool has_value = false;
    // The split is at the first '=', so a value may hold more of them: "--wav=a=b.wav" names the
    // file "a=b.wav".
    if (auto eq = word.find('='); eq != std::string::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      has_value = true;
    }
    auto kind = kinds.find(name);
    bool wants = kind != kinds.end();
    if (wants && !has_value) {
      if (i + 1 >= args.size()) throw OptionError(name + " needs " + kind->second);
      // Taking the next word moves `i` past it, so the loop doesn't read it again as a program
      // word.
      value = args[++i];
      // A following option means the value was forgotten: "--wav --headless" is an error, not a
      // file called "--headless". A value that does begin with "--" can still be given after '='.
      if (value.rfind("--", 0) == 0) throw OptionError(name + " needs " + kind->second + ", got " + value);
    } else if (!wants && has_value) {
      throw OptionError(name + " takes no value");
    }
    // Catches both "--wav=" and an empty argument, so the branches below get a value with at least
    // one character.
    if (wants && value.empty()) throw OptionError(name + " needs " + kind->second + ", got nothing");
    if (name == "--help") o.help = true;
    else if (name == "--version") o.version = true;
    else if (name == "--headless") o.headless = true;
    else if (name == "--realtime") o.realtime = true;
    else if (name == "--fullscreen") o.fullscreen = true;
    else if (name == "--xray") o.xray = true;
    else if (name == "--scale") o.scale = int(Number(value, name, 1, 16));
    else if (name == "--aspect") {
      if (value != "4:3" && value != "1:1")
        throw OptionError("--aspect: expected 4:3 or 1:1, got '" + value + "'");
      o.aspect = value == "4:3" ? Aspect::FourByThree : Aspect::Square;
    } else if (name == "--volume") o.volume = int(Number(value, name, 0, 100));
    else if (name == "--data") o.data = value;
    else if (name == "--free-kb") o.free_kb = uint32_t(Number(value, name, 0, pc::Dos::kMostFreeKb));
    else if (name == "--time") o.time_of_day = TimeOfDay(value);
    else if (name == "--snapshot") {
      auto [t, file] = Timed(value, name);
      o.snapshots.push_back({t, file});
    } else if (name == "--key") {
      auto [t, rest] = Timed(value, name);
      // A hold of 0 stands for a tap and is kept when no second colon follows. "2:enter:1.5"
      // presses enter at 2 s for 1.5 s; "2:enter:" fails in Seconds on the empty time.
      KeyPress k{t, rest, 0};
      if (auto colon = rest.find(':'); colon != std::string::npos) {
        k.name = rest.substr(0, colon);
        k.hold_seconds = Seconds(rest.substr(colon + 1), name);
      }
      // Session dereferences the result of this same look-up without a test when it schedules the
      // keys, so an unknown name must not get past here.
      if (!ScanCodeByName(k.name)) throw OptionError("--key: unknown key name '" + k.name + "'");
      o.keys.push_back(k);
    } else if (name == "--wav") o.wav = value;
    else if (name == "--record") {
      // Refused here, before the show: the recorder would only find out after loading FFmpeg.
      auto dot = value.rfind('.');
      std::string ext = dot == std::string::npos ? "" : value.substr(dot + 1);
      // Only this copy is lowered: "Show.MP4" is accepted and the file keeps its spelling. The
      // unsigned char matters because tolower is undefined for negative values.
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      if (ext != "mp4" && ext != "mkv" && ext != "webm")
        throw OptionError("--record: " + value + " is not a video file name: use .mp4, .mkv or .webm");
      o.record = value;
    } else if (name == "--sbtype") SetModel(o.sound_blaster, value);
    else if (name == "--sbbase") o.sound_blaster.base = Hex(value, name);
    else if (name == "--irq") o.sound_blaster.irq = uint8_t(Number(value, name, 0, 15));
    else if (name == "--dma") o.sound_blaster.dma8 = uint8_t(Number(value, name, 0, 3));
    else if (name == "--hdma") o.sound_blaster.dma16 = uint8_t(Number(value, name, 0, 7));
    else if (name == "--dsp") SetDsp(o.sound_blaster, value);
    else if (name == "--gus") {
      // "none" is taken as well and, like "off", leaves the card out.
      if (value != "on" && value != "none" && value != "off")
        throw OptionError("--gus: expected on or off, got '" + value + "'");
      o.ultrasound.present = value == "on";
    } else if (name == "--gusbase") o.ultrasound.base = Hex(value, name);
    else if (name == "--gusirq") o.ultrasound.irq = uint8_t(Number(value, name, 0, 15));
    else if (name == "--gusdma") o.ultrasound.dma = uint8_t(Number(value, name, 0, 7));
    else throw OptionError("unknown option " + name + " (see --help)");
  }
  // Runs after the loop because --sbtype, --dma and --hdma depend on each other and the defaults
  // count too.
  CheckMachine(o);
  return o;
}

namespace {

// The help's one `placeholder` becomes `text`.
void FillIn(std::string& help, std::string_view placeholder, std::string_view text) {
  // The placeholder must be in the text: otherwise find gives npos and replace throws
  // std::out_of_range. Only the first occurrence is changed.
  help.replace(help.find(placeholder), placeholder.size(), text);
}

}  // namespace

// The version is joined to its neighbours as adjacent literals, so ZEPHOR_VERSION must be defined
// as a quoted string.
std::string VersionText(const std::string& program) { return program + " " ZEPHOR_VERSION "\n"; }

std::string OptionsHelp(const std::string& program, bool writes_files) {
  // Ends with its own newline, as it takes the place of a marker together with that marker's
  // newline.
  const char* captures =
      R"(  --snapshot T:FILE     write the displayed frame (320 x 200) at machine time T as a PNG
  --wav FILE            write the machine's sound output to a WAV file
  --record FILE         write the show with its sound to a video: .mp4 (H.264 + AAC),
                        .mkv (lossless: FFV1 + FLAC) or .webm (VP9 + Opus)
)";
  // Raw text: spaces and line breaks are printed as they stand here, and the @ markers must match
  // the FillIn calls below.
  std::string help = "Usage: " + program + R"( [HOST OPTIONS] [PROGRAM PARAMETERS]

Words that begin with -- are options of the virtual PC; every other word is passed to the
program as its DOS command line (try -? for the program's own help, -card1 for music).

Display and time:
  --headless            no window and no sound device; the virtual clock runs as fast as it can
  --realtime            keep to real time even when headless
  --scale N             window lines per picture line (default: the largest that fits)
  --aspect 4:3|1:1      the picture as a monitor showed it, or square pixels (default 4:3)
  --fullscreen          start in fullscreen (toggle with Alt+Enter or F11)
  --volume N            listening level 0..100 (default 100; captures are not affected)
  --xray                start with the x-ray view on: the machine's palette, song, sound
                        card, timer and interrupts, and the program's scene, drawn beside
                        the picture (F12 in the window)@XRAY_CAPTURES@
  --data DIR            where the show's files are (default: the current directory when
                        they are there, else the build's or the installed ones)
  --time HH:MM:SS       time of day the machine starts at (default: the host's)
  --free-kb N           free conventional memory at start, in KiB (default 560, at most 576)

Scripting and capture (any mode):
  --key T:NAME[:HOLD]   press key NAME at machine time T seconds (esc, enter, space, a..z,
                        0..9, f1..f12, up, down, left, right, tab, backspace); hold it HOLD
                        seconds with typematic repeat
@CAPTURES@

Keys in the window:
  Alt+Enter, F11        fullscreen on and off
  Pause                 pause and go on
  Ctrl+F5               screenshot (4:3) into capture/
  Ctrl+F6, Ctrl+F7      start and stop a WAV or video capture into capture/
  Ctrl+F8               mute and unmute
  F12                   the x-ray view on and off

Sound Blaster (defaults as PC emulators have them):
  --sbtype TYPE         off, sb1, sb2, sbpro1, sbpro2 or sb16 (default sb16)
  --sbbase HEX          base port (default 220)
  --irq N               interrupt line (default 7)
  --dma N               8-bit DMA channel (default 1)
  --hdma N              16-bit DMA channel, 4..7 (default 5)
  --dsp X.YY            give the card this DSP version instead of its model's

Gravis UltraSound:
  --gus on|off          the card is present or not (default on)
  --gusbase HEX         base port (default 240)
  --gusirq N            interrupt line (default 5)
  --gusdma N            DMA channel (default 3)

  --help                this text
  --version             the program's version
)";
  // The newline belongs to the placeholder, so leaving the captures out removes the whole line and
  // not just its text.
  FillIn(help, "@CAPTURES@\n", writes_files ? captures : "");
  const char* xray_captures = R"(; snapshots then hold both
                        pictures (640 x 200), and recordings a video twice as wide)";
  // This marker ends a line of running text, so its newline stays outside the placeholder.
  FillIn(help, "@XRAY_CAPTURES@", writes_files ? xray_captures : "");
  if (!writes_files) FillIn(help, "Scripting and capture", "Scripting");
  return help;
}

}  // namespace host
