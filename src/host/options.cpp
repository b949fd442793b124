#include "host/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace host {

namespace {

double Seconds(const std::string& text, const std::string& option) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end || v < 0) throw OptionError(option + ": '" + text + "' is not a time in seconds");
  return v;
}

long Number(const std::string& text, const std::string& option, long lo, long hi, int base = 10) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, base);
  if (text.empty() || *end || v < lo || v > hi)
    throw OptionError(option + ": '" + text + "' is not a number in " + std::to_string(lo) + ".." +
                      std::to_string(hi));
  return v;
}

uint16_t Hex(const std::string& text, const std::string& option) {
  return uint16_t(Number(text, option, 0, 0xFFFF, 16));
}

// "T:VALUE", split at the first colon.
std::pair<double, std::string> Timed(const std::string& text, const std::string& option) {
  auto colon = text.find(':');
  if (colon == std::string::npos || colon + 1 >= text.size())
    throw OptionError(option + ": expected T:VALUE, got '" + text + "'");
  return {Seconds(text.substr(0, colon), option), text.substr(colon + 1)};
}

int32_t TimeOfDay(const std::string& text) {
  int h, m, s;
  char extra;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &extra) != 3 || h < 0 || h > 23 || m < 0 ||
      m > 59 || s < 0 || s > 59)
    throw OptionError("--time: expected HH:MM:SS, got '" + text + "'");
  return h * 3600 + m * 60 + s;
}

void SetModel(pc::SoundBlasterConfig& sb, const std::string& text) {
  using M = pc::SoundBlasterConfig::Model;
  static const std::map<std::string, M> models = {{"none", M::None}, {"sb1", M::Sb1},
                                                   {"sb2", M::Sb2},   {"sbpro1", M::SbPro1},
                                                   {"sbpro2", M::SbPro2}, {"sb16", M::Sb16}};
  auto it = models.find(text);
  if (it == models.end())
    throw OptionError("--sbtype: '" + text + "' is not one of none, sb1, sb2, sbpro1, sbpro2, sb16");
  sb.model = it->second;
}

void SetDsp(pc::SoundBlasterConfig& sb, const std::string& text) {
  int major, minor;
  char extra;
  if (std::sscanf(text.c_str(), "%d.%d%c", &major, &minor, &extra) != 2 || major < 1 || major > 9 ||
      minor < 0 || minor > 99 || text.find('.') + 3 != text.size())
    throw OptionError("--dsp: expected a version X.YY such as 2.00, got '" + text + "'");
  sb.dsp_major = uint8_t(major);
  sb.dsp_minor = uint8_t(minor);
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  static const std::vector<std::string> with_value = {
      "--scale", "--free-kb", "--time",  "--snapshot", "--key",     "--wav",    "--record",
      "--sbtype", "--sbbase", "--irq",   "--dma",      "--hdma",    "--dsp",    "--gus",
      "--gusbase", "--gusirq", "--gusdma"};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("--", 0) != 0) {
      o.program_words.push_back(word);
      continue;
    }
    std::string name = word, value;
    bool has_value = false;
    if (auto eq = word.find('='); eq != std::string::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      has_value = true;
    }
    bool wants = std::find(with_value.begin(), with_value.end(), name) != with_value.end();
    if (wants && !has_value) {
      if (i + 1 >= args.size()) throw OptionError(name + " needs a value");
      value = args[++i];
    } else if (!wants && has_value) {
      throw OptionError(name + " takes no value");
    }
    if (name == "--help") o.help = true;
    else if (name == "--headless") o.headless = true;
    else if (name == "--realtime") o.realtime = true;
    else if (name == "--fullscreen") o.fullscreen = true;
    else if (name == "--scale") o.scale = int(Number(value, name, 1, 16));
    else if (name == "--free-kb") o.free_kb = uint32_t(Number(value, name, 0, 640));
    else if (name == "--time") o.time_of_day = TimeOfDay(value);
    else if (name == "--snapshot") {
      auto [t, file] = Timed(value, name);
      o.snapshots.push_back({t, file});
    } else if (name == "--key") {
      auto [t, rest] = Timed(value, name);
      KeyPress k{t, rest, 0};
      if (auto colon = rest.find(':'); colon != std::string::npos) {
        k.name = rest.substr(0, colon);
        k.hold_seconds = Seconds(rest.substr(colon + 1), name);
      }
      o.keys.push_back(k);
    } else if (name == "--wav") o.wav = value;
    else if (name == "--record") o.record = value;
    else if (name == "--sbtype") SetModel(o.sound_blaster, value);
    else if (name == "--sbbase") o.sound_blaster.base = Hex(value, name);
    else if (name == "--irq") o.sound_blaster.irq = uint8_t(Number(value, name, 0, 15));
    else if (name == "--dma") o.sound_blaster.dma8 = uint8_t(Number(value, name, 0, 3));
    else if (name == "--hdma") o.sound_blaster.dma16 = uint8_t(Number(value, name, 0, 7));
    else if (name == "--dsp") SetDsp(o.sound_blaster, value);
    else if (name == "--gus") {
      if (value != "on" && value != "none") throw OptionError("--gus: expected on or none, got '" + value + "'");
      o.ultrasound.present = value == "on";
    } else if (name == "--gusbase") o.ultrasound.base = Hex(value, name);
    else if (name == "--gusirq") o.ultrasound.irq = uint8_t(Number(value, name, 0, 15));
    else if (name == "--gusdma") o.ultrasound.dma = uint8_t(Number(value, name, 0, 7));
    else throw OptionError("unknown option " + name + " (see --help)");
  }
  return o;
}

std::string OptionsHelp(const std::string& program) {
  return "Usage: " + program + R"( [HOST OPTIONS] [PROGRAM PARAMETERS]

Words that begin with -- are options of the virtual PC; every other word is passed to the
program as its DOS command line (try -? for the program's own help, -card1 for music).

Display and time:
  --headless            no window and no sound device; the virtual clock runs as fast as it can
  --realtime            keep to real time even when headless
  --scale N             window scale factor (default 3)
  --fullscreen          start in fullscreen (toggle with Alt+Enter or F11)
  --time HH:MM:SS       time of day the machine starts at (default: the host's)
  --free-kb N           free conventional memory at start, in KiB (default 560)

Scripting and capture (any mode):
  --key T:NAME[:HOLD]   press key NAME at machine time T seconds (esc, enter, space, a..z,
                        0..9, f1..f12, up, down, left, right, tab, backspace); hold it HOLD
                        seconds with typematic repeat
  --snapshot T:FILE     write the displayed frame at machine time T as a PNG (repeatable)
  --wav FILE            write the machine's sound output to a WAV file
  --record FILE         write the show with its sound to a video (MP4: H.264 + AAC)

Sound Blaster (defaults as PC emulators have them):
  --sbtype TYPE         none, sb1, sb2, sbpro1, sbpro2 or sb16 (default sb16)
  --sbbase HEX          base port (default 220)
  --irq N               interrupt line (default 7)
  --dma N               8-bit DMA channel (default 1)
  --hdma N              16-bit DMA channel (default 5)
  --dsp X.YY            give the card this DSP version instead of its model's

Gravis UltraSound:
  --gus on|none         the card is present or not (default on)
  --gusbase HEX         base port (default 240)
  --gusirq N            interrupt line (default 5)
  --gusdma N            DMA channel (default 3)

  --help                this text
)";
}

}  // namespace host
