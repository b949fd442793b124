#pragma once
#include <string>
#include <vector>

namespace host {

// What a first, headless pass of the same show measured, and the one gain that brings the
// captures to the loudness asked for.
struct LoudnessGain {
  double measured_lufs = 0, true_peak_db = 0;
  double gain_db = 0;    // what the captures get
  bool limited = false;  // less than asked for: the true peak would have passed -1 dBTP
  std::string Describe(double target_lufs) const;
};

// The gain to `target_lufs` for a sound of `measured_lufs` whose true peak is
// `true_peak_db`: never so much that the peak passes -1 dBTP.
LoudnessGain GainFor(double target_lufs, double measured_lufs, double true_peak_db);

// The words of this run's first pass: the same show (program parameters, machine, keys and
// the time of day `time_of_day`, HH:MM:SS), headless, with its sound on standard output and
// no other capture.
std::vector<std::string> MeasuringWords(const std::vector<std::string>& words,
                                        const std::string& time_of_day);

// Runs this program (/proc/self/exe) with `words` and measures the sound it writes on its
// standard output; false with `error` set when it could not.
bool MeasureShow(const std::vector<std::string>& words, double& lufs, double& true_peak_db,
                 std::string& error);

}  // namespace host
