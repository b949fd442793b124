#pragma once
// The engine operations demo-gus calls, gathered in one table so that a test can stand in
// for the engine where the machine cannot provoke a result.
#include <cstdint>
#include <string_view>

#include "engine/engine.h"

struct EngineCalls {
  uint16_t (*load_driver)(std::string_view name, uint32_t offset, uint8_t setup1, uint16_t setup2,
                          uint16_t& base, uint8_t& irq, uint8_t& dma);
  void (*free_driver)();
  uint16_t (*load_module)(rtl::File& file, uint32_t offset, uint16_t& load_flags, EngineModuleHeader& header);
  uint16_t (*start_output)(uint8_t channels, uint8_t second);
  uint8_t (*music_volume)(uint8_t volume);
  void (*start_music)();
  void (*stop_music)();
  void (*stop_output)();
  void (*free_module)();
};

// The linked engine.
extern const EngineCalls LinkedEngine;
// The one the program calls; LinkedEngine unless a test replaced it.
extern EngineCalls Engine;
