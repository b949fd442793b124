// Where a run finds the show's files when no --data is given: here, else the build tree's
// data beside the binaries, else an installed tree's share/zephor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/native/data_directory.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHere = "(here)";

struct Layout {
  const char* name;
  std::vector<const char*> holding;  // folders under the prefix (or kHere) with a show file
  const char* found;                 // where the run must look
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class DataDirectoryLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(DataDirectoryLayout, IsTheFirstThatHoldsTheShow) {
  test::ScratchDir prefix, here;
  fs::create_directories(prefix.path / "bin");
  auto folder = [&](const std::string& name) { return name == kHere ? here.path : prefix.path / name; };
  for (const char* name : GetParam().holding) {
    fs::create_directories(folder(name));
    std::ofstream(folder(name) / "cndnro.mmx") << "a title";  // any case, as DOS would
  }
  fs::path before = fs::current_path();
  fs::current_path(here.path);
  std::string found = host::DataDirectory("", (prefix.path / "bin" / "demo-sb").string());
  fs::current_path(before);
  EXPECT_EQ(fs::path(found), fs::weakly_canonical(folder(GetParam().found)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataDirectoryLayout,
                         ::testing::Values(Layout{"Here", {kHere, "data", "share/zephor"}, kHere},
                                           Layout{"BuildTree", {"data"}, "data"},
                                           Layout{"Installed", {"share/zephor"}, "share/zephor"},
                                           Layout{
                                               "BuildTreeBeforeInstalled", {"share/zephor", "data"}, "data"},
                                           Layout{"Neither", {"share/other"}, kHere}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
