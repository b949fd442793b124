/*
 * Serves the program's DOS needs from host facilities: command-line words, console text, a heap,
 * read-only files and the time of day. The heap is bookkeeping only: two maps from start address
 * to size hold the free and the used ranges, and allocating or releasing moves a range between
 * them. File calls find the host stream through the handle that Open gave out, and answer with DOS
 * error numbers.
 */
#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "pc/machine.h"

namespace pc {

Dos::Dos(Machine& machine) : m_(machine), params_(machine.config().params) {
  uint32_t free = std::min<uint32_t>(machine.config().free_kb * 1024, kTopOfMemory - kLowestArena);
  // The mask rounds the start down to a paragraph: 560 KiB gives 0xA0000 - 0x8C000 = 0x14000. The
  // start is never below kLowestArena, which leaves 0 free to mean failure in Allocate.
  heap_start_ = (kTopOfMemory - free) & ~(kParagraph - 1);
  free_[heap_start_] = kTopOfMemory - heap_start_;
}

Dos::~Dos() { CloseAll(); }

void Dos::CloseAll() {
  for (auto& [h, f] : files_) std::fclose(f.file);
  // Emptying the map keeps a second call, such as the destructor's, from closing a stream twice.
  files_.clear();
}

std::string Dos::ParamStr(int i) const {
  if (i < 1 || i > ParamCount()) return {};
  return params_[size_t(i - 1)];
}

void Dos::Write(std::string_view text) {
  console_log_.append(text);
  if (m_.config().console) {
    m_.config().console(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

uint32_t Dos::Allocate(uint32_t bytes) {
  // Sizes go up to whole paragraphs, so 17 bytes take 32; a request for 0 still takes 16 and gets
  // an address of its own.
  uint32_t size = std::max<uint32_t>((bytes + kParagraph - 1) & ~(kParagraph - 1), kParagraph);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < size) continue;
    uint32_t start = it->first;
    uint32_t left = it->second - size;
    free_.erase(it);
    if (left) free_[start + size] = left;
    used_[start] = size;
    return start;
  }
  return 0;
}

bool Dos::Release(uint32_t linear) {
  auto it = used_.find(linear);
  if (it == used_.end()) return false;
  uint32_t start = it->first, size = it->second;
  used_.erase(it);
  // The range above is merged first, so that size already includes it when the range below absorbs
  // the block. Releasing 0x10 bytes at 0x14020 between free ranges 0x14000 (0x20 long) and 0x14030
  // (0x40 long) leaves one range of 0x70 at 0x14000. LargestFree relies on neighbours being
  // joined.
  auto next = free_.lower_bound(start);
  if (next != free_.end() && start + size == next->first) {
    size += next->second;
    free_.erase(next);
  }
  auto prev = free_.lower_bound(start);
  if (prev != free_.begin()) {
    --prev;
    if (prev->first + prev->second == start) {
      prev->second += size;
      return true;
    }
  }
  free_[start] = size;
  return true;
}

uint32_t Dos::FreeTotal() const {
  uint32_t total = 0;
  for (auto& [start, size] : free_) total += size;
  return total;
}

uint32_t Dos::LargestFree() const {
  uint32_t largest = 0;
  for (auto& [start, size] : free_) largest = std::max(largest, size);
  return largest;
}

// DOS names are case-insensitive and live in the current directory; a name with a path in
// it is refused rather than followed anywhere.
std::string Dos::HostPath(const std::string& name, int& error) const {
  error = 0;
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") {
    error = name.empty() ? kFileNotFound : kPathNotFound;
    return {};
  }
  namespace fs = std::filesystem;
  fs::path dir = m_.config().directory;
  fs::path exact = dir / name;
  std::error_code ec;
  if (fs::is_regular_file(exact, ec)) return exact.string();
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  // The scan matters on hosts with case-sensitive names. A directory that cannot be opened gives
  // an empty loop and so ends as file not found.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file(ec) && lower(entry.path().filename().string()) == lower(name))
      return entry.path().string();
  }
  error = kFileNotFound;
  return {};
}

int Dos::Open(const std::string& name, int& handle) {
  int error;
  std::string path = HostPath(name, error);
  if (error == kFileNotFound && std::find(not_found_.begin(), not_found_.end(), name) == not_found_.end())
    not_found_.push_back(name);
  if (error) return error;
  if (files_.size() >= 15) return kTooManyOpenFiles;
  // DOS keeps a file's size and position in 32 signed bits: a larger file is refused as
  // DOS refuses it, so no program ever sees a wrapped size.
  std::error_code ec;
  auto bytes = std::filesystem::file_size(path, ec);
  if (ec || bytes > kLargestFile) return kAccessDenied;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return kAccessDenied;
  // Numbers only count up, so a closed handle stays invalid instead of reaching a file opened
  // later.
  handle = next_handle_++;
  files_[handle] = OpenFile{f, name};
  return 0;
}

int Dos::Read(int handle, void* buffer, uint32_t bytes, uint32_t& got) {
  got = 0;
  auto it = files_.find(handle);
  if (it == files_.end()) return kInvalidHandle;
  got = uint32_t(std::fread(buffer, 1, bytes, it->second.file));
  return 0;
}

int Dos::Seek(int handle, int64_t position) {
  auto it = files_.find(handle);
  if (it == files_.end()) return kInvalidHandle;
  if (position < 0) position = 0;
  std::fseek(it->second.file, long(position), SEEK_SET);
  return 0;
}

int Dos::Size(int handle, int64_t& size) {
  auto it = files_.find(handle);
  if (it == files_.end()) return kInvalidHandle;
  // Finding the size moves the stream to its end, so the position is saved here and put back for
  // the next Read.
  long here = std::ftell(it->second.file);
  std::fseek(it->second.file, 0, SEEK_END);
  size = std::ftell(it->second.file);
  std::fseek(it->second.file, here, SEEK_SET);
  // The file may have grown on the host since it was opened.
  if (size < 0 || size > int64_t(kLargestFile)) {
    size = 0;
    return kAccessDenied;
  }
  return 0;
}

int Dos::Close(int handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return kInvalidHandle;
  std::fclose(it->second.file);
  files_.erase(it);
  return 0;
}

void Dos::GetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) const {
  // As DOS does it: the tick count converted, so hundredths move in steps of one tick.
  uint64_t ticks = m_.bios().TickCount();
  // Multiplying before dividing keeps the fraction of a second. A result of 366150 splits into 50
  // hundredths and 3661 seconds, which is 01:01:01.
  uint64_t centis = ticks * Pit::kBiosDivisor * 100 / Pit::kInputHz;
  hundredths = uint8_t(centis % 100);
  uint64_t seconds = centis / 100;
  second = uint8_t(seconds % 60);
  minute = uint8_t(seconds / 60 % 60);
  hour = uint8_t(seconds / 3600 % 24);
}

}  // namespace pc
