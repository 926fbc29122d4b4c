#pragma once

// For the SDL2 backend's X11 files only: it brings in Xlib, whose macros
// (None, Status, Bool, ...) must not meet the platform's headers.

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace display::x11 {

// SDL's X connection and the X window of one of its windows; false when
// the window is not an X11 one.
inline bool NativeWindow(SDL_Window* window, ::Display** display, ::Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display != nullptr;
}

}  // namespace display::x11
