// ParseOptions on arbitrary command lines (the input's words, split at zero bytes): it must
// refuse with an OptionError or hand back options a machine can be built from.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/scan_codes.h"
#include "pc/dos.h"

namespace {

bool ScriptTime(double t) { return std::isfinite(t) && t >= 0 && t <= host::kLatestScriptSeconds; }

void Check(const host::Options& o) {
  using Model = pc::SoundBlasterConfig::Model;
  const auto& sb = o.sound_blaster;
  bool fine = o.volume >= 0 && o.volume <= 100 && o.scale >= 0 && o.scale <= 16 &&
              o.free_kb <= pc::Dos::kMostFreeKb && sb.irq <= 15 && sb.dma8 <= 3 && sb.dma16 <= 7 &&
              o.ultrasound.irq <= 15 && o.ultrasound.dma <= 7 &&
              (sb.model != Model::Sb16 || (sb.dma16 >= 4 && sb.dma16 != sb.dma8)) &&
              (!o.time_of_day || (*o.time_of_day >= 0 && *o.time_of_day < 24 * 3600));
  for (const auto& key : o.keys)
    fine =
        fine && ScriptTime(key.at_seconds) && ScriptTime(key.hold_seconds) && host::ScanCodeByName(key.name);
  for (const auto& shot : o.snapshots) fine = fine && ScriptTime(shot.at_seconds) && !shot.file.empty();
  for (const auto& word : o.program_words) fine = fine && word.rfind("--", 0) != 0;
  if (!fine) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += char(data[i]);
  }
  try {
    Check(host::ParseOptions(args));
  } catch (const host::OptionError&) {
  }
  return 0;
}
