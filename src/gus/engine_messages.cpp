/*
 * Turns the engine's numeric results into text for the user and ends the program on a failure.
 * Both message functions share one bounded lookup, where null means that start-up may continue.
 */
#include "gus/engine_messages.h"

#include <iterator>

#include "pc/runtime.h"

namespace {

// Indexed by code; null where a code is no failure.
const char* const kDriverMessages[] = {
    nullptr,
    "Base I/O address autodetection failure",
    "IRQ level autodetection failure",
    "DMA channel autodetection failure",
    "DMA channel not supported",
    nullptr,
    "Sound device does not respond",
    "Memory control blocks destroyed",
    "Insufficient memory for mixing buffers",
    "Insufficient memory for MSE file",
    "MSE has invalid identification string",
    "MSE disk read failure",
    "MVSOUND.SYS not loaded",
};

const char* const kModuleMessages[] = {
    nullptr,
    "Module is corrupt",
    "Could not autodetect module type (N/A)",
    "Bad file format ID string",
    "Insufficient memory to load module",
    "Can not unpack samples",
    "AdLib instruments not supported",
};

template <size_t N>
const char* Lookup(const char* const (&table)[N], uint16_t code) {
  // N comes from the table itself, so adding a message widens the range by itself. The driver
  // table has 13 entries: code 12 finds the last one, and 13 gives null instead of reading past
  // the end.
  return code < N ? table[code] : nullptr;
}

}  // namespace

const char* DriverErrorMessage(uint16_t code) { return Lookup(kDriverMessages, code); }
const char* ModuleErrorMessage(uint16_t code) { return Lookup(kModuleMessages, code); }

void EngineErrorExit(std::string_view message) {
  // A module failure arrives while "Uploading samples..." still stands on an open line.
  rtl::WriteLn();
  rtl::WriteLn(message);
  rtl::Halt(kEngineErrorExitCode);
}
