#pragma once
// The engine's failures as the user reads them.
#include <cstdint>
#include <string_view>

// The message for a result of EngineLoadDriver, or null for a result that lets start-up go
// on (0, 5 and everything above 12).
const char* DriverErrorMessage(uint16_t code);
// The message for a result of EngineLoadModule, or null (0 and everything above 6).
const char* ModuleErrorMessage(uint16_t code);

// Ends the current line, prints the message on its own line and ends the process with
// kEngineErrorExitCode; the exit actions release the driver.
constexpr int kEngineErrorExitCode = 2;  // as demo-sb's module load errors: a script sees the failure
[[noreturn]] void EngineErrorExit(std::string_view message);
