#pragma once

// The pointer capture of the SDL2 backend on X11 (DisplayBackend::
// CapturePointer), done with Xlib because SDL2 has no such capture: its
// own SDL_CaptureMouse follows the keyboard focus, and it clamps or drops
// pointer events outside a window. Kept apart so that Xlib's macros never
// meet the platform's headers. Runs on the display server thread, on SDL's
// own X connection.

#include <SDL.h>

#include "platform/support/SupportDefs.h"

namespace display::x11capture {

// Grabs the pointer for window with owner events: over the process's own
// windows input goes to them as usual, everywhere else to window. Calling
// it again renews the grab (SDL ends every grab when the buttons are
// released). False when window is not an X11 window or the server refuses.
bool Grab(SDL_Window* window);
void Ungrab(SDL_Window* window);

// A pointer event read from the raw X event of an SDL_SYSWMEVENT.
struct PointerEvent {
  enum Kind { kNone, kDown, kUp, kMoved } kind = kNone;
  bool forWindow = false;  // reported to the window asked about
  int x = 0, y = 0;        // in that window's coordinates
  uint32 buttons = 0;      // held after the event: primary 1, secondary 2, tertiary 4
  bool shift = false, control = false, alt = false;
};

// Reads msg; kind stays kNone for anything but a press, release or move of
// the first three buttons. forWindow tells whether it was reported to
// window.
PointerEvent ReadPointerEvent(const SDL_SysWMmsg* msg, SDL_Window* window);

}  // namespace display::x11capture
