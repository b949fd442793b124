#pragma once
// The loaded module (pending the loader).
#include <cstdint>
#include <string>

struct ModuleInfo {
  std::string Title;
  uint16_t MixVolumeLeft;
  uint16_t MixVolumeRight;
};

extern ModuleInfo Module;

void LoadModule(const std::string& file_name, ModuleInfo& module);
void UnloadModule(ModuleInfo& module);
