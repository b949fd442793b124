#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/audio_out.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dma.h"
#include "pc/dos.h"
#include "pc/far_ptr.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/port_bus.h"
#include "pc/sound_blaster/sound_blaster.h"
#include "pc/ultrasound.h"
#include "pc/vga.h"

namespace pc {

// The process ended through DOS (exit, a run-time stop): unwinds to the host from anywhere,
// an interrupt handler included.
struct ProcessExit {
  int code;
};

// The program did something a real PC would crash or hang on (a jump through a vector that
// holds no code, a halt with interrupts off and nothing to wake it).
struct MachineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MachineConfig {
  Clock::Mode clock = Clock::Mode::Virtual;
  uint32_t free_kb = 560;           // free conventional memory for the program's heap
  int32_t start_time_of_day = 0;    // seconds after midnight at power-on
  std::vector<std::string> params;  // the program's command line, word by word
  SoundBlasterConfig sound_blaster;
  UltraSoundConfig ultrasound;
  std::string directory = ".";  // the current directory of the DOS session
  // Where the program's console output goes; standard output unless set.
  std::function<void(std::string_view)> console;
};

// A small PC/AT: the devices the programs touch, the BIOS and DOS, on one clock.
//
// The program runs on the host thread; it enters the machine at interrupt points (port
// access, sti, hlt, BIOS and DOS calls), where due device events run and pending interrupts
// are delivered to the handlers in the vector table. A handler is a host function with a far
// address of its own; it is entered with interrupts disabled, as the CPU enters one.
class Machine {
 public:
  using Handler = void (*)();
  static constexpr Nanoseconds kPortCycle = kMicrosecond;  // one ISA bus cycle
  static constexpr uint16_t kBiosSegment = 0xF000;
  static constexpr uint16_t kProgramCodeSegment = 0x1000;

  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Clock& clock() { return clock_; }
  Memory& memory() { return memory_; }
  PortBus& ports() { return ports_; }
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }
  Vga& vga() { return vga_; }
  Keyboard& keyboard() { return keyboard_; }
  Dma& dma() { return dma_; }
  SoundBlaster& sound_blaster() { return sound_blaster_; }
  UltraSound& ultrasound() { return ultrasound_; }
  AudioOut& audio() { return audio_; }
  Bios& bios() { return bios_; }
  Dos& dos() { return dos_; }

  // --- The CPU as the program sees it.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  void Cli() { interrupt_flag_ = false; }
  void Sti();
  void Hlt();
  bool interrupt_flag() const { return interrupt_flag_; }
  void set_interrupt_flag(bool on) { interrupt_flag_ = on; }

  // Interrupt vector table at 0000:0000.
  FarPtr GetVector(uint8_t n) const;
  void SetVector(uint8_t n, FarPtr address);
  // The far address of a host function as code in the given segment.
  FarPtr CodeAddress(Handler handler, uint16_t segment = kProgramCodeSegment);
  FarPtr CodeAddress(std::function<void()> handler, uint16_t segment, const std::string& name);
  // Runs the code at `address` as an interrupt handler: flags pushed, interrupts disabled on
  // entry, the caller's flags back on return.
  void CallInterruptHandler(FarPtr address);
  // Software interrupt through the vector table.
  void Interrupt(uint8_t n) { CallInterruptHandler(GetVector(n)); }
  std::string CodeName(FarPtr address) const;

  // An interrupt point: runs due events, then delivers interrupts if the flag allows.
  void InterruptPoint();
  // Lets machine time run to `when`, serving events and (when enabled) interrupts.
  void RunUntil(Nanoseconds when) {
    if (clock_.NextEventTime() <= when) {
      RunEventsUntil(when);
    } else {
      clock_.AdvanceTo(when);
      DeliverInterrupts();
    }
  }

  // Sees every port access the program makes (tests record the exact bytes with it).
  std::function<void(bool is_write, uint16_t port, uint8_t value)> port_trace;

  // Called whenever a frame has been shown (start of vertical retrace); host front ends
  // hang their presentation, capture and event polling here.
  void set_retrace_listener(std::function<void()> f) { vga_.set_retrace_listener(std::move(f)); }

 private:
  // Every port access and event ends here; most find no request.
  void DeliverInterrupts() {
    if (interrupt_flag_ && pic_.HasRequest()) DeliverRequests();
  }
  void DeliverRequests();
  void RunEventsUntil(Nanoseconds when);

  MachineConfig config_;
  Clock clock_;
  Memory memory_;
  PortBus ports_;
  Pic pic_;
  Pit pit_;
  Vga vga_;
  Keyboard keyboard_;
  Dma dma_;
  AudioOut audio_;
  SoundBlaster sound_blaster_;
  UltraSound ultrasound_;
  Bios bios_;
  Dos dos_;
  bool interrupt_flag_ = true;
  bool last_access_was_status_read_ = false;
  std::map<uint32_t, std::pair<std::function<void()>, std::string>> code_;
  std::map<Handler, FarPtr> handler_addresses_;
  uint16_t next_code_offset_[2] = {0x0100, 0xE000};
};

namespace detail {
extern Machine* current_machine;
[[noreturn]] void NoMachineRunning();
}  // namespace detail

// The machine the program runs on. Set by the host (or a test) around the program's run.
// Inline: every port access of the program comes through here.
inline Machine& TheMachine() {
  if (!detail::current_machine) detail::NoMachineRunning();
  return *detail::current_machine;
}
void SetTheMachine(Machine* machine);

inline Machine* CurrentMachine() { return detail::current_machine; }

// Makes a machine the current one for a scope (tests run several in one process).
class MachineScope {
 public:
  explicit MachineScope(Machine& m) : previous_(CurrentMachine()) { SetTheMachine(&m); }
  ~MachineScope() { SetTheMachine(previous_); }
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace pc
