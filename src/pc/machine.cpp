/*
 * Wires the devices to one clock and one port bus, and runs the program's port accesses, halts and
 * interrupts against them. Each port access first moves machine time on, which runs due events;
 * these may raise requests at the PIC, and while the interrupt flag is set the requests are
 * delivered through the vector table. A vector holds a made-up far address, which a map turns back
 * into the host function to call.
 */
#include "pc/machine.h"

#include <cstdio>

namespace pc {

namespace detail {
Machine* current_machine = nullptr;
void NoMachineRunning() { throw MachineFault("no machine is running"); }
}  // namespace detail

void SetTheMachine(Machine* machine) { detail::current_machine = machine; }

// Members are built in the order the header declares them, and that order matters: Dos reads
// config() in its constructor, and the devices take references to the clock, memory and other
// devices declared before them.
Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      clock_(config_.clock),
      pit_(clock_, [this] { pic_.Raise(0); }),
      vga_(clock_, memory_),
      keyboard_(clock_, [this] { pic_.Raise(1); }),
      dma_(memory_),
      sound_blaster_(clock_, ports_, pic_, dma_, audio_, config_.sound_blaster),
      ultrasound_(ports_, config_.ultrasound),
      bios_(*this),
      dos_(*this) {
  ports_.Map(0x20, 0x21, &pic_);
  ports_.Map(0xA0, 0xA1, &pic_);
  ports_.Map(Pit::kChannel0, Pit::kControl, &pit_);
  ports_.Map(Keyboard::kData, Keyboard::kData, &keyboard_);
  ports_.Map(Keyboard::kSystemControl, Keyboard::kSystemControl, &keyboard_);
  ports_.Map(Keyboard::kStatus, Keyboard::kStatus, &keyboard_);
  ports_.Map(Vga::kPelMask, Vga::kDacData, &vga_);
  ports_.Map(Vga::kInputStatus, Vga::kInputStatus, &vga_);
  ports_.Map(0x00, 0x0F, &dma_);
  ports_.Map(0x80, 0x8F, &dma_);
  ports_.Map(0xC0, 0xDF, &dma_);
  pit_.Start();
  vga_.Start();
  bios_.PowerOn(config_.start_time_of_day);
}

Machine::~Machine() {
  if (detail::current_machine == this) detail::current_machine = nullptr;
}

uint8_t Machine::In(uint16_t port) {
  RunUntil(clock_.now() + kPortCycle);
  // A program spinning on the input status register sees nothing new until it changes,
  // so the clock may run straight to that change.
  bool status = port == Vga::kInputStatus;
  // The skip needs two status reads in a row, so a lone read sees the present state. The flag is
  // tested only after the bus cycle has run, because a handler entered there may have changed it
  // with port accesses of its own.
  if (status && last_access_was_status_read_) RunUntil(vga_.NextStatusChange());
  last_access_was_status_read_ = status;
  uint8_t value = ports_.ReadWith(port, vga_);
  if (port_trace) port_trace(false, port, value);
  DeliverInterrupts();
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  RunUntil(clock_.now() + kPortCycle);
  last_access_was_status_read_ = false;
  if (port_trace) port_trace(true, port, value);
  ports_.WriteWith(port, value, vga_);
  DeliverInterrupts();
}

void Machine::Sti() {
  interrupt_flag_ = true;
  InterruptPoint();
}

void Machine::Hlt() {
  last_access_was_status_read_ = false;
  clock_.RunDue();
  // The CPU sleeps until an interrupt is taken.
  while (!(interrupt_flag_ && pic_.PendingVector() >= 0)) {
    if (!clock_.HasEvents()) throw MachineFault("hlt with nothing left to wake the machine");
    clock_.AdvanceTo(clock_.NextEventTime());
    if (!interrupt_flag_) return;  // only an NMI would wake it; do not hang the host
  }
  DeliverInterrupts();
}

void Machine::InterruptPoint() {
  clock_.RunDue();
  DeliverInterrupts();
}

void Machine::RunEventsUntil(Nanoseconds when) {
  // Time stops at each event so that a handler runs at the moment of its interrupt, not at the end
  // of the span. The next event is asked for again on each pass, since events and handlers may
  // schedule more.
  while (clock_.NextEventTime() <= when) {
    clock_.AdvanceTo(clock_.NextEventTime());
    DeliverInterrupts();
  }
  clock_.AdvanceTo(when);
  DeliverInterrupts();
}

void Machine::DeliverRequests() {
  while (interrupt_flag_) {
    int vector = pic_.Acknowledge();
    if (vector < 0) return;
    CallInterruptHandler(GetVector(uint8_t(vector)));
  }
}

FarPtr Machine::GetVector(uint8_t n) const {
  // An entry is four bytes, offset first: vector 8 has its offset at 0x20 and its segment at 0x22.
  return FarPtr{memory_.Read16(n * 4u + 2), memory_.Read16(n * 4u)};
}

void Machine::SetVector(uint8_t n, FarPtr address) {
  memory_.Write16(n * 4u, address.offset);
  memory_.Write16(n * 4u + 2, address.segment);
}

FarPtr Machine::CodeAddress(Handler handler, uint16_t segment) {
  auto it = handler_addresses_.find(handler);
  // A function keeps the address it was first given, so a repeated call ignores the segment
  // argument.
  if (it != handler_addresses_.end()) return it->second;
  FarPtr address = CodeAddress([handler] { handler(); }, segment, "program code");
  handler_addresses_[handler] = address;
  return address;
}

FarPtr Machine::CodeAddress(std::function<void()> handler, uint16_t segment, const std::string& name) {
  // The BIOS segment has its own counter and all other segments share one. The first program
  // handler gets 1000:0100, stored under 0x10100, and the next 1000:0110.
  uint16_t& next = next_code_offset_[segment == kBiosSegment ? 1 : 0];
  FarPtr address{segment, next};
  next = uint16_t(next + 0x10);
  code_[address.Linear()] = {std::move(handler), name};
  return address;
}

std::string Machine::CodeName(FarPtr address) const {
  auto it = code_.find(address.Linear());
  return it == code_.end() ? std::string() : it->second.second;
}

namespace {
// Out of line: the text's buffer would otherwise take stack in every interrupt delivery.
[[noreturn]] __attribute__((noinline)) void NoCodeAt(FarPtr address) {
  char text[64];
  std::snprintf(text, sizeof text, "jump to %04X:%04X, where there is no code", address.segment,
                address.offset);
  throw MachineFault(text);
}
}  // namespace

void Machine::CallInterruptHandler(FarPtr address) {
  auto it = code_.find(address.Linear());
  if (it == code_.end()) NoCodeAt(address);
  // The saved flag is local, so nested handlers each restore their own caller's state, and an Sti
  // inside a handler ends with it.
  bool flag = interrupt_flag_;
  interrupt_flag_ = false;
  it->second.first();
  interrupt_flag_ = flag;  // IRET restores the flags pushed on entry
}

}  // namespace pc
