#pragma once
// Option lookup and the small system helpers both programs share.
#include <cstdint>
#include <string>

// What FindOption returns when nothing matches: one byte 0x01, never a real option text.
extern const std::string OptionNotFound;

// Looks the option up among the command-line words ("-" or "/" prefix, any case). A plain
// option must match a whole word and returns its name in capitals; an option with a value
// returns the rest of the first word that starts with the name and goes on past it.
std::string FindOption(const std::string& name, uint8_t with_value);
std::string UpperCaseString(std::string s);

// Waits through the BIOS wait service.
void DelayMs(uint16_t ms);
void FillWords(void* dest, uint16_t count, uint16_t value);
void CopyWords(const void* src, void* dest, uint16_t count);
