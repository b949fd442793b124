#pragma once
// Scene 4: pages of greetings in a 12 x 12 bitmap font over a picture, then the fade-out.
#include <cstdint>
#include <string>

void Greetings();
