#include "host/native/library_logs.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>

namespace host {

namespace {

void DropSdlMessage(void*, int, SDL_LogPriority, const char*) {}
void DropWaylandMessage(const char*, va_list) {}
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The libraries' own setters, taken from the library when it is there; none is linked, so
// a machine without it runs on.
template <typename Handler>
void SetHandler(const char* library, int how, const char* setter, Handler handler) {
  void* handle = dlopen(library, how);
  if (!handle) return;
  if (auto set = reinterpret_cast<void (*)(Handler)>(dlsym(handle, setter))) set(handler);
}

}  // namespace

void TakeVideoLibraryLogs() {
  SDL_LogSetOutputFunction(DropSdlMessage, nullptr);
  // SDL tries Wayland first where it is built in and opens libwayland itself: opened here
  // first, the same library is the one it finds, already told where to log.
  SetHandler("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL, "wl_log_set_handler_client",
             &DropWaylandMessage);
}

void TakeAudioLibraryLogs() {
  // Only where SDL chose ALSA and so holds it open already.
  SetHandler("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD, "snd_lib_error_set_handler", &DropAlsaMessage);
}

}  // namespace host
