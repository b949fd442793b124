#pragma once

namespace host {

// How a recording is made, beyond its file's kind: what --record-fps, --record-size and
// --loudness chose.
struct VideoSettings {
  int fps = 0;  // frames per second; 0: the display's own rate, every retrace a frame
  // The video's lines for a 4:3 picture (720, 1080, 1440, 2160); 0: the VGA's own pixels,
  // marked 5:6; -1: the kind's own (the lossless one keeps the pixels, the others 720).
  int lines = -1;
  double gain = 1.0;  // every sound sample is multiplied by it
};

}  // namespace host
