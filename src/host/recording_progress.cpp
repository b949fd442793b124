/*
 * Formats one progress line for a recording, adding speed and time left once both can be worked
 * out.
 */
#include "host/recording_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

std::string RecordingProgress(const std::string& file, double done, double total, double wall) {
  char text[128];
  int n = std::snprintf(text, sizeof text, "%.0f s of about %.0f s", std::floor(done), total);
  // `done` above 0 keeps the division below defined.
  if (wall >= 0.5 && done > 0) {
    double speed = done / wall;
    // Past the estimated total, the time left stays at 0.
    double left = std::max(0.0, total - done) / speed;
    n += std::snprintf(text + n, sizeof text - size_t(n), ", %.*fx real time, about %.0f s left",
                       speed < 10 ? 1 : 0, speed, std::ceil(left));
  }
  return "recording " + file + ": " + text;
}

}  // namespace host
