// Output set-up against the detected card.
#include "modplay/output_setup.h"

#include "sb/sb_dsp.h"
#include "sb/sb_output.h"

// A device other than 1 returns before detection and keeps the settings; otherwise detection
// precedes the DSP class read.
void SetupOutput(uint8_t device, uint16_t rate, uint8_t stereo_wanted, uint8_t sixteen_bit_wanted) {
  if (device != 1) return;
  DetectIrqDma();
  SetOutputFormat(DspClass(), rate, stereo_wanted, sixteen_bit_wanted);
}
