#pragma once
// The language run-time the programs are written against: heap with its checks, typed file
// access with the I/O check, console text, the random generator, exit actions and the
// run-time error stop. Everything goes through DOS of the current machine.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/far_ptr.h"

namespace rtl {

// Run-time error numbers beyond DOS's own.
enum RuntimeError : int {
  kDiskReadError = 100,
  kFileNotOpen = 103,
  kHeapOverflow = 203,
  kInvalidPointer = 204,
};

// --- Process end.
using ExitProc = void (*)();
// Exit actions run when the process ends, however it ends; the last added runs first.
void AddExitProc(ExitProc proc);
[[noreturn]] void Halt(int code);
// The run-time's stop: one line naming the error (and the file), exit actions, exit code.
[[noreturn]] void RunError(int code, std::string_view file = {});
std::string ErrorText(int code);

// --- Heap, inside conventional memory. GetMem stops with heap overflow when it cannot.
pc::FarPtr GetMem(uint32_t bytes);
void FreeMem(pc::FarPtr block, uint32_t bytes);
uint32_t MemAvail();  // total free
uint32_t MaxAvail();  // largest free block
// The host address of a far pointer's byte.
uint8_t* Bytes(pc::FarPtr p);
template <class T>
T* As(pc::FarPtr p) {
  return reinterpret_cast<T*>(Bytes(p));
}

// --- Files. Every operation sets the pending I/O result; a checked operation stops at once
// on a failure, an unchecked one leaves the result for IoResult or the next checked one.
enum class Io { Checked, Unchecked };
struct File {
  std::string name;
  int handle = -1;
  uint32_t record_size = 1;
};
int IoResult();  // the pending result, cleared
void CheckIo();  // stops if a result is pending
void Assign(File& f, std::string_view name);
void Reset(File& f, uint32_t record_size = 1, Io io = Io::Checked);
// Reads up to `count` records. With `result` the short read is reported there; without it
// a short read is the disk read error.
void BlockRead(File& f, void* buffer, uint32_t count, uint32_t* result = nullptr, Io io = Io::Checked);
int32_t FileSize(File& f, Io io = Io::Checked);
void Seek(File& f, int32_t record, Io io = Io::Checked);
void Close(File& f, Io io = Io::Checked);

// --- Console text, as Write/WriteLn: a pending I/O error stops here.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});

// --- Random generator: a 32-bit linear congruential generator, seed' = seed * 134775813 + 1,
// and Random(n) the top 32 bits of seed' * n, so small ranges use the seed's high bits.
extern uint32_t RandSeed;
void Randomize();  // seeds from the time of day
uint16_t Random(uint16_t range);

}  // namespace rtl
