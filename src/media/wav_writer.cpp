#include "media/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace media {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr uint64_t kFrameBytes = 4;  // a left and a right 16-bit sample
constexpr size_t kBlockBytes = 1 << 20;
constexpr int64_t kMostNsBetweenHeaders = 500'000'000;
// The RIFF sizes are 32-bit; a file that would pass them is refused rather than mislabelled.
constexpr uint64_t kMostDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// A chunk's four-character name (or two), without the string's terminator.
template <size_t N>
void PutTag(uint8_t* p, const char (&tag)[N]) {
  std::copy_n(tag, N - 1, p);
}

void Header(uint8_t* h, int rate, uint32_t data_bytes, uint32_t riff_bytes) {
  PutTag(h, "RIFF");
  Put32(h + 4, riff_bytes);
  PutTag(h + 8, "WAVEfmt ");
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, uint32_t(rate));
  Put32(h + 28, uint32_t(rate) * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  PutTag(h + 36, "data");
  Put32(h + 40, data_bytes);
}

// The bytes of p that reached the file: all n, or fewer with errno saying why.
size_t WriteAll(int fd, const uint8_t* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      break;
    }
    done += size_t(w);
  }
  return done;
}

}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  Close(ignored);
}

bool WavWriter::Fail(const std::string& what, std::string& error) {
  error = "cannot " + what + " " + path_ + ": " + std::strerror(errno);
  return false;
}

bool WavWriter::Open(const std::string& path, int rate, std::string& error) {
  path_ = path;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("write", error);
  return Adopt(fd, path, rate, error);
}

bool WavWriter::Adopt(int fd, const std::string& name, int rate, std::string& error) {
  path_ = name;
  rate_ = rate;
  fd_ = fd;
  // A pipe cannot have its header rewritten: it gets the streaming convention, sizes unknown.
  // A file given open (`>> file`) may hold the user's bytes before the WAV: only one that
  // starts here, and is not appended to, is a WAV of its own to rewrite.
  int flags = ::fcntl(fd_, F_GETFL);
  seekable_ = ::lseek(fd_, 0, SEEK_CUR) == 0 && flags >= 0 && !(flags & O_APPEND);
  uint8_t h[kHeaderBytes];
  Header(h, rate_, seekable_ ? 0 : 0xFFFFFFFFu, seekable_ ? uint32_t(kHeaderBytes - 8) : 0xFFFFFFFFu);
  if (WriteAll(fd_, h, sizeof h) != sizeof h) {
    Fail("write", error);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  block_.reserve(kBlockBytes);
  last_flush_ns_ = SteadyNs();
  return true;
}

bool WavWriter::Write(const std::vector<int16_t>& interleaved, std::string& error) {
  if (fd_ < 0 || interleaved.empty()) return true;
  size_t bytes = interleaved.size() * 2;
  if (bytes_on_disk_ + block_.size() + bytes > kMostDataBytes) {
    error = "cannot write " + path_ + ": a WAV file holds at most 4 GiB of sound";
    return false;
  }
  size_t at = block_.size();
  block_.resize(at + bytes);
  if (gain_ != 1.0) {
    for (size_t i = 0; i < interleaved.size(); ++i)
      Put16(block_.data() + at + 2 * i,
            uint16_t(int16_t(std::clamp(std::lround(interleaved[i] * gain_), -32768l, 32767l))));
  } else if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(block_.data() + at, interleaved.data(), bytes);
  } else {
    for (size_t i = 0; i < interleaved.size(); ++i)
      Put16(block_.data() + at + 2 * i, uint16_t(interleaved[i]));
  }
  if (block_.size() >= kBlockBytes || SteadyNs() - last_flush_ns_ >= kMostNsBetweenHeaders)
    return Flush(error);
  return true;
}

bool WavWriter::Flush(std::string& error) {
  last_flush_ns_ = SteadyNs();
  if (!block_.empty()) {
    size_t written = WriteAll(fd_, block_.data(), block_.size());
    bool complete = written == block_.size();
    bytes_on_disk_ += written;
    block_.clear();
    if (!complete) return KeepWholeFrames(error);
  }
  if (!seekable_) return true;
  // The header claims only what is already written: valid whenever the run is cut.
  if (!WriteHeader()) return Fail("update the header of", error);
  return true;
}

bool WavWriter::WriteHeader() {
  uint8_t h[kHeaderBytes];
  Header(h, rate_, uint32_t(bytes_on_disk_), uint32_t(bytes_on_disk_ + kHeaderBytes - 8));
  return ::pwrite(fd_, h, sizeof h, 0) == ssize_t(sizeof h);
}

// A write that stopped part way (a full disk, a size limit): every whole frame that reached
// the disk stays and the header claims exactly those; the file is finished there.
bool WavWriter::KeepWholeFrames(std::string& error) {
  Fail("write", error);
  bytes_on_disk_ -= bytes_on_disk_ % kFrameBytes;
  if (seekable_) {
    int kept = ::ftruncate(fd_, off_t(kHeaderBytes + bytes_on_disk_));
    bool header = WriteHeader();
    if (kept != 0 || !header) error += " (and the file could not be cut to its last whole frame)";
  }
  ::close(fd_);
  fd_ = -1;
  return false;
}

bool WavWriter::Close(std::string& error) {
  if (fd_ < 0) return true;
  bool ok = Flush(error);
  if (::close(fd_) != 0 && ok) ok = Fail("finish", error);
  fd_ = -1;
  return ok;
}

}  // namespace media
