#pragma once
// Player start and stop, and what runs in the card's interrupt between them.
#include <cstdint>

#include "modplay/module.h"

// Resets playback, builds the buffers and starts the card's output.
void StartPlayer(ModuleInfo& module);
// Stops the card and releases the DMA block; nothing after an output set-up that found no card.
void StopPlayer(ModuleInfo& module);

// Everything of the start but the card: the playback position, the channels, the block
// geometry, the silent double buffer and the converter.
void PreparePlayer(ModuleInfo& module);
// Places a double buffer of `size` bytes inside one 64 KiB physical page.
void AllocDmaBuffer(uint16_t size);
// The card has played a half: refill it, turn to the other, tick and mix the next block.
void SoundCallback();
