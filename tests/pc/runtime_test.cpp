/*
 * Checks how the runtime stops a program, reads files, hands out memory and draws random numbers
 * on the emulated machine. Calls expected to stop run inside ExitCodeOf, which returns the exit
 * code, or -1 when the code comes back normally. The message is then compared with the machine's
 * console. File tests give the machine a scratch directory as its DOS directory.
 */
#include <gtest/gtest.h>

#include "pc/runtime.h"
#include "support/machine_fixture.h"
#include "support/scratch_dir.h"

namespace {

using test::ExitCodeOf;
using test::ScratchDir;

pc::MachineConfig In(const ScratchDir& dir) {
  pc::MachineConfig c;
  c.directory = dir.path.string();
  return c;
}

// The exit actions are lambdas without captures, so they record their order in globals.
int order[3];
int order_count;

TEST(Runtime, ExitActionsRunLastFirstOnceAndStopsNameTheFile) {
  ScratchDir dir;
  test::MachineUnderTest m(In(dir));
  order_count = 0;
  rtl::AddExitProc([] { order[order_count++] = 1; });
  rtl::AddExitProc([] { order[order_count++] = 2; });
  rtl::File f;
  rtl::Assign(f, "MISSING.DAT");
  EXPECT_EQ(ExitCodeOf([&] { rtl::Reset(f); }), 2);
  EXPECT_EQ(m.console(), "Runtime error 2: file not found: MISSING.DAT\n");
  ASSERT_EQ(order_count, 2);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 1);
  // The first stop used up the actions, so this one runs none and the count stays 2.
  EXPECT_EQ(ExitCodeOf([] { rtl::Halt(0); }), 0);
  EXPECT_EQ(order_count, 2);
}

TEST(Runtime, ShortReadOfAFixedBlockIsTheDiskReadError) {
  ScratchDir dir;
  dir.Put("small.bin", "abc");
  test::MachineUnderTest m(In(dir));
  rtl::File f;
  rtl::Assign(f, "SMALL.BIN");  // DOS names are not case-sensitive
  rtl::Reset(f);
  EXPECT_EQ(rtl::FileSize(f), 3);
  char buf[8];
  uint32_t got = 0;
  // With a place for the count, a short read is no error.
  rtl::BlockRead(f, buf, 8, &got);
  EXPECT_EQ(got, 3u);
  rtl::Seek(f, 1);
  // Two bytes are left after the seek and four are asked for without a count, so the program
  // stops.
  EXPECT_EQ(ExitCodeOf([&] { rtl::BlockRead(f, buf, 4); }), 100);
}

// DOS keeps sizes in 32 signed bits: the largest file it can address opens with its size, a
// larger one is refused at the open and its size never reaches the program cut to 32 bits.
TEST(Runtime, FilesLargerThanDosAddressesAreRefused) {
  const struct {
    uint64_t size;
    int exit_code;
  } cases[] = {{0x7FFFFFFF, -1}, {0x80000000, 5}, {0x100000000 + 1000, 5}};
  // Cut to 32 bits, the last size would look like a file of 1000 bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ScratchDir dir;
    dir.Put("big.dat", "abc");
    std::filesystem::resize_file(dir.path / "big.dat", c.size);  // sparse: costs no disk
    test::MachineUnderTest m(In(dir));
    rtl::File f;
    rtl::Assign(f, "BIG.DAT");
    int32_t size = 0;
    EXPECT_EQ(ExitCodeOf([&] {
                rtl::Reset(f);
                size = rtl::FileSize(f);
              }),
              c.exit_code);
    if (c.exit_code < 0) {
      EXPECT_EQ(size, 0x7FFFFFFF);
    } else {
      EXPECT_EQ(m.console(), "Runtime error 5: file access denied: BIG.DAT\n");
    }
  }
}

// The failed open returns, and its error stays pending. The next Write stops with it before
// printing, so its own text is missing from the console.
TEST(Runtime, UncheckedFailureWaitsForTheNextCheckedOutput) {
  ScratchDir dir;
  test::MachineUnderTest m(In(dir));
  rtl::File f;
  rtl::Assign(f, "NONE.GSS");
  rtl::Reset(f, 1, rtl::Io::Unchecked);
  EXPECT_EQ(ExitCodeOf([] { rtl::Write("Uploading samples..."); }), 2);
  EXPECT_EQ(m.console(), "Runtime error 2: file not found: NONE.GSS\n");
}

// The message begins on a new line when the current one is unfinished.
TEST(Runtime, AStopAfterHalfALineReportsOnTheNext) {
  test::MachineUnderTest m;
  rtl::Write("Uploading samples...");
  EXPECT_EQ(ExitCodeOf([] { rtl::RunError(rtl::kHeapOverflow); }), 203);
  EXPECT_EQ(m.console(), "Uploading samples...\nRuntime error 203: heap overflow\n");
}

TEST(Runtime, PathsLeadingOutOfTheDirectoryAreRefused) {
  ScratchDir dir;
  test::MachineUnderTest m(In(dir));
  for (const char* name : {"../etc/passwd", "/etc/passwd", "a\\b", ".."}) {
    int handle;
    EXPECT_EQ(m->dos().Open(name, handle), pc::kPathNotFound) << name;
  }
}

TEST(Runtime, HeapStopsWithHeapOverflow) {
  pc::MachineConfig c;
  c.free_kb = 64;
  test::MachineUnderTest m(c);
  pc::FarPtr p = rtl::GetMem(64000);
  EXPECT_EQ(p.Linear() % 16, 0u);
  // Of 65536 bytes, 1536 remain after the first block, too few for 4096.
  EXPECT_EQ(ExitCodeOf([] { rtl::GetMem(4096); }), 203);
}

TEST(Runtime, RandomIsTheDocumentedGenerator) {
  test::MachineUnderTest m;
  rtl::RandSeed = 0;
  // The seed becomes 0 * 134775813 + 1 = 1, and 1 * 320 shifted right by 32 bits is 0.
  EXPECT_EQ(rtl::Random(320), 0);  // seed 1: top bits all but zero
  uint32_t expect = 1u * 134775813u + 1u;
  // The next seed is 134775814; times 200 and shifted, that gives 6.
  EXPECT_EQ(rtl::Random(200), uint16_t((uint64_t(expect) * 200) >> 32));
  for (int i = 0; i < 1000; ++i) EXPECT_LT(rtl::Random(7), 7);
}

}  // namespace
