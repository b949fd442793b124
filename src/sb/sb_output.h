#pragma once
// The card's interrupt and DMA side: detection, the DMA controllers, double-buffered output.
#include <cstdint>

#include "pc/far_ptr.h"

void DetectIrqDma();
void PicEoiMaster();
void PicEoiSlave();
void PicUnmaskIrq(uint8_t line);
void PicMaskIrq(uint8_t line);
void InstallIrqHandler(void (*handler)());
void RemoveIrqHandler();
void DmaProgram(uint8_t channel, pc::FarPtr buffer, uint32_t length, uint8_t auto_init);
void DmaMask(uint8_t channel);
void DspStartTransfer();
void SbStartOutput(pc::FarPtr buffer, uint16_t half_length, uint16_t& rate, void (*callback)());
void SbStopOutput();
void SbIrqHandler();
