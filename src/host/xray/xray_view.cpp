/*
 * Joins the show's picture, on the left, and the panel, on the right, in one buffer that the next
 * call overwrites.
 */
#include "host/xray/xray_view.h"

#include <algorithm>

namespace host::xray {

const uint32_t* XrayView::Pair(const uint32_t* show) {
  for (int y = 0; y < kPanelHeight; ++y)
    std::copy(show + y * kPanelWidth, show + (y + 1) * kPanelWidth, pair_.begin() + y * kPairWidth);
  DrawPanel(watch_.readings(), pair_.data() + kPanelWidth, kPairWidth);
  return pair_.data();
}

}  // namespace host::xray
