// The engine on a machine: its driver file, the module read through the open file, and the
// music rendered into the machine's sound out on machine time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/driver_file.h"
#include "engine/engine.h"
#include "engine/tiny_mod.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace {

using test::MachineUnderTest;

std::string DriverBytes() {
  MseDriver::Bytes b = MseDriver{}.Encode();
  return std::string(b.begin(), b.end());
}

pc::MachineConfig In(const test::ScratchDir& dir) {
  pc::MachineConfig c;
  c.directory = dir.path.string();
  return c;
}

// Asks with 0xFFFF and 0xFF so that base, IRQ and DMA come from the machine's card. The values
// found are dropped, since these tests judge only the result code.
uint16_t LoadDriver() {
  uint16_t base = 0xFFFF;
  uint8_t irq = 0xFF, dma = 0xFF;
  return EngineLoadDriver("GUS.MSE", 0, 45, 4096, base, irq, dma);
}

struct DriverFile {
  const char* what;
  bool present;
  // A plain function pointer, so the case lambdas can't capture anything. It may be null only
  // where present is false, because the loop calls it just for files it writes.
  std::string (*bytes)();
  uint16_t result;
};

TEST(EngineLoadDriver, JudgesTheDriverFile) {
  const DriverFile cases[] = {
      {"missing", false, nullptr, kDriverReadFailure},
      {"empty", true, [] { return std::string(); }, kDriverReadFailure},
      {"cut short", true, [] { return DriverBytes().substr(0, 30); }, kDriverReadFailure},
      {"checksum off", true,
       [] {
         std::string b = DriverBytes();
         // One flipped bit here leaves the length and identification intact, so only the checksum
         // can reject the file. The later cases alter bytes 0, 19 and 20 and expect kDriverBadId
         // instead.
         b[34] ^= 1;
         return b;
       },
       kDriverReadFailure},
      {"other identification", true,
       [] {
         std::string b = DriverBytes();
         b[0] = 'X';
         return b;
       },
       kDriverBadId},
      {"other version", true,
       [] {
         std::string b = DriverBytes();
         b[19] = 2;
         return b;
       },
       kDriverBadId},
      {"other card", true,
       [] {
         std::string b = DriverBytes();
         b[20] = 7;
         return b;
       },
       kDriverBadId},
      {"not a driver", true, [] { return std::string(100, 'A'); }, kDriverBadId},
      {"good, with more after it", true, [] { return DriverBytes() + "tail"; }, kDriverOk},
  };
  for (const DriverFile& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory and machine for each case, so a driver loaded by one can't affect the next.
    // The machine is declared last and therefore goes before the directory it reads from.
    test::ScratchDir dir;
    if (c.present) dir.Put("GUS.MSE", c.bytes());
    MachineUnderTest m(In(dir));
    EXPECT_EQ(LoadDriver(), c.result);
    EXPECT_EQ(m->dos().in_out_res, 0) << "an I/O failure left pending";
    EXPECT_EQ(m->dos().open_files(), 0);
  }
}

TEST(EngineLoadDriver, TooLittleMemoryForTheDriver) {
  test::ScratchDir dir;
  dir.Put("GUS.MSE", DriverBytes());
  MachineUnderTest m(In(dir));
  // Leaves the largest free block about 16 bytes short of what the resident driver needs, so the
  // file itself is good and only the allocation can fail.
  rtl::GetMem(rtl::MaxAvail() - MseDriver{}.resident_bytes + 16);
  EXPECT_EQ(LoadDriver(), kDriverNoMemory);
}

// A machine with the driver loaded and a module file to load.
struct Loaded : MachineUnderTest {
  // Prepared runs while the base is being initialised, so both files exist before the machine is
  // built. It has to be static because no member of this object exists yet.
  Loaded(const std::string& module, const test::ScratchDir& dir)
      : MachineUnderTest(In(Prepared(dir, module))), dir_(dir) {}
  static const test::ScratchDir& Prepared(const test::ScratchDir& dir, const std::string& module) {
    dir.Put("GUS.MSE", DriverBytes());
    dir.Put("AGSDTT.GSS", module);
    return dir;
  }
  // Loads the driver first, since a module can't be loaded without one. The file is opened with a
  // record size of 1, so reads count in bytes, and stays open until the engine has returned.
  uint16_t LoadModule() {
    EXPECT_EQ(LoadDriver(), kDriverOk);
    rtl::Assign(file, "AGSDTT.GSS");
    rtl::Reset(file, 1, rtl::Io::Checked);
    uint16_t result = EngineLoadModule(file, 0, flags, header);
    rtl::Close(file);
    return result;
  }
  const test::ScratchDir& dir_;
  rtl::File file;
  uint16_t flags = 0;
  EngineModuleHeader header{};
};

