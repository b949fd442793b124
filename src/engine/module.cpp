// EngineLoadModule and EngineFreeModule: the module read through the open file, decoded, its
// samples taken into the card.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/engine.h"
#include "engine/engine_state.h"

namespace {

void FillHeader(const openmpt::module& m, EngineModuleHeader& h) {
  std::memset(&h, 0, sizeof h);
  std::string title = m.get_metadata("title");
  std::memcpy(h.name, title.data(), std::min(title.size(), sizeof h.name - 1));
  std::string format = m.get_metadata("type");
  std::memcpy(h.format, format.data(), std::min(format.size(), sizeof h.format - 1));
  h.order_count = uint16_t(m.get_num_orders());
  h.pattern_count = uint16_t(m.get_num_patterns());
  h.sample_count = uint16_t(m.get_num_samples());
  h.instrument_count = uint16_t(m.get_num_instruments());
  int channels = std::clamp(m.get_num_channels(), 0, 32);
  h.channel_count = uint8_t(channels);
  h.initial_speed = uint8_t(m.get_current_speed());
  h.initial_tempo = uint8_t(m.get_current_tempo());
  for (int c = 0; c < 32; ++c) h.channel_settings[c] = c < channels ? 0 : kChannelUnused;
}

// Reads the open file from `offset` to its end, counted in bytes, into a block of conventional
// memory, as the engine stages a module on its way to the card; 0 or a load result.
uint16_t ReadModule(rtl::File& f, uint32_t offset, uint32_t& size, pc::FarPtr& block) {
  int32_t file_size = rtl::FileSize(f, rtl::Io::Unchecked);
  if (rtl::IoResult() != 0 || file_size < 0) return kModuleCorrupt;
  if (uint32_t(file_size) <= offset) return kModuleBadId;
  size = uint32_t(file_size) - offset;

  if (rtl::MaxAvail() < size) return kModuleNoMemory;
  block = rtl::GetMem(size);
  uint32_t got = 0;
  rtl::Seek(f, int32_t(offset), rtl::Io::Unchecked);
  rtl::BlockRead(f, rtl::Bytes(block), size, &got, rtl::Io::Unchecked);
  if (rtl::IoResult() != 0 || got != size) {
    rtl::FreeMem(block, size);
    return kModuleCorrupt;
  }
  return kModuleOk;
}

// A module can decode and still sound no note from start to end: cut off before its sample
// data, or with samples of nothing but silence. It is played through once, quietly and
// coarsely, on a copy of its own, until the first sound.
bool SoundsAnything(const std::byte* bytes, size_t size) {
  constexpr int kProbeRate = 8000;
  constexpr size_t kProbeFrames = 1024;
  std::ostringstream decoder_log;
  openmpt::module probe(bytes, size, decoder_log);
  probe.set_repeat_count(0);
  float frames[kProbeFrames];
  while (size_t got = probe.read(kProbeRate, kProbeFrames, frames))
    if (std::any_of(frames, frames + got, [](float v) { return v != 0.0f; })) return true;
  return false;
}

}  // namespace

uint16_t EngineLoadModule(rtl::File& file, uint32_t offset, uint16_t& load_flags,
                          EngineModuleHeader& header) {
  engine::State& s = engine::Current();
  if (!s.driver_loaded) return kModuleNoDriver;
  EngineFreeModule();

  // The engine reads bytes, whatever record size the program opened the file with.
  uint32_t record_size = file.record_size;
  file.record_size = 1;
  uint32_t size = 0;
  pc::FarPtr block;
  uint16_t code = ReadModule(file, offset, size, block);
  file.record_size = record_size;
  if (code != kModuleOk) return code;

  const auto* bytes = reinterpret_cast<const std::byte*>(rtl::Bytes(block));
  if (openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, bytes, size, size) ==
      openmpt::probe_file_header_result_failure) {
    rtl::FreeMem(block, size);
    return kModuleBadId;
  }
  try {
    // The decoder's warnings are no concern of the program's.
    s.module = std::make_unique<openmpt::module>(bytes, size, s.decoder_log);
    // A module with nothing to play is as good as broken.
    if (s.module->get_num_orders() == 0 || s.module->get_duration_seconds() <= 0 ||
        !SoundsAnything(bytes, size))
      s.module.reset();
    // The UltraSound's voices interpolate linearly between sample points in hardware.
    if (s.module) s.module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  } catch (const std::exception&) {
    s.module.reset();
  }
  // Once uploaded, the samples live in card memory and the staging block is given back.
  rtl::FreeMem(block, size);
  if (!s.module) return kModuleCorrupt;

  s.module->set_repeat_count(-1);
  FillHeader(*s.module, header);
  load_flags = kLoadedIntoCard;
  return kModuleOk;
}

void EngineFreeModule() {
  engine::State& s = engine::Current();
  s.music_playing = false;
  s.ahead.Stop();
  s.module.reset();
}
