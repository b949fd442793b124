// Our module player against libxmp and libopenmpt on the same modules, in one process: each
// renders each module once per round, the players taking turns, at 22050 Hz, 16-bit stereo,
// no interpolation. Prints the best time per frame of each and the ratios.
#include <xmp.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "modplay/mixer.h"
#include "modplay/module.h"
#include "modplay/output_setup.h"
#include "modplay/player.h"
#include "modplay/sequencer.h"
#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kRate = 22050;
constexpr int kRounds = 7;

// A sample as a MOD header gives it, in words; a loop of one word is none.
struct SampleSpec {
  uint16_t length, loop_start, loop_length;
};

// Long sampled instruments, two of them looping over thousands of bytes.
constexpr SampleSpec kLongSamples[4] = {{6000, 0, 1}, {3000, 750, 1500}, {9000, 0, 1}, {1500, 375, 750}};
// As game music has them: short waveforms that loop over 8 to 32 bytes after a short attack,
// and one drum.
constexpr SampleSpec kShortLoops[4] = {{36, 20, 16}, {12, 8, 4}, {24, 16, 8}, {3000, 0, 1}};
// Both kinds.
constexpr SampleSpec kMixedSamples[4] = {{6000, 0, 1}, {20, 8, 12}, {3000, 750, 1500}, {10, 6, 4}};

// A module of `channels` channels: eight patterns of notes on every channel, four samples,
// vibrato, slides and volume changes, as a tracker song has them. The last `silent` channels
// play their notes at volume 0, as songs hold voices they bring in later.
std::vector<uint8_t> GeneratedModule(int channels, const SampleSpec (&samples)[4], int silent = 0) {
  std::vector<uint8_t> b(1084, 0);
  for (int k = 0; k < 4; ++k) {
    size_t h = 20 + 30 * size_t(k);
    const SampleSpec& sp = samples[k];
    b[h + 22] = uint8_t(sp.length >> 8), b[h + 23] = uint8_t(sp.length);
    b[h + 25] = 64;
    b[h + 26] = uint8_t(sp.loop_start >> 8), b[h + 27] = uint8_t(sp.loop_start);
    b[h + 28] = uint8_t(sp.loop_length >> 8), b[h + 29] = uint8_t(sp.loop_length);
  }
  const int patterns = 8;
  b[950] = patterns;
  b[951] = 127;
  for (int p = 0; p < patterns; ++p) b[952 + size_t(p)] = uint8_t(p);
  std::memcpy(&b[1080], channels == 8 ? "8CHN" : channels == 6 ? "6CHN" : "M.K.", 4);
  static const uint16_t notes[] = {428, 381, 339, 320, 285, 254, 226, 214, 190, 170, 160, 143};
  for (int p = 0; p < patterns; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < channels; ++c) {
        bool note = (r + c) % 4 == 0;
        uint16_t period = note ? uint16_t(notes[(r / 4 + c * 3 + p) % 12] << (c % 3 == 2)) : 0;
        uint8_t s = note ? uint8_t(1 + (c + p) % 4) : 0;
        uint8_t effect = c % 4 == 1 ? 0x4 : c % 4 == 2 ? 0xA : r % 16 == 8 ? 0xC : 0;
        uint8_t param = effect == 0x4 ? 0x46 : effect == 0xA ? (r % 8 < 4 ? 0x02 : 0x20) : 0x30;
        if (c >= channels - silent) effect = 0xC, param = 0;
        b.push_back(uint8_t((s & 0xF0) | period >> 8));
        b.push_back(uint8_t(period));
        b.push_back(uint8_t((s & 0x0F) << 4 | effect));
        b.push_back(effect ? param : 0);
      }
    }
  }
  uint32_t noise = 12345;
  for (int k = 0; k < 4; ++k) {
    for (uint32_t i = 0; i < 2u * samples[k].length; ++i) {
      noise = noise * 1103515245 + 12345;
      int tone = int(40 * ((i * (k + 1) / 16) % 2 ? 1 : -1));
      b.push_back(uint8_t(int8_t(tone + int(noise >> 26) - 32)));
    }
  }
  return b;
}

struct Song {
  std::string label;
  std::string file;  // as our player opens it, in the scratch directory
  std::vector<uint8_t> bytes;
};

using Clock = std::chrono::steady_clock;

// Renders the whole song once; returns the frames rendered.
uint64_t RenderOurs(const Song& m) {
  OutputDevice = 1;
  MixRate = kRate;
  StereoOutput = 1;
  SixteenBitOutput = 1;
  CrossFeed = 1;
  ModuleInfo module{};
  LoadModule(m.file, module);
  PreparePlayer(module);
  uint64_t blocks = 0;
  // One pass ends where play goes back to an earlier position.
  for (uint8_t last = 0; module.OrderPos >= last && blocks < 50 * 600; ++blocks) {
    last = module.OrderPos;
    SequencerTick();
    MixAllChannels();
    SelectedConverter();
  }
  rtl::FreeMem(DmaBlock, 4u * HalfLength);
  DmaBlock = {};
  UnloadModule(module);
  return blocks * FramesPerBlock;
}

