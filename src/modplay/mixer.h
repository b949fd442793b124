#pragma once
// The software mixer: every active channel into one block of 16-bit sums, then one of six
// converters into the half of the card's double buffer that has just been played.
#include <cstdint>

#include "pc/far_ptr.h"

constexpr int MixFrames = 920;                // room for a block at 46000 Hz
constexpr uint32_t StepDividend = 886362240;  // Amiga clock * 256: 8.8 steps at any rate

// MixFrames frames of (left, right) signed words, frame f at [2 f]; sums wrap.
extern int16_t MixBuffer[2 * MixFrames];

// Block geometry, fixed by the player start.
extern uint32_t StepConstant;  // StepDividend div MixRate
extern uint16_t FramesPerBlock;
extern uint16_t HalfLength;  // bytes in one half of the DmaBuffer
// The smallest period whose step still fits in 16 bits at this rate.
extern uint16_t MinMixPeriod;

// The double buffer inside its heap block, and the half the next conversion fills.
extern pc::FarPtr DmaBlock;
extern pc::FarPtr DmaBuffer;
extern pc::FarPtr CurrentHalf;
extern uint8_t HalfToggle;
extern uint8_t TickBusy;

using Converter = void (*)();
extern Converter SelectedConverter;

void MixVoice(uint8_t channel, uint8_t side);  // side 1 = left, anything else = right
void MixAllChannels();

void Convert8Mono();
void Convert8Stereo();
void Convert8StereoCross();
void Convert16Mono();
void Convert16Stereo();
void Convert16StereoCross();
void SelectConverter();

// Sets the block geometry for a rate; rates outside the output set-up's range count as its
// nearest end, so the divisions and the block always fit.
void SetBlockGeometry(uint16_t rate, uint8_t stereo, uint8_t sixteen_bit);
