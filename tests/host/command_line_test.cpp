// The entry of every main(): what each command line ends in, what it prints where, and
// whether the show is run at all.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line.h"

namespace {

// Launch passes Show to host::RunCommandLine, and Show notes its calls here, so a test can tell a
// command line that was answered or refused from one that reached the show. The list outlives a
// single launch, so a case that checks it must empty it first.
std::vector<std::string> runs;  // the program names the show below was run under

// The call is noted before the throw, so a show that fails still counts as run: "-card1 more"
// gives two program words and ends in 1. The 7 differs from the codes for help, failure and
// refusal, so it can only be Show's own result passed through.
int Show(const std::string& program, const host::Options& o) {
  runs.push_back(program);
  if (o.program_words.size() > 1) throw std::runtime_error("the machine could not be built");
  return 7;
}

void RefuseNowhere(const host::Options& o) {
  // An OptionError ends in 2 with Show never called, where Show's runtime_error ends in 1.
  if (o.data == "/nowhere") throw host::OptionError("--data: /nowhere is not a directory");
}

struct Ran {
  int code;
  std::string out, err;
};

Ran Launch(const host::CommandLine& line, std::vector<const char*> argv) {
  std::ostringstream out, err;
  const int code = host::RunCommandLine(line, int(argv.size()), argv.data(), Show, out, err);
  return {code, out.str(), err.str()};
}

TEST(RunCommandLine, AnswersRefusesOrRunsAndTellsEveryFailureInOneLine) {
  struct Case {
    std::vector<const char*> argv;
    int code;
    const char* out_begins;  // "" = nothing printed
    const char* err;
    bool runs;
  };
  const Case cases[] = {
      {{"/usr/games/demo-x", "--help"}, 0, "Usage: demo-x [HOST OPTIONS]", "", false},
      {{"demo-x", "--version"}, 0, "demo-x ", "", false},
      {{"./demo-x", "--bogus"}, 2, "", "demo-x: unknown option --bogus (see --help)\n", false},
      {{"demo-x", "--data", "/nowhere"}, 2, "", "demo-x: --data: /nowhere is not a directory\n", false},
      {{"bin/demo-x", "-card1"}, 7, "", "", true},
      {{"demo-x", "-card1", "more"}, 1, "", "demo-x: the machine could not be built\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    runs.clear();
    // With no name given, the name comes from argv[0] without its folders: "bin/demo-x" runs as
    // "demo-x".
    const Ran ran = Launch({nullptr, true, RefuseNowhere}, c.argv);
    EXPECT_EQ(ran.code, c.code);
    EXPECT_EQ(ran.out.rfind(c.out_begins, 0), 0u) << ran.out;
    // An empty prefix matches any output at 0, so silence needs its own check.
    if (!*c.out_begins) {
      EXPECT_EQ(ran.out, "");
    }
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(runs, c.runs ? std::vector<std::string>{"demo-x"} : std::vector<std::string>{});
  }
}

TEST(RunCommandLine, AHostNamesItsProgramAndMayLeaveTheCaptureOptionsOut) {
  for (bool writes_files : {true, false}) {
    SCOPED_TRACE(writes_files);
    // The given name wins over argv[0], here "zephor.js".
    const Ran ran = Launch({"demo-gus", writes_files, nullptr}, {"zephor.js", "--help"});
    EXPECT_EQ(ran.out.rfind("Usage: demo-gus ", 0), 0u);
    EXPECT_EQ(ran.out.find("--wav FILE") != std::string::npos, writes_files);
    EXPECT_EQ(ran.out.find("--snapshot T:FILE") != std::string::npos, writes_files);
    EXPECT_EQ(ran.out.find("\nScripting and capture (any mode):\n") != std::string::npos, writes_files);
    EXPECT_EQ(ran.out.find("\nScripting (any mode):\n") != std::string::npos, !writes_files);
    EXPECT_EQ(ran.out.find('@'), std::string::npos) << "every placeholder is filled in";
  }
}

}  // namespace
