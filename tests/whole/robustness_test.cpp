/*
 * Runs the demo programs under hard conditions: repeated at the same time of day, with damaged
 * data files, and interrupted at many moments. Exit codes are checked throughout; the first test
 * also compares captured pictures and sound, the others what the programs and the host print.
 * Inputs that look random come from fixed or file-derived seeds, so a failing case can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::Slurp;

// A directory of the test's own, with a copy of the generated data files to spoil if asked.
struct Scratch : test::ScratchDir {
  // The spoils delete and rewrite files, so they have to work on copies and not in
  // ZEPHOR_DATA_DIR.
  void CopyData() {
    for (const auto& e : fs::directory_iterator(ZEPHOR_DATA_DIR))
      fs::copy_file(e.path(), path / e.path().filename(), fs::copy_options::overwrite_existing);
  }
};

// The corner and the newline take 3 + 1 bytes in UTF-8, hence the 4. Without the size check, a
// 3-byte output lacking the box would pass: size() - 4 wraps to npos, which is also what rfind
// returns when it finds nothing.
bool EndsWithTheBox(const std::string& out) { return out.size() > 3 && out.rfind("┘\n") == out.size() - 4; }

// What the host says about a program that did not give the PC back.
bool Clean(const std::string& err) { return err.find("the program left") == std::string::npos; }

TEST(Determinism, TheSameTimeOfDayGivesTheSameFramesAndSound) {
  for (const std::string program : {"demo-sb", "demo-gus"}) {
    std::string files[2][3];
    for (int run = 0; run < 2; ++run) {
      Scratch s;
      auto r = RunProgram(
          program, {"--headless", "--time", "12:00:00", "--snapshot", "22:" + (s.path / "a.png").string(),
                    "--snapshot", "70:" + (s.path / "b.png").string(), "--wav", (s.path / "m.wav").string(),
                    "--key", "75:esc", "-card1"});
      ASSERT_EQ(r.exit_code, 0) << program << r.err;
      files[run][0] = Slurp(s.path / "a.png");
      files[run][1] = Slurp(s.path / "b.png");
      files[run][2] = Slurp(s.path / "m.wav");
    }
    for (int f = 0; f < 3; ++f) {
      // Two missing or empty files would also compare equal, so a minimum size comes first.
      EXPECT_GT(files[0][f].size(), 1000u) << program << " file " << f;
      EXPECT_TRUE(files[0][f] == files[1][f]) << program << " file " << f << " differs";
    }
  }
}

// Every data file missing, cut short or overwritten in turn: a message or a run-time stop,
// never a crash, and the PC given back.
TEST(DataFiles, SpoiledFilesEndInAMessageNeverACrash) {
  struct Spoil {
    const char* name;
    void (*apply)(const fs::path&);
  };
  // The cut to 100 bytes takes the smaller of 100 and the file's size, since resize_file would pad
  // a shorter file with zeros.
  const Spoil spoils[] = {
      {"missing", [](const fs::path& p) { fs::remove(p); }},
      {"empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
      {"cut to 100 bytes",
       [](const fs::path& p) { fs::resize_file(p, std::min<uintmax_t>(100, fs::file_size(p))); }},
      {"cut in half", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
      {"scrambled",
       [](const fs::path& p) {
         std::string bytes = Slurp(p);
         std::mt19937 rng(uint32_t(bytes.size()));
         // Advances 1 to 7 bytes at a time, so byte 0 is always chosen and the damage spreads to
         // the end of the file.
         for (size_t i = 0; i < bytes.size(); i += 1 + rng() % 7) bytes[i] = char(rng());
         std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
       }},
  };
  const std::pair<const char*, const char*> files[] = {
      {"demo-sb", "CNDNRO.MMX"},  {"demo-sb", "S-GL8A1.YNA"}, {"demo-sb", "BLAKLY.GRI"},
      {"demo-sb", "PC-AUSD.GRI"}, {"demo-sb", "GSBUS-R.PCI"}, {"demo-sb", "PC-DSSD.OPS"},
      {"demo-sb", "DRF-LTT.LUK"}, {"demo-sb", "DFDTA.DTF"},   {"demo-gus", "GUS.MSE"},
      {"demo-gus", "AGSDTT.GSS"}, {"demo-gus", "DRF-LTT.LUK"}};
  for (const auto& [program, file] : files) {
    for (const Spoil& spoil : spoils) {
      Scratch s;
      // A fresh copy per run leaves exactly one spoiled file: 11 pairs times 5 spoils make 55
      // runs.
      s.CopyData();
      spoil.apply(s.path / file);
      auto r = RunProgram(program, {"--headless", "--time", "01:02:03", "-card1"}, s.path.string());
      SCOPED_TRACE(std::string(program) + " " + file + " " + spoil.name);
      EXPECT_LT(r.exit_code, 128) << "killed by a signal";
      EXPECT_NE(r.exit_code, 3) << r.err;  // the machine stopped on a fault
      EXPECT_TRUE(r.err.find("ERROR: AddressSanitizer") == std::string::npos) << r.err;
      // The lower-case text is the undefined-behaviour sanitizer's; a program's own stop says
      // "Runtime error" and does not match.
      EXPECT_TRUE(r.err.find("runtime error:") == std::string::npos) << r.err;
      EXPECT_TRUE(Clean(r.err)) << r.err;
      // GUS.MSE and AGSDTT.GSS are exempt from this; the other nine pairs must stop with code 2
      // and name the file.
      if (std::string(spoil.name) == "missing" && std::string(file).find("GUS") == std::string::npos &&
          std::string(file) != "AGSDTT.GSS") {
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.out.find(std::string("Runtime error 2: file not found: ") + file), std::string::npos)
            << r.out;
      }
    }
  }
}

// Esc at random moments of the show, on several cards: always the end screen and exit 0,
// with the timer, the vectors and the memory given back.
TEST(Soak, EscAtFiftyRandomMoments) {
  std::mt19937 rng(20261223);
  const std::vector<std::vector<std::string>> setups = {{"demo-sb", "--sbtype", "sb16"},
                                                        {"demo-sb", "--sbtype", "sbpro2"},
                                                        {"demo-sb", "--sbtype", "sb1"},
                                                        {"demo-sb", "--sbtype", "sb2"},
                                                        {"demo-gus"},
                                                        {"demo-sb", "--sbtype", "sbpro1"}};
  for (int i = 0; i < 50; ++i) {
    // Six setups cycle against an "x" on every fifth run. As 5 and 6 share no factor, "x" meets
    // each setup: runs 4, 9, 14, 19, 24 and 29 use setups 4, 3, 2, 1, 0 and 5.
    const auto& setup = setups[size_t(i) % setups.size()];
    double at = std::uniform_real_distribution<double>(0.0, 250.0)(rng);
    std::vector<std::string> args(setup.begin() + 1, setup.end());
    char when[32];
    std::snprintf(when, sizeof when, "%.3f:esc", at);
    for (const std::string& a :
         std::vector<std::string>{"--headless", "--key", when, i % 5 == 4 ? "x" : "-card1"})
      args.push_back(a);
    auto r = RunProgram(setup[0], args);
    SCOPED_TRACE(setup[0] + " " + when + (args.size() > 2 ? " " + args[1] : ""));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(EndsWithTheBox(r.out)) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    EXPECT_TRUE(Clean(r.err)) << r.err;
    EXPECT_TRUE(r.err.find("Sanitizer") == std::string::npos) << r.err;
  }
}

}  // namespace
