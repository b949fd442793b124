#pragma once
// The program's entry and start-up, the same in both editions but for the places their
// Edition describes.
#include <cstdint>
#include <string>

#include "pc/far_ptr.h"

constexpr uint32_t MinFreeMemory = 522240;  // demo-sb's least free heap at start
constexpr uint16_t OutputRate = 22050;
constexpr uint16_t FrameRate = 65;

extern uint8_t SoundEnabled;
extern std::string CardOption;
extern pc::FarPtr VirtualScreenBlock;  // the heap block behind VirtualScreen

void MainProgram();
// Every variable of the program (its sound path's through the edition) as a freshly loaded
// program has it: what a run in a process that has run the program before starts with.
void ForgetProgramState();
void StartUp();
[[noreturn]] void ShowHelp();
[[noreturn]] void NoBugsJoke();
