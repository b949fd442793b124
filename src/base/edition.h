#pragma once
// The one place where demo-sb and demo-gus differ: each program describes its edition and
// the shell, the scenes and shutdown consult that description.
#include <cstdint>

// The vocabulary of the description's `describe` hook, for whoever reads it.
#include "base/program_probe.h"

struct Edition {
  const char* help_title;     // first line of the help screen
  const char* help_card1;     // the "-card1" line of the help screen
  bool checks_memory;         // demo-sb refuses to start with too little conventional memory
  int16_t star_phase_c_last;  // where the starfield's phases C and F end (their frame counts)
  int16_t star_phase_f_last;
  // The sound path. The set-up, after-mode-set, start and stop steps run only with music on;
  // the closing fade always runs and decides itself what music on or off means.
  void (*sound_set_up)();
  void (*sound_after_mode_set)();
  void (*sound_start)();
  void (*sound_stop)();
  void (*closing_fade)();
  // Tells an onlooker where the show is and what the music plays; reads, never writes.
  void (*describe)(ProgramProbe& probe) = nullptr;
  // Gives the sound path's variables back the values a freshly loaded program has, for a
  // second run in the same process.
  void (*forget_sound_state)() = nullptr;
};

// Set by the program's entry before MainProgram runs.
extern const Edition* ThisEdition;
