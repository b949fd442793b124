#pragma once
// The choice of mixing rate and sample format, made once before the module loads.
#include <cstdint>

extern uint8_t OutputDevice;  // 1 = Sound Blaster output set up
extern uint16_t MixRate;
extern uint8_t StereoOutput;
extern uint8_t SixteenBitOutput;
extern uint8_t CrossFeed;

void SetupOutput(uint8_t device, uint16_t rate, uint8_t stereo_wanted, uint8_t sixteen_bit_wanted);
