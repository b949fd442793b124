#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pc/far_ptr.h"

namespace pc {

class Machine;

// DOS error numbers the programs can meet; the run-time reports them as its own.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidBlock = 9,
};

// DOS as the programs use it: the command line, console output, the memory arena below
// 640 KiB, files in the current directory, the time of day and process exit.
class Dos {
 public:
  static constexpr uint32_t kTopOfMemory = 0xA0000;  // 640 KiB
  static constexpr uint32_t kParagraph = 16;
  // Some memory below the arena is the program's own image and DOS itself.
  static constexpr uint32_t kLowestArena = 0x10000;
  static constexpr uint32_t kMostFreeKb = (kTopOfMemory - kLowestArena) / 1024;
  // The largest file DOS can address: sizes and positions are signed 32-bit.
  static constexpr uint64_t kLargestFile = 0x7FFFFFFF;

  explicit Dos(Machine& machine);
  ~Dos();

  // --- Command line.
  int ParamCount() const { return int(params_.size()); }
  std::string ParamStr(int i) const;  // 1-based; empty outside 1..count

  // --- Console: reaches the host at once.
  void Write(std::string_view text);
  const std::string& console_log() const { return console_log_; }

  // --- Memory arena: blocks in conventional memory, at real physical addresses.
  // Returns the block's linear address, or 0 when no free block is large enough.
  uint32_t Allocate(uint32_t bytes);
  // False when the address is not the start of an allocated block.
  bool Release(uint32_t linear);
  uint32_t FreeTotal() const;
  uint32_t LargestFree() const;
  uint32_t heap_start() const { return heap_start_; }
  size_t blocks_allocated() const { return used_.size(); }

  // --- Files in the current directory, read only. Results are DOS error numbers (0 = ok).
  // A file larger than kLargestFile cannot be opened (access denied).
  int Open(const std::string& name, int& handle);
  int Read(int handle, void* buffer, uint32_t bytes, uint32_t& got);
  int Seek(int handle, int64_t position);
  int Size(int handle, int64_t& size);
  int Close(int handle);
  // DOS closes a process's files when it ends.
  void CloseAll();
  int open_files() const { return int(files_.size()); }
  // The names the program asked for that the directory does not hold, in order, once each:
  // the host tells the user where it looked.
  const std::vector<std::string>& names_not_found() const { return not_found_; }

  // --- The run-time's per-process state: pending I/O result and exit actions.
  int in_out_res = 0;
  std::string in_out_file;  // the file the pending result is about
  std::vector<void (*)()> exit_procs;
  bool halting = false;

  // --- int 21h AH=2Ch, from the BIOS tick count.
  void GetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) const;

 private:
  struct OpenFile {
    std::FILE* file;
    std::string name;
  };
  std::string HostPath(const std::string& name, int& error) const;

  Machine& m_;
  std::vector<std::string> params_;
  std::string console_log_;
  uint32_t heap_start_;
  std::map<uint32_t, uint32_t> free_;  // start -> size, paragraph-aligned
  std::map<uint32_t, uint32_t> used_;
  std::map<int, OpenFile> files_;
  int next_handle_ = 5;  // 0..4 are the standard devices
  std::vector<std::string> not_found_;
};

}  // namespace pc