TEST(EngineLoadModule, ReadsAnEightChannelModuleThroughTheOpenFile) {
  test::ScratchDir dir;
  Loaded m(test::TinyEightChannelMod(), dir);
  ASSERT_EQ(m.LoadModule(), kModuleOk);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&m.header);
  // Channels count from 1, so the bytes checked are 82 to 113: the first eight hold 0 and the
  // other 24 hold 0xFF.
  for (int c = 1; c <= 32; ++c) EXPECT_EQ(bytes[81 + c], c <= 8 ? 0 : 0xFF) << "channel " << c;
  EXPECT_EQ(m.header.channel_count, 8);
  EXPECT_STREQ(m.header.name, "tiny");
  EXPECT_STREQ(m.header.format, "mod");
  EXPECT_EQ(m.flags, kLoadedIntoCard);
  // The staging block went back once the samples were in the card; the driver's stays.
  EXPECT_EQ(m->dos().blocks_allocated(), 1u);
}

TEST(EngineLoadModule, FilesThatAreNoModule) {
  const std::string mod = test::TinyEightChannelMod();
  const std::pair<std::string, uint16_t> cases[] = {
      {"", kModuleBadId},
      {std::string(4000, '\x55'), kModuleBadId},
      {std::string("IMPM") + std::string(188, '\0'), kModuleCorrupt},  // a header with no order to play
      {mod.substr(0, 1000), kModuleBadId},                             // cut before its format tag
  };
  for (const auto& [bytes, result] : cases) {
    // The cases carry no label, so a failure is identified by file size: 0, 4000, 192 or 1000
    // bytes.
    SCOPED_TRACE(bytes.size());
    test::ScratchDir dir;
    Loaded m(bytes, dir);
    EXPECT_EQ(m.LoadModule(), result);
    EXPECT_EQ(m->dos().blocks_allocated(), 1u);  // only the driver's
    EXPECT_EQ(m->dos().in_out_res, 0);
  }
}

// Modules that decode but would play minutes of silence: the user is told, not left waiting.
TEST(EngineLoadModule, AModuleWithNothingToPlayIsCorrupt) {
  const std::string mod = test::TinyEightChannelMod();
  // One pattern is 64 rows of 8 channels at 4 bytes a note, 2048 bytes, which puts the samples at
  // 3132. The cut at 700 bytes into the pattern falls within its 22nd row.
  constexpr size_t kHeader = 1084, kSampleData = kHeader + 64 * 8 * 4;
  std::string silent = mod;
  for (size_t i = kSampleData; i < silent.size(); ++i) silent[i] = 0;
  const std::pair<const char*, std::string> cases[] = {
      {"cut to its header", mod.substr(0, kHeader)},
      {"cut inside its pattern", mod.substr(0, kHeader + 700)},
      {"cut before its samples", mod.substr(0, kSampleData)},
      {"samples of silence", silent},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    test::ScratchDir dir;
    Loaded m(bytes, dir);
    EXPECT_EQ(m.LoadModule(), kModuleCorrupt);
    EXPECT_EQ(m->dos().blocks_allocated(), 1u);  // only the driver's
  }
}

TEST(EngineLoadModule, NeedsMemoryToStageTheFileAndADriverToUploadTo) {
  test::ScratchDir dir;
  {
    Loaded m(test::TinyEightChannelMod(), dir);
    // The driver goes in before memory is used up; otherwise its own allocation could fail and the
    // staging would never be reached.
    ASSERT_EQ(LoadDriver(), kDriverOk);
    rtl::GetMem(rtl::MaxAvail() - 1024);
    rtl::Assign(m.file, "AGSDTT.GSS");
    rtl::Reset(m.file);
    EXPECT_EQ(EngineLoadModule(m.file, 0, m.flags, m.header), kModuleNoMemory);
  }
  // A second machine on the same directory: the module file is still there, but no driver has been
  // loaded on it.
  MachineUnderTest fresh(In(dir));
  rtl::File f;
  rtl::Assign(f, "AGSDTT.GSS");
  rtl::Reset(f);
  uint16_t flags = 0;
  EngineModuleHeader header{};
  EXPECT_EQ(EngineLoadModule(f, 0, flags, header), kModuleNoDriver);
}

// Holds the directory in a base class. Playing lists it before Loaded, so it is constructed first
// and ready when Loaded's constructor writes files into it.
struct WithScratchDir {
  test::ScratchDir dir;
};

// Playing the tiny module: what lands in the machine's sound out up to a moment.
struct Playing : WithScratchDir, Loaded {
  Playing() : Loaded(test::TinyEightChannelMod(), dir) {
    EXPECT_EQ(LoadModule(), kModuleOk);
    EXPECT_EQ(EngineStartOutput(8, 0), 0);
  }
  // Takes an absolute machine time, not a duration. Taking removes the frames, so each call
  // returns only the sound since the previous call; tests call it and ignore the result to discard
  // a stretch.
  std::vector<int16_t> SoundUntil(pc::Nanoseconds t) {
    machine->RunUntil(t);
    std::vector<int16_t> out;
    machine->audio().Take(pc::AudioOut::FrameAt(t), out);
    return out;
  }
  static int Peak(const std::vector<int16_t>& s) {
    int peak = 0;
    // Widened to int before abs, because the magnitude of -32768 doesn't fit in 16 bits.
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    return peak;
  }
};

