#pragma once
// Where a module's playback stands after a read: what changes from one block to the next,
// taken together so that it can travel with the block it belongs to.
#include <array>

#include <libopenmpt/libopenmpt.hpp>

namespace engine {

struct SongPosition {
  static constexpr int kLevels = 8;  // the channels whose levels are kept
  int order = 0, pattern = 0, row = 0, speed = 0, tempo = 0;
  int sounding = 0;                    // channels the decoder has sounding
  std::array<float, kLevels> level{};  // of channels 0..kLevels-1, as the decoder gives them
  bool operator==(const SongPosition&) const = default;
};

// The module's position now. The caller keeps every other use of the module away meanwhile.
SongPosition PositionOf(const openmpt::module& module);

}  // namespace engine
