#pragma once
// The music and sound engine demo-gus links (pending).
#include <cstdint>
#include <string>

uint8_t EngineMusicVolume(uint8_t volume);
