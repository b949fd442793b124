#include "shell/shutdown.h"

#include "base/edition.h"
#include "base/frame_clock.h"
#include "base/system_helpers.h"
#include "pc/api.h"
#include "pc/runtime.h"
#include "shell/startup.h"
#include "video/screen.h"

namespace {
constexpr uint32_t kTextMemory = 0xB8000;
constexpr uint16_t kEndScreenCells = 3680;  // 46 rows; rows 25.. land past the visible page
constexpr uint8_t kPromptRow = 18;
}  // namespace

bool ShutdownRunning = false;

void Shutdown() {
  // Esc is still handled until the keyboard is given back; a second press must not release
  // everything twice.
  if (ShutdownRunning) return;
  ShutdownRunning = true;
  UnhookTimer();
  if (SoundEnabled == 1) ThisEdition->sound_stop();
  rtl::FreeMem(VirtualScreenBlock, 64000);
  VirtualScreen = nullptr;
  SetVideoMode(3);
  CopyWords(EndScreenImage + EndScreenHeaderSize, pc::Linear(kTextMemory), kEndScreenCells);
  bios::SetCursorPosition(0, kPromptRow, 0);
  UnhookKeyboard();
  rtl::Halt(0);
}
