/*
 * Carries the programs' file, heap, console and exit calls to DOS, with one pending I/O result
 * shared between them. A failing file operation stores its code there through Fail, and Reset,
 * BlockRead, FileSize, Seek and Close then do nothing until IoResult clears it or CheckIo turns it
 * into RunError. RunError prints its line and ends in Halt, which runs the exit actions, closes
 * the files and leaves by throwing pc::ProcessExit.
 */
#include "pc/runtime.h"

#include <vector>

#include "pc/api.h"
#include "pc/machine.h"

namespace rtl {

namespace {

pc::Dos& Dos() { return pc::TheMachine().dos(); }
int& Pending() { return Dos().in_out_res; }

// Keeps the first failure: a code already pending, and its file name, are not overwritten. With
// Io::Checked this does not return.
void Fail(int code, Io io, const File& f) {
  if (Pending() == 0) {
    Pending() = code;
    Dos().in_out_file = f.name;
  }
  if (io == Io::Checked) RunError(Pending(), f.name);
}

}  // namespace

uint32_t RandSeed = 0;

void AddExitProc(ExitProc proc) { Dos().exit_procs.push_back(proc); }

void Halt(int code) {
  // An exit action that itself ends the process must not run the chain again.
  pc::Dos& dos = Dos();
  if (!dos.halting) {
    dos.halting = true;
    while (!dos.exit_procs.empty()) {
      ExitProc proc = dos.exit_procs.back();
      // Popped before the call, so an action that calls Halt is not met again and one added by an
      // action runs next.
      dos.exit_procs.pop_back();
      proc();
    }
    dos.halting = false;
  }
  dos.CloseAll();
  Pending() = 0;
  // Carries the code up to whoever ends the process; a catch-all on the way would swallow the
  // exit.
  throw pc::ProcessExit{code};
}

std::string ErrorText(int code) {
  switch (code) {
    case pc::kFileNotFound:
      return "file not found";
    case pc::kPathNotFound:
      return "path not found";
    case pc::kTooManyOpenFiles:
      return "too many open files";
    case pc::kAccessDenied:
      return "file access denied";
    case pc::kInvalidHandle:
      return "invalid file handle";
    case kDiskReadError:
      return "disk read error";
    case kFileNotOpen:
      return "file not open";
    case kHeapOverflow:
      return "heap overflow";
    case kInvalidPointer:
      return "invalid pointer operation";
    default:
      return "error";
  }
}

void RunError(int code, std::string_view file) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + ErrorText(code);
  if (!file.empty()) line += ": " + std::string(file);
  // The report stands on a line of its own, whatever the program left on the current one.
  const std::string& written = Dos().console_log();
  if (!written.empty() && written.back() != '\n') line.insert(0, "\n");
  // Exit actions may call Write, whose CheckIo would otherwise stop again on the same result.
  Pending() = 0;
  Dos().Write(line + "\n");
  Halt(code);
}

pc::FarPtr GetMem(uint32_t bytes) {
  uint32_t linear = Dos().Allocate(bytes);
  // Address 0 means no block was found; RunError does not return, so no far pointer is made from
  // it.
  if (!linear) RunError(kHeapOverflow);
  return pc::FarPtr::FromLinear(linear);
}

void FreeMem(pc::FarPtr block, uint32_t) {
  if (!Dos().Release(block.Linear())) RunError(kInvalidPointer);
}

uint32_t MemAvail() { return Dos().FreeTotal(); }
uint32_t MaxAvail() { return Dos().LargestFree(); }

uint8_t* Bytes(pc::FarPtr p) { return pc::Ptr(p); }

int IoResult() {
  int r = Pending();
  Pending() = 0;
  return r;
}

void CheckIo() {
  if (Pending()) RunError(Pending(), Dos().in_out_file);
}

void Assign(File& f, std::string_view name) {
  f.name = std::string(name);
  f.handle = -1;
}

void Reset(File& f, uint32_t record_size, Io io) {
  if (Pending()) return;
  pc::TheMachine().InterruptPoint();
  if (f.handle >= 0) Dos().Close(f.handle);
  f.handle = -1;
  // FileSize and BlockRead divide by the record size, so 0 becomes 1.
  f.record_size = record_size ? record_size : 1;
  if (int e = Dos().Open(f.name, f.handle)) {
    f.handle = -1;
    Fail(e, io, f);
  }
}

void BlockRead(File& f, void* buffer, uint32_t count, uint32_t* result, Io io) {
  if (result) *result = 0;
  if (Pending()) return;
  pc::TheMachine().InterruptPoint();
  if (f.handle < 0) return Fail(kFileNotOpen, io, f);
  uint32_t got = 0;
  if (int e = Dos().Read(f.handle, buffer, count * f.record_size, got)) return Fail(e, io, f);
  // Only whole records count: 1000 bytes at a record size of 128 make 7, and the last 104 bytes go
  // unreported.
  uint32_t records = got / f.record_size;
  if (result) {
    *result = records;
  } else if (records < count) {
    Fail(kDiskReadError, io, f);
  }
}

int32_t FileSize(File& f, Io io) {
  if (Pending()) return -1;
  if (f.handle < 0) {
    Fail(kFileNotOpen, io, f);
    return -1;
  }
  int64_t size = 0;
  if (int e = Dos().Size(f.handle, size)) {
    Fail(e, io, f);
    return -1;
  }
  return int32_t(size / f.record_size);
}

void Seek(File& f, int32_t record, Io io) {
  if (Pending()) return;
  if (f.handle < 0) return Fail(kFileNotOpen, io, f);
  if (int e = Dos().Seek(f.handle, int64_t(record) * f.record_size)) Fail(e, io, f);
}

void Close(File& f, Io io) {
  if (Pending()) return;
  if (f.handle < 0) return Fail(kFileNotOpen, io, f);
  int e = Dos().Close(f.handle);
  // Forgotten even when closing failed, so a second Close reports kFileNotOpen instead of reusing
  // the handle.
  f.handle = -1;
  if (e) Fail(e, io, f);
}

void Write(std::string_view text) {
  CheckIo();
  pc::TheMachine().InterruptPoint();
  Dos().Write(text);
}

void WriteLn(std::string_view text) { Write(std::string(text) + '\n'); }

void Randomize() {
  uint8_t h, m, s, hs;
  Dos().GetTime(h, m, s, hs);
  // One byte for each part: 13:45:30.50 gives 0x0D2D1E32.
  RandSeed = uint32_t(h) << 24 | uint32_t(m) << 16 | uint32_t(s) << 8 | hs;
}

uint16_t Random(uint16_t range) {
  RandSeed = RandSeed * 134775813u + 1u;
  // The product needs 64 bits; its top half stays below the range, and range 0 gives 0. A new seed
  // of 0x80000000 with range 6 gives 3.
  return uint16_t((uint64_t(RandSeed) * range) >> 32);
}

}  // namespace rtl
