/*
 * Builds MOD files in memory and loads them with the player's own loader, so that tests can work
 * on known songs. At, Raw and SetSample collect the contents, and Bytes turns them into the file's
 * layout. ModuleTest writes those bytes into its scratch directory, which is also the machine's
 * current directory, and runs LoadModule on them there. The player's settings are globals shared
 * between tests, so the fixture resets them when it is built.
 */
#include "mod_builder.h"

#include <fstream>

#include "modplay/output_setup.h"
#include "pc/runtime.h"

namespace modtest {

Cell& ModBuilder::At(int pattern, int row, int channel) {
  // Patterns skipped over stay empty vectors, which Bytes writes as blank cells.
  if (int(cells_.size()) <= pattern) cells_.resize(size_t(pattern) + 1);
  auto& p = cells_[size_t(pattern)];
  p.resize(size_t(RowsPerPattern) * size_t(MaxChannels));
  if (patterns <= pattern) patterns = pattern + 1;
  return p[size_t(row * MaxChannels + channel - 1)];
}

void ModBuilder::Raw(int pattern, int row, int channel, std::array<uint8_t, 4> bytes) {
  // Called for its effect only: it raises `patterns` far enough for Bytes to reach this cell.
  At(pattern, row, channel);
  raw_.push_back({size_t((pattern * RowsPerPattern + row) * MaxChannels + channel - 1), bytes});
}

Sample& ModBuilder::SetSample(int k, uint32_t bytes, uint8_t volume) {
  Sample& s = samples[size_t(k - 1)];
  // The file counts in words, so an odd byte count loses its last byte.
  s.length_words = uint16_t(bytes / 2);
  s.volume = volume;
  return s;
}

std::vector<uint8_t> ModBuilder::Bytes() const {
  std::vector<uint8_t> out(1084, 0);
  // MOD files store their words high byte first.
  auto word = [&](size_t at, uint16_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
  };
  for (size_t i = 0; i < title.size() && i < 20; ++i) out[i] = uint8_t(title[i]);
  for (int k = 0; k < SampleSlots; ++k) {
    const Sample& s = samples[size_t(k)];
    size_t h = 20 + 30 * size_t(k);
    for (size_t i = 0; i < s.name.size() && i < 22; ++i) out[h + i] = uint8_t(s.name[i]);
    word(h + 22, s.length_words);
    out[h + 24] = s.finetune;
    out[h + 25] = s.volume;
    word(h + 26, s.loop_start_words);
    word(h + 28, s.loop_length_words);
  }
  out[950] = uint8_t(song_length >= 0 ? song_length : int(orders.size()));
  out[951] = 127;
  for (size_t i = 0; i < orders.size() && i < 128; ++i) out[952 + i] = orders[i];
  for (size_t i = 0; i < 4 && i < signature.size(); ++i) out[1080 + i] = uint8_t(signature[i]);

  for (int p = 0; p < patterns; ++p) {
    for (int r = 0; r < RowsPerPattern; ++r) {
      for (int c = 0; c < channels; ++c) {
        size_t index = size_t((p * RowsPerPattern + r) * MaxChannels + c);
        Cell cell;
        if (p < int(cells_.size()) && !cells_[size_t(p)].empty())
          cell = cells_[size_t(p)][size_t(r * MaxChannels + c)];
        // The sample number is split: its high nibble shares byte 0 with the top of the 12-bit
        // period, its low nibble shares byte 2 with the effect. Period 428 (0x1AC) with sample 1
        // gives 01 AC 10 00.
        std::array<uint8_t, 4> b = {uint8_t((cell.sample & 0xF0) | (cell.period >> 8 & 0x0F)),
                                    uint8_t(cell.period),
                                    uint8_t((cell.sample & 0x0F) << 4 | (cell.effect & 0x0F)), cell.param};
        // The search does not stop at a match, so the last raw entry for a cell wins.
        for (auto& [at, bytes] : raw_)
          if (at == index) b = bytes;
        out.insert(out.end(), b.begin(), b.end());
      }
    }
  }
  for (int k = 0; k < SampleSlots; ++k) {
    const Sample& s = samples[size_t(k)];
    // The byte count is kept to 16 bits: 32769 words write only 2 bytes.
    size_t bytes = uint16_t(s.length_words * 2);
    for (size_t i = 0; i < bytes; ++i) {
      int8_t v = i < s.data.size() ? s.data[i] : int8_t(i * 7 + size_t(k) + 1);
      out.push_back(uint8_t(v));
    }
  }
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

void ResetPlayerSettings(uint16_t rate, uint8_t stereo, uint8_t sixteen_bit) {
  OutputDevice = 0;
  MixRate = rate;
  StereoOutput = stereo;
  SixteenBitOutput = sixteen_bit;
  CrossFeed = 0;
}

namespace {
pc::MachineConfig InDirectory(const std::filesystem::path& dir, uint32_t free_kb) {
  pc::MachineConfig config;
  config.directory = dir.string();
  config.free_kb = free_kb;
  return config;
}
}  // namespace

// `dir` is declared before `machine` in the class, so its path exists when the machine's
// configuration needs it.
ModuleTest::ModuleTest(uint32_t free_kb) : machine(InDirectory(dir.path, free_kb)) { ResetPlayerSettings(); }

namespace {
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
}  // namespace

void WriteModFile(const std::filesystem::path& dir, const ModBuilder& mod) {
  WriteBytes(dir / "DFDTA.DTF", mod.Bytes());
}

void ModuleTest::WriteFile(const std::vector<uint8_t>& bytes, const std::string& name) {
  dir.Write(name, bytes);
}

int ModuleTest::Load(const ModBuilder& mod) { return LoadBytes(mod.Bytes()); }

// ExitCodeOf catches a load that ends the program, so a test can check the code of a rejected
// file.
int ModuleTest::LoadBytes(const std::vector<uint8_t>& bytes) {
  WriteFile(bytes);
  return test::ExitCodeOf([&] { LoadModule("DFDTA.DTF", module); });
}

// The table holds one far pointer per pattern and channel, and each block holds that channel's
// rows.
const PatternCell& ModuleTest::CellAt(int pattern, int row, int channel) {
  pc::FarPtr block = PatternTable(module)[pattern * module.ChannelCount + channel - 1];
  return rtl::As<PatternCell>(block)[row];
}

}  // namespace modtest
