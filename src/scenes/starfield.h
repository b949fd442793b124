#pragma once
// Scene 2: stars flying out of a travelling vanishing point, behind three pictures.
#include <cstdint>
#include <string>

struct Star {
  int16_t X, Y;  // position relative to the vanishing point
  int16_t Z;     // depth: 255 when born, falling
  int16_t ScreenX, ScreenY;  // where the star was last drawn
};

constexpr uint16_t StarTotal = 200;
extern Star Stars[StarTotal + 1];  // numbered 1..200; entry 0 is unused
extern uint16_t StarIndex;
extern int16_t SpawnCentreX, SpawnCentreY, SpawnDepth;
extern uint8_t StarSpeed;

void ResetStar();
uint8_t StarColor();
void MoveStars(int16_t centre_x, int16_t centre_y, int16_t speed);
void EraseStars();
void SetStarColors();
void ShowPicture(const std::string& name);
void Starfield();
