#pragma once
#include <string>

namespace host {

// The show's length in machine time when nothing ends it early (both editions come within a
// few seconds of it): what a recording's progress counts towards.
constexpr double kShowSeconds = 248;

// "recording FILE: 42 s of about 248 s, 31x real time, about 7 s left": `done` seconds of the
// show recorded of about `total`, `wall` seconds after the recording began. The time left is
// not guessed before there is a speed to go by.
std::string RecordingProgress(const std::string& file, double done, double total, double wall);

}  // namespace host
