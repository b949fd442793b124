#pragma once
// Scene 2: stars flying out of a travelling vanishing point, behind three pictures.
#include <cstdint>
#include <string>

struct Star {
  int16_t X, Y;              // position relative to the vanishing point
  int16_t Z;                 // depth: 255 when born, falling
  int16_t ScreenX, ScreenY;  // where the star was last drawn
};

constexpr uint16_t StarTotal = 200;
extern Star Stars[StarTotal + 1];  // numbered 1..200; entry 0 is unused
extern uint16_t StarIndex;
extern int16_t SpawnCentreX, SpawnCentreY, SpawnDepth;
extern uint8_t StarSpeed;

// The 16 star colours, black at the far end to bright cyan up close; pictures keep below them.
constexpr uint8_t FirstStarColor = 32, LastStarColor = 47;

// ResetStar and StarColor act on star StarIndex.
void ResetStar();
// A depth beyond 0..255 takes the colour of the nearest depth inside it, so every star drawn
// is one that EraseStars takes away again.
uint8_t StarColor();
// Moves, draws or re-seeds every star for one frame; a re-seeded star makes the pass skip the
// star after it.
void MoveStars(int16_t centre_x, int16_t centre_y, int16_t speed);
void EraseStars();
void SetStarColors();
void ShowPicture(const std::string& name);
void Starfield();
