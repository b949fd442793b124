#pragma once
// The two animated scenes on a started-up program: pictures in a temporary directory, frame
// ends and fade steps recorded as the scene runs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/edition.h"
#include "support/program_fixture.h"

namespace test {

// A 320 x 200 version-5 PCX picture in colours 0..31, about half of it black; the variant
// changes both the pixels and the palette.
uint8_t PicturePixel(int variant, int x, int y);
uint8_t PicturePaletteByte(int variant, int i);  // 8-bit, as stored in the file
void WritePicture(const std::string& path, int variant);

// The starfield's three pictures, variants 1, 2 and 3 in the order the scene shows them.
extern const char* const StarPictures[3];

struct SceneUnderTest : ProgramUnderTest {
  explicit SceneUnderTest(const Edition& edition = RecordingEdition());
  ~SceneUnderTest();

  // Machine time of each frame's end: the tick on which FrameTicks reached TicksPerFrame.
  const std::vector<int64_t>& frame_ends() const;
  // One character per frame: 'p' when the frame was followed by a fade step over colours
  // 0..31, 's' over the star colours 32..47, '-' when by none.
  std::string fades() const;
  int64_t tick_ns() const;
  // Runs inside the timer interrupt at each frame's end, before the frame's erase or fade.
  void on_frame_end(std::function<void()> probe);

  std::string directory;
};

}  // namespace test
