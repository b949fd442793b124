/*
 * Forwards the program's port, interrupt, memory, BIOS and DOS calls to the machine that
 * TheMachine returns. No state is kept here, so each call acts on that machine's own. SetVideoMode
 * and GetTime pass an interrupt point before their service runs; the other BIOS and DOS calls go
 * straight through.
 */
#include "pc/api.h"

#include "pc/machine.h"

namespace pc {

uint8_t In(uint16_t port) { return TheMachine().In(port); }
void Out(uint16_t port, uint8_t value) { TheMachine().Out(port, value); }
void Cli() { TheMachine().Cli(); }
void Sti() { TheMachine().Sti(); }
void Hlt() { TheMachine().Hlt(); }
FarPtr GetVector(uint8_t n) { return TheMachine().GetVector(n); }
void SetVector(uint8_t n, FarPtr address) { TheMachine().SetVector(n, address); }
FarPtr CodeAddress(InterruptHandler handler) { return TheMachine().CodeAddress(handler); }
void CallInterruptHandler(FarPtr address) { TheMachine().CallInterruptHandler(address); }
uint8_t* Linear(uint32_t physical) { return TheMachine().memory().At(physical); }

}  // namespace pc

namespace bios {
void SetVideoMode(uint8_t mode) {
  pc::TheMachine().InterruptPoint();
  pc::TheMachine().bios().SetVideoMode(mode);
}
void SetCursorPosition(uint8_t page, uint8_t row, uint8_t col) {
  pc::TheMachine().bios().SetCursorPosition(page, row, col);
}
bool Wait(uint32_t microseconds) { return pc::TheMachine().bios().Wait(microseconds); }
}  // namespace bios

namespace dos {
int ParamCount() { return pc::TheMachine().dos().ParamCount(); }
std::string ParamStr(int i) { return pc::TheMachine().dos().ParamStr(i); }
void GetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  // Comes before the time is read, so a loop that polls the clock reaches an interrupt point on
  // each pass.
  pc::TheMachine().InterruptPoint();
  pc::TheMachine().dos().GetTime(hour, minute, second, hundredths);
}
}  // namespace dos
