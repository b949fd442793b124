/*
 * Takes the show from the command line to its end: StartUp checks options and memory, prepares
 * sound, stars, the off-screen page and the tables, then switches the video mode and hooks the
 * interrupts, after which the scenes run in a fixed order up to Shutdown. ThisEdition must be set
 * before MainProgram, since the help, the memory check and the sound calls go through it. The
 * hooks come last, so a stop during the option checks has no interrupts to give back.
 */
#include "shell/startup.h"

#include "base/edition.h"
#include "base/frame_clock.h"
#include "base/system_helpers.h"
#include "pc/api.h"
#include "pc/runtime.h"
#include "scenes/greetings.h"
#include "scenes/picture_show.h"
#include "scenes/ring_tunnel.h"
#include "scenes/starfield.h"
#include "shell/esc_handler.h"
#include "shell/shutdown.h"
#include "video/screen.h"

uint8_t SoundEnabled = 0;
std::string CardOption;
pc::FarPtr VirtualScreenBlock;
const Edition* ThisEdition = nullptr;

void MainProgram() {
  StartUp();
  PictureShow();
  Starfield();
  RingTunnel();
  Greetings();
  Shutdown();
}

void ShowHelp() {
  rtl::WriteLn(ThisEdition->help_title);
  rtl::WriteLn();
  rtl::WriteLn("       -card#  0: Dolby Surround Silence Driver ((( where available )))");
  rtl::WriteLn(ThisEdition->help_card1);
  rtl::WriteLn();
  rtl::WriteLn("           -?  Shows this help screen");
  rtl::WriteLn("      -nobugs  Runs with no bugs at all");
  rtl::Halt(0);
}

void NoBugsJoke() {
  rtl::WriteLn();
  rtl::Write("Loading 720Kb extended overlay");
  for (int i = 0; i < 3; ++i) {
    DelayMs(500);
    rtl::Write(".");
  }
  // Only printed text: the program ends normally, with exit code 0.
  rtl::Write("Runtime error 111 at 3FAH:6T8G");
  rtl::Halt(0);
}

void StartUp() {
  // Measured before the 64000-byte page is allocated, so MinFreeMemory has to cover that block
  // too.
  uint32_t free_memory = rtl::MemAvail();
  if (dos::ParamCount() == 0) ShowHelp();
  if (FindOption("?", 0) == "?") ShowHelp();
  if (ThisEdition->checks_memory && free_memory < MinFreeMemory) {
    rtl::WriteLn("Sorry, please free more convetional memory.");
    rtl::WriteLn("Try booting only with HIMEM.SYS.");
    rtl::Halt(0);
  }
  if (FindOption("nobugs", 0) == "NOBUGS") NoBugsJoke();
  CardOption = FindOption("card", 1);
  // Any other value, or none, leaves SoundEnabled at its initial 0.
  if (CardOption == "0") SoundEnabled = 0;
  if (CardOption == "1") SoundEnabled = 1;

  if (SoundEnabled == 1) ThisEdition->sound_set_up();

  SpawnCentreX = 160;
  SpawnCentreY = 100;
  SpawnDepth = 255;
  rtl::Randomize();
  // ResetStar takes its star from the global StarIndex, so the loop must count in that variable
  // itself.
  for (StarIndex = 1; StarIndex <= StarTotal; ++StarIndex) ResetStar();

  VirtualScreenBlock = rtl::GetMem(64000);
  VirtualScreen = rtl::Bytes(VirtualScreenBlock);
  FillWords(VirtualScreen, ScreenWords, 0);
  PrecomputeTables();
  FrameTicks = 0;
  // Colour components are 6 bits, at most 63, so 64 steps of 1 bring them all to black, one step
  // per retrace. Entries 254 and 255 are not touched.
  for (int i = 0; i < 64; ++i) {
    FadeDownStep(0, 254, 1);
    WaitRetrace();
  }
  SetVideoMode(0x13);
  if (SoundEnabled == 1) ThisEdition->sound_after_mode_set();
  if (SoundEnabled == 1) ThisEdition->sound_start();

  // A run-time stop during the show (a missing picture) must still give the PC back.
  rtl::AddExitProc(RestoreSystemInterrupts);
  HookKeyboard(KeyboardInterrupt);
  HookTimer(TimerInterrupt, FrameRate);
}
