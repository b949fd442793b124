// The player settings and the format table by DSP class.
#include "modplay/output_setup.h"

uint8_t OutputDevice;
uint16_t MixRate;
uint8_t StereoOutput;
uint8_t SixteenBitOutput;
uint8_t CrossFeed;

void SetOutputFormat(uint8_t dsp_class, uint16_t rate, uint8_t stereo_wanted, uint8_t sixteen_bit_wanted) {
  OutputDevice = 1;
  CrossFeed = 1;
  rate = ClampMixRate(rate);
  switch (dsp_class) {
    case 1:
    case 2:
      MixRate = rate;
      StereoOutput = 0;
      SixteenBitOutput = 0;
      break;
    case 3:
      if (stereo_wanted != 0) {
        MixRate = rate > MaxStereoRateClass3 ? MaxStereoRateClass3 : rate;
        StereoOutput = 1;
      } else {
        MixRate = rate;
        StereoOutput = 0;
      }
      SixteenBitOutput = 0;
      break;
    case 4:
      MixRate = rate;
      StereoOutput = stereo_wanted != 0 ? 1 : 0;
      SixteenBitOutput = sixteen_bit_wanted != 0 ? 1 : 0;
      break;
    default:
      // Only a detected card gets here, and every detected DSP has a class of 1..4.
      break;
  }
}
