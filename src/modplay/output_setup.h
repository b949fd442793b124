#pragma once
// The choice of mixing rate and sample format, made once before the module loads.
#include <cstdint>

extern uint8_t OutputDevice;  // 1 = Sound Blaster output set up
extern uint16_t MixRate;      // Hz; the card's real rate once output has started
extern uint8_t StereoOutput;
extern uint8_t SixteenBitOutput;
extern uint8_t CrossFeed;  // 1 = the stereo converters blend a quarter of each side into the other

constexpr uint16_t MinMixRate = 4000;
constexpr uint16_t MaxMixRate = 44100;
// A rate outside the range counts as its nearest end.
constexpr uint16_t ClampMixRate(uint16_t rate) {
  return rate < MinMixRate ? MinMixRate : rate > MaxMixRate ? MaxMixRate : rate;
}
// The highest rate a DSP of class 3 plays in stereo.
constexpr uint16_t MaxStereoRateClass3 = 22050;

void SetupOutput(uint8_t device, uint16_t rate, uint8_t stereo_wanted, uint8_t sixteen_bit_wanted);
// The settings SetupOutput makes once the card's class is known.
void SetOutputFormat(uint8_t dsp_class, uint16_t rate, uint8_t stereo_wanted, uint8_t sixteen_bit_wanted);
