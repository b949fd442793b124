#pragma once
// The size of the area a window really shows. SDL takes a fullscreen switch as done when it
// asks for it; with no window manager to carry it out (a bare X server) the window keeps its
// size, and SDL's idea of it stays the screen's, even after the switch back.
struct SDL_Window;

namespace host {

// The window's size in pixels as the display has it, never larger than SDL's idea of it.
void ShownWindowSize(SDL_Window* window, int& width, int& height);

}  // namespace host
