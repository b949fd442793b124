/*
 * Measures a window by SDL's pixel size and, on X11, lowers it to what the X server reports.
 */
#include "host/native/window_size.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>

namespace host {

void ShownWindowSize(SDL_Window* window, int& width, int& height) {
  SDL_GetWindowSizeInPixels(window, &width, &height);
  SDL_SysWMinfo info;
  // SDL fills in info only when it holds the version the caller was built with.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // The X server's own answer, from the libX11 that SDL has opened.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  auto get_geometry = x11 ? reinterpret_cast<decltype(&XGetGeometry)>(dlsym(x11, "XGetGeometry")) : nullptr;
  Window root;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (get_geometry &&
      get_geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth)) {
    // If SDL says 1920 x 1080 and the server 640 x 400, the result is 640 x 400.
    width = std::min(width, int(w));
    height = std::min(height, int(h));
  }
}

}  // namespace host
