#pragma once
// The x-ray view: the panel the core draws beside the show's picture, from what the machine
// and the program let it read. The program never sees it; a run with it on is the run with it
// off, frame for frame and sample for sample.
#include <cstdint>
#include <vector>

#include "host/xray/panel.h"
#include "host/xray/readings.h"

namespace host::xray {

class XrayView {
 public:
  static constexpr int kPairWidth = 2 * kPanelWidth;

  XrayView(pc::Machine& machine, const Edition* edition) : watch_(machine, edition) {}
  // At every retrace while the view is on: the readings of that moment.
  void OnRetrace(int64_t frame) { watch_.Take(frame); }
  // The readings of this moment, between two retraces; the last frame's changes still count
  // from the retrace before.
  void Look(int64_t frame) { watch_.Take(frame, false); }
  const Readings& readings() const { return watch_.readings(); }
  // The show's 320 x 200 picture and the panel side by side, kPairWidth x 200.
  const uint32_t* Pair(const uint32_t* show);

 private:
  Watch watch_;
  std::vector<uint32_t> pair_ = std::vector<uint32_t>(size_t(kPairWidth) * kPanelHeight);
};

}  // namespace host::xray
