#pragma once
// What a real-mode program can do with the machine it runs on: the CPU's port and
// interrupt instructions, the vector table, the BIOS services. The program includes this
// (and pc/runtime.h) and nothing else of the machine.
#include <cstdint>
#include <string>

#include "pc/far_ptr.h"

namespace pc {

uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);
void Cli();
void Sti();
void Hlt();

using InterruptHandler = void (*)();
FarPtr GetVector(uint8_t n);
void SetVector(uint8_t n, FarPtr address);
// The far address of one of the program's interrupt handlers.
FarPtr CodeAddress(InterruptHandler handler);
// pushf; call far [address]: runs a handler as an interrupt would enter it.
void CallInterruptHandler(FarPtr address);

// The host address of a byte of conventional memory.
uint8_t* Linear(uint32_t physical);
inline uint8_t* Ptr(FarPtr p) { return Linear(p.Linear()); }

}  // namespace pc

namespace bios {
void SetVideoMode(uint8_t mode);                                 // int 10h, AH=00h
void SetCursorPosition(uint8_t page, uint8_t row, uint8_t col);  // int 10h, AH=02h
bool Wait(uint32_t microseconds);                                // int 15h, AH=86h
}  // namespace bios

namespace dos {
int ParamCount();
std::string ParamStr(int i);
void GetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);
}  // namespace dos
