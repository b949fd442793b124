// The card's interrupt line: finding it, the interrupt controllers, the handler's vector.
#include "base/system_helpers.h"
#include "pc/api.h"
#include "pc/runtime.h"
#include "sb/sb_dsp.h"
#include "sb/sb_output.h"

namespace {

constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21;
constexpr uint16_t kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kCascadeLine = 2;

// The lines a card can be jumpered to, with their probe handlers.
constexpr uint8_t kProbeLines[5] = {2, 3, 5, 7, 10};
constexpr uint8_t ProbeDmaChannels[3] = {0, 1, 3};
// Master mask with lines 2, 3, 5 and 7 open; slave mask with line 10 open.
constexpr uint8_t kProbeMasterOpen = 0x53, kProbeSlaveOpen = 0xFB;

uint8_t VectorOf(uint8_t line) { return uint8_t(line < 8 ? line + 0x08 : line + 0x68); }

template <uint8_t Line>
void IrqProbeHandler() {
  SbConfig.Irq = Line;
  if (Line >= 8) PicEoiSlave();
  PicEoiMaster();
}

constexpr pc::InterruptHandler kProbeHandlers[5] = {
    IrqProbeHandler<2>, IrqProbeHandler<3>, IrqProbeHandler<5>, IrqProbeHandler<7>, IrqProbeHandler<10>};

void ProbeIrqAndDma() {
  SbConfig.Irq = 0;
  SbConfig.Dma8 = 0;
  pc::FarPtr saved[5];
  for (int i = 0; i < 5; ++i) {
    saved[i] = pc::GetVector(VectorOf(kProbeLines[i]));
    pc::SetVector(VectorOf(kProbeLines[i]), pc::CodeAddress(kProbeHandlers[i]));
  }
  pc::Cli();
  uint8_t master = pc::In(kMasterMask), slave = pc::In(kSlaveMask);
  pc::Out(kMasterMask, master & kProbeMasterOpen);
  pc::Out(kSlaveMask, slave & kProbeSlaveOpen);
  pc::Sti();

  SbConfig.Stereo = 0;
  pc::FarPtr probe = rtl::GetMem(1);
  *pc::Ptr(probe) = 0x80;  // one byte of silence
  // One 8-bit byte at 20000 Hz: the DSP waits for the DMA channel it is wired to.
  DspWrite(kSetTimeConstant);
  DspWrite(uint8_t(256 - 1000000 / 20000));
  DspWrite(kSingle8);
  DspWriteCount(0);
  for (int i = 0; i < 3 && SbConfig.Irq == 0; ++i) {
    SbConfig.Dma8 = ProbeDmaChannels[i];
    DmaProgram(SbConfig.Dma8, probe, 1, 0);
    DelayMs(1);
    DmaMask(SbConfig.Dma8);
  }
  pc::In(SbConfig.ReadStatusPort);  // acknowledges the DSP's interrupt

  pc::Cli();
  pc::Out(kMasterMask, master);
  pc::Out(kSlaveMask, slave);
  pc::Sti();
  for (int i = 0; i < 5; ++i) pc::SetVector(VectorOf(kProbeLines[i]), saved[i]);
  rtl::FreeMem(probe, 1);
}

}  // namespace

void DetectIrqDma() {
  if (SbConfig.DspMajor >= 4) {
    // The SB16 tells its settings in the mixer; nothing is provoked.
    SbConfig.Irq = Sb16ReadIrq();
    Sb16ReadDma();
    return;
  }
  ProbeIrqAndDma();
}

void PicEoiMaster() { pc::Out(kMasterCommand, kEndOfInterrupt); }
void PicEoiSlave() { pc::Out(kSlaveCommand, kEndOfInterrupt); }

void PicUnmaskIrq(uint8_t line) {
  uint16_t port = line <= 7 ? kMasterMask : kSlaveMask;
  pc::Cli();
  pc::Out(port, uint8_t(pc::In(port) & ~(1u << (line & 7))));
  pc::Sti();
  if (line >= 8) PicUnmaskIrq(kCascadeLine);
}

void PicMaskIrq(uint8_t line) {
  // The cascade stays open: other slave lines may be in use. A card on line 2 is the AT's
  // IRQ 9 behind it, which the BIOS keeps open for such cards; neither is masked.
  if (line == kCascadeLine) return;
  uint16_t port = line <= 7 ? kMasterMask : kSlaveMask;
  pc::Cli();
  pc::Out(port, uint8_t(pc::In(port) | (1u << (line & 7))));
  pc::Sti();
}

void InstallIrqHandler(void (*handler)()) {
  uint8_t vector = VectorOf(SbConfig.Irq);
  SbConfig.OldIrqVector = pc::GetVector(vector);
  pc::SetVector(vector, pc::CodeAddress(handler));
  PicUnmaskIrq(SbConfig.Irq);
}

void RemoveIrqHandler() {
  PicMaskIrq(SbConfig.Irq);
  pc::SetVector(VectorOf(SbConfig.Irq), SbConfig.OldIrqVector);
}
