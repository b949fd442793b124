/*
 * Runs the show once as a silent child process, measures the sound it writes to a pipe, and turns
 * the result into a gain for the real captures. MeasuringWords makes the child's arguments,
 * MeasureShow runs it and feeds the samples to a meter, and GainFor turns the two measurements
 * into a gain that Describe words for the user. MeasureShow's results mean something only when it
 * returns true.
 */
#include "host/native/loudness_pass.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "host/native/end_signals.h"
#include "media/loudness.h"

namespace host {

namespace {
constexpr double kHighestTruePeak = -1.0;  // dBTP
constexpr size_t kWavHeader = 44;
}  // namespace

LoudnessGain GainFor(double target_lufs, double measured_lufs, double true_peak_db) {
  LoudnessGain g;
  g.measured_lufs = measured_lufs;
  g.true_peak_db = true_peak_db;
  g.gain_db = target_lufs - measured_lufs;
  // The peak moves by the same dB as the loudness, so the ceiling can cut the gain. Target -14,
  // measured -20, peak -4: +6 dB would put the peak at +2, so the gain becomes +3 and the result
  // -17 LUFS.
  if (true_peak_db + g.gain_db > kHighestTruePeak) {
    g.gain_db = kHighestTruePeak - true_peak_db;
    g.limited = true;
  }
  return g;
}

// The target is not stored, so pass the one GainFor was given.
std::string LoudnessGain::Describe(double target_lufs) const {
  char text[256];
  if (limited)
    std::snprintf(text, sizeof text,
                  "loudness: the show measures %.1f LUFS with its true peak at %.1f dBTP; %+.1f dB would "
                  "take it past -1 dBTP, so the captures get %+.1f dB (%.1f LUFS instead of %.1f)",
                  measured_lufs, true_peak_db, target_lufs - measured_lufs, gain_db, measured_lufs + gain_db,
                  target_lufs);
  else
    std::snprintf(text, sizeof text,
                  "loudness: the show measures %.1f LUFS; the captures get %+.1f dB (%.1f LUFS)",
                  measured_lufs, gain_db, measured_lufs + gain_db);
  return text;
}

std::vector<std::string> MeasuringWords(const std::vector<std::string>& words,
                                        const std::string& time_of_day) {
  // Options of the captures and the window: the first pass has none of them.
  static const std::set<std::string> with_value = {
      "--wav",      "--record", "--snapshot", "--record-fps", "--record-size", "--capture-dir",
      "--loudness", "--scale",  "--aspect",   "--volume",     "--time"};
  static const std::set<std::string> flags = {"--headless", "--realtime", "--fullscreen", "--xray"};
  // MeasureShow reads the sound from standard output, hence "--wav -". The user's own --time is
  // dropped below, as this one replaces it.
  std::vector<std::string> out = {"--headless", "--wav", "-", "--time", time_of_day};
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    std::string name = w.substr(0, w.find('='));
    if (w.rfind("--", 0) == 0 && (flags.count(name) || with_value.count(name))) {
      // "--scale 2" takes two words, "--scale=2" one.
      if (with_value.count(name) && w.find('=') == std::string::npos) ++i;  // and its value
      continue;
    }
    out.push_back(w);
  }
  return out;
}

bool MeasureShow(const std::vector<std::string>& words, double& lufs, double& true_peak_db,
                 std::string& error) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::string("cannot measure the loudness: ") + std::strerror(errno);
    return false;
  }
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  // execv wants writable char pointers; argv points into these strings, so they must stay
  // unchanged until the fork.
  std::vector<std::string> copy = words;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDERR_FILENO);  // the end screen goes with the sound's header onto stderr: not wanted
    ::execv(self.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    error = std::string("cannot measure the loudness: ") + std::strerror(errno);
    return false;
  }
  media::LoudnessMeter meter;
  std::vector<uint8_t> bytes(1 << 16);
  std::vector<int16_t> frames;
  size_t header_left = kWavHeader;
  uint8_t odd = 0;
  bool have_odd = false, have_sample = false;
  int16_t sample = 0;
  // Reading ends when no write end is left open, so the parent's copy had to be closed first.
  // Waiting for the child before draining the pipe could block both.
  for (;;) {
    ssize_t n = ::read(pipe_fds[0], bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The header may come in pieces: after a read of 30 bytes, 14 are still to skip.
    size_t at = std::min(header_left, size_t(n));
    header_left -= at;
    frames.clear();
    if (have_sample) frames.push_back(sample);  // the left half of a frame cut by the last read
    have_sample = false;
    for (; at < size_t(n); ++at) {
      if (!have_odd) {
        odd = bytes[at];
        have_odd = true;
      } else {
        // Low byte first: 0x34 then 0x12 gives 0x1234.
        frames.push_back(int16_t(uint16_t(odd | bytes[at] << 8)));
        have_odd = false;
      }
    }
    // The meter gets whole stereo frames. Seven sound bytes give one frame, a left sample and an
    // odd byte, both kept for the next read.
    if (frames.size() % 2) {
      sample = frames.back();
      have_sample = true;
      frames.pop_back();
    }
    meter.Add(frames);
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the exit status, as Ctrl-C in a terminal reaches the child too and would look
  // like a failed pass.
  if (EndSignalled()) {
    error = "the run was ended while its loudness was measured";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "cannot measure the loudness: the first pass of the show failed";
    return false;
  }
  lufs = meter.IntegratedLufs();
  true_peak_db = meter.TruePeakDb();
  // GainFor would turn a loudness that is not finite into a gain that is not finite.
  if (!std::isfinite(lufs)) {
    error = "cannot set the loudness: the show is silent (try -card1 for the music)";
    return false;
  }
  return true;
}

}  // namespace host
