/*
 * Keeps the name of the picture noted last in a fixed buffer.
 */
#include "shell/program_probe.h"

#include <algorithm>

ScenePlace Place;

void NotePicture(std::string_view name) {
  // Longer names are cut to leave room for the closing zero.
  size_t n = std::min(name.size(), sizeof Place.Picture - 1);
  std::copy_n(name.begin(), n, Place.Picture);
  Place.Picture[n] = 0;
}
