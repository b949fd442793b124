#pragma once

#include "common/indexed_image.h"

namespace zephor::tools::pictures {

// The opening title: landscape in 0..7, neon horizon and grid in 8, lettering in 9..16.
IndexedImage make_title();
// A fractal mountain lake at sunset, colours 0..31.
IndexedImage make_dusk_lake();
// Scenes the cyan starfield flies behind: colour 0 is pure black and is the only see-through colour.
IndexedImage make_ringed_planet();
IndexedImage make_chrome_logo();
IndexedImage make_moon();
// Dim backdrop for the magenta greetings text.
IndexedImage make_greetings_backdrop();

}  // namespace zephor::tools::pictures