TEST(EngineOutput, RendersTheMusicOnMachineTime) {
  Playing p;
  EXPECT_EQ(Playing::Peak(p.SoundUntil(300 * pc::kMillisecond)), 0) << "output running without music";
  EngineMusicVolume(30);
  EngineStartMusic();
  std::vector<int16_t> sound = p.SoundUntil(1300 * pc::kMillisecond);
  // From 300 to 1300 ms is one second of stereo, 96000 samples. The slices below rely on this
  // exact size: 960 samples are 480 frames, so 100 slices fit with no remainder.
  ASSERT_EQ(sound.size(), size_t(pc::AudioOut::kRate) * 2);
  // Every 10 ms of the second holds sound: the blocks follow one another without a gap.
  for (size_t at = 0; at < sound.size(); at += 960) {
    std::vector<int16_t> slice(sound.begin() + std::ptrdiff_t(at), sound.begin() + std::ptrdiff_t(at + 960));
    ASSERT_GT(Playing::Peak(slice), 1000) << "silent at frame " << at / 2;
  }
  // Rendered a block ahead at most, never more.
  EXPECT_LE(p->audio().written_end(), pc::AudioOut::FrameAt(1320 * pc::kMillisecond) + 1);

  EngineStopMusic();
  // Drops 100 ms that may still hold music rendered before the stop.
  p.SoundUntil(1400 * pc::kMillisecond);
  EXPECT_EQ(Playing::Peak(p.SoundUntil(2400 * pc::kMillisecond)), 0) << "music stopped";
}

TEST(EngineOutput, VolumeScalesTheMusicAndReadsBack) {
  Playing p;
  // 255 asks for the volume in force, which is returned on the scale of 0 to 64.
  EXPECT_EQ(EngineMusicVolume(255), 64);  // full until set
  EngineMusicVolume(32);
  EngineStartMusic();
  int unity = Playing::Peak(p.SoundUntil(500 * pc::kMillisecond));
  EngineMusicVolume(8);
  p.SoundUntil(600 * pc::kMillisecond);
  int quarter = Playing::Peak(p.SoundUntil(1100 * pc::kMillisecond));
  // A loud reference keeps the ratio below from passing on near silence. Volume 8 is a quarter of
  // 32, with a tenth of that allowed as error: a peak of 12000 must fall to 3000, give or take
  // 300.
  EXPECT_GT(unity, 10000);
  EXPECT_NEAR(quarter, unity / 4.0, unity / 40.0);
  EXPECT_EQ(EngineMusicVolume(255), 8);
  EngineMusicVolume(0);
  p.SoundUntil(1200 * pc::kMillisecond);
  EXPECT_EQ(Playing::Peak(p.SoundUntil(2000 * pc::kMillisecond)), 0);
  EXPECT_EQ(EngineMusicVolume(255), 0);
  // Above the top of the scale but not the 255 query, so it is held at 64.
  EngineMusicVolume(200);
  EXPECT_EQ(EngineMusicVolume(255), 64);
}

TEST(EngineOutput, TheSameRunGivesTheSameSamples) {
  std::vector<int16_t> runs[2];
  for (auto& run : runs) {
    // Built and torn down within each pass, so the second run starts on a new machine. The samples
    // must match exactly, which rules out any influence of host time or of the first run.
    Playing p;
    EngineMusicVolume(30);
    EngineStartMusic();
    run = p.SoundUntil(700 * pc::kMillisecond);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(EngineOutput, StopAndFreeEndTheSoundAndGiveEverythingBack) {
  Playing p;
  EngineStartMusic();
  p.SoundUntil(200 * pc::kMillisecond);
  EngineStopMusic();
  EngineStopOutput();
  EngineFreeModule();
  EngineFreeDriver();
  // Sound is rendered ahead of the clock, so the end is noted after everything has stopped; from
  // then on it must not move.
  int64_t end = p->audio().written_end();
  p->RunUntil(3 * pc::kSecond);
  EXPECT_EQ(p->audio().written_end(), end);
  EXPECT_EQ(p->dos().blocks_allocated(), 0u);
  EngineStartMusic();  // no module any more: stays silent
  EXPECT_EQ(EngineStartOutput(8, 0), 1);
  p->RunUntil(4 * pc::kSecond);
  EXPECT_EQ(p->audio().written_end(), end);
}

TEST(EngineOutput, ADriverFreedWhilePlayingStopsTheSound) {
  Playing p;
  EngineStartMusic();
  p.SoundUntil(200 * pc::kMillisecond);
  EngineFreeDriver();  // a run-time stop in mid-show: only the exit action runs
  // Neither the music nor the output was stopped first, so freeing the driver alone must keep
  // further blocks from being written.
  int64_t end = p->audio().written_end();
  p->RunUntil(2 * pc::kSecond);
  EXPECT_EQ(p->audio().written_end(), end);
}

}  // namespace
