#pragma once
// Small MOD files written in a test, and a machine whose current directory holds them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modplay/module.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace modtest {

struct Cell {
  uint16_t period = 0;
  uint8_t sample = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct Sample {
  std::string name;
  uint16_t length_words = 0;
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loop_start_words = 0;
  uint16_t loop_length_words = 1;
  // The bytes in the file; when empty, byte i is i * 7 + sample number.
  std::vector<int8_t> data;
};

struct ModBuilder {
  std::string title = "test song";
  std::string signature = "M.K.";
  int channels = 4;
  std::vector<uint8_t> orders = {0};
  int song_length = -1;  // -1: the size of `orders`
  int patterns = 1;      // patterns written, whatever the orders say
  std::array<Sample, SampleSlots> samples{};
  std::vector<uint8_t> trailing;  // bytes after the sample data

  // Channel c counted from 1; a raw cell written as it stands overrides the cell.
  Cell& At(int pattern, int row, int channel);
  void Raw(int pattern, int row, int channel, std::array<uint8_t, 4> bytes);
  // Sample k (from 1) of `bytes` bytes, not looping.
  Sample& SetSample(int k, uint32_t bytes, uint8_t volume = 64);

  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<std::vector<Cell>> cells_;
  std::vector<std::pair<size_t, std::array<uint8_t, 4>>> raw_;
};

// A directory of its own under the system's temporary one, removed at the end.
using TempDir = test::ScratchDir;

// Writes the module as DFDTA.DTF into `dir`.
void WriteModFile(const std::filesystem::path& dir, const ModBuilder& mod);

// Zeroes the player settings and sets the rate of the start-up request.
void ResetPlayerSettings(uint16_t rate = 22050, uint8_t stereo = 0, uint8_t sixteen_bit = 0);

// A machine in a fresh directory with a module record to load into.
class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(uint32_t free_kb = 560);

  void WriteFile(const std::vector<uint8_t>& bytes, const std::string& name = "DFDTA.DTF");
  // Writes the file and loads it; the exit code the load ended with, or -1.
  int Load(const ModBuilder& mod);
  int LoadBytes(const std::vector<uint8_t>& bytes);
  pc::Dos& dos() { return machine->dos(); }
  const SampleHeader& SampleAt(int k) { return SampleTable(module)[k - 1]; }
  const PatternCell& CellAt(int pattern, int row, int channel);

  TempDir dir;
  test::MachineUnderTest machine;
  ModuleInfo module{};
};

}  // namespace modtest
