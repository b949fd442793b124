#pragma once
// An engine that records every call demo-gus makes and answers with results a test sets, for
// the results the machine cannot provoke.
#include <array>
#include <string>
#include <vector>

#include "gus/engine_calls.h"

namespace test {

struct EngineDouble {
  static inline std::vector<std::string> calls;
  static inline uint16_t driver_result = 0;
  static inline uint16_t module_result = 0;
  static inline std::array<uint8_t, 32> channels{};  // what the header's channel bytes get
  static inline uint8_t volume = 64;
  // Called inside EngineStopMusic, to see what the program did just before.
  static inline std::string (*on_stop_music)() = nullptr;

  // Puts the double in place of the engine, with every channel 1..8 in use.
  static void Install();
  static void Remove() { Engine = LinkedEngine; }
};

}  // namespace test