uint64_t RenderLibxmp(const Song& m) {
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, m.bytes.data(), long(m.bytes.size())) != 0) {
    xmp_free_context(ctx);
    return 0;
  }
  xmp_start_player(ctx, kRate, 0);
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  uint64_t frames = 0;
  xmp_frame_info info;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &info);
    if (info.loop_count > 0) break;
    frames += uint64_t(info.buffer_size) / 4;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return frames;
}

uint64_t RenderLibopenmpt(const Song& m) {
  openmpt::module mod(m.bytes);
  mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  std::vector<int16_t> buffer(2 * 1024);
  uint64_t frames = 0;
  while (size_t n = mod.read_interleaved_stereo(kRate, 1024, buffer.data())) frames += n;
  return frames;
}

struct Player {
  const char* name;
  std::function<uint64_t(const Song&)> render;
};

}  // namespace

int main() {
  test::ScratchDir dir("zephor-players");
  std::vector<Song> modules;
  std::string song = std::string(ZEPHOR_DATA_DIR) + "/DFDTA.DTF";
  if (std::ifstream in{song, std::ios::binary})
    modules.push_back({"the show's song",
                       "DFDTA.DTF",
                       {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
  modules.push_back({"generated, 4 channels", "GEN4.MOD", GeneratedModule(4, kLongSamples)});
  modules.push_back({"generated, 8 channels", "GEN8.MOD", GeneratedModule(8, kLongSamples)});
  modules.push_back({"short loops, 4 channels", "LOOP4.MOD", GeneratedModule(4, kShortLoops)});
  modules.push_back({"short loops, 6 channels", "LOOP6.MOD", GeneratedModule(6, kShortLoops)});
  modules.push_back({"short loops, 8 channels", "LOOP8.MOD", GeneratedModule(8, kShortLoops)});
  modules.push_back({"mixed loops, 4 channels", "MIX4.MOD", GeneratedModule(4, kMixedSamples)});
  modules.push_back({"mixed loops, 8 channels", "MIX8.MOD", GeneratedModule(8, kMixedSamples)});
  modules.push_back({"4 channels, 2 at volume 0", "HUSH4.MOD", GeneratedModule(4, kLongSamples, 2)});
  for (const Song& m : modules) dir.Write(m.file, m.bytes);

  pc::MachineConfig config;
  config.directory = dir.path.string();
  test::MachineUnderTest machine(config);

  const Player players[] = {{"ours", RenderOurs}, {"libxmp", RenderLibxmp}, {"libopenmpt", RenderLibopenmpt}};
  constexpr int kPlayers = 3;
  std::vector<std::array<double, kPlayers>> best(modules.size());
  for (auto& b : best) b.fill(1e30);
  std::vector<std::array<uint64_t, kPlayers>> frames(modules.size());
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < modules.size(); ++i) {
      // Each round starts with another player, so none always runs on a cold cache.
      for (int k = 0; k < kPlayers; ++k) {
        int p = (k + round) % kPlayers;
        auto start = Clock::now();
        uint64_t n = players[p].render(modules[i]);
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        frames[i][size_t(p)] = n;
        if (n > 0) best[i][size_t(p)] = std::min(best[i][size_t(p)], ns / double(n));
      }
    }
  }
  std::printf("Three players, %d Hz 16-bit stereo, no interpolation; best of %d rounds, ns per frame\n",
              kRate, kRounds);
  std::printf("%-24s %10s %10s %10s %12s %16s   %s\n", "module", "ours", "libxmp", "libopenmpt",
              "ours/libxmp", "ours/libopenmpt", "song seconds (each)");
  int failed = 0;
  double sum = 0, worst = 0;
  for (size_t i = 0; i < modules.size(); ++i) {
    const auto& b = best[i];
    sum += b[0] / b[1];
    worst = std::max(worst, b[0] / b[1]);
    for (int p = 0; p < kPlayers; ++p)
      if (frames[i][size_t(p)] == 0) {
        std::printf("%s rendered nothing of %s\n", players[p].name, modules[i].label.c_str());
        ++failed;
      }
    const auto& n = frames[i];
    std::printf("%-24s %10.2f %10.2f %10.2f %12.3f %16.3f   %.0f / %.0f / %.0f\n", modules[i].label.c_str(),
                b[0], b[1], b[2], b[0] / b[1], b[0] / b[2], double(n[0]) / kRate, double(n[1]) / kRate,
                double(n[2]) / kRate);
  }
  const double average = sum / double(modules.size());
  std::printf("ours/libxmp: worst %.3f (aim at most 0.15: %s), average %.3f (aim at most 0.12: %s)\n", worst,
              worst <= 0.15 ? "met" : "not met", average, average <= 0.12 ? "met" : "not met");
  return failed ? 1 : 0;
}
