#pragma once

// The pointer capture of the SDL2 backend on X11 (DisplayBackend::
// CapturePointer), done with Xlib because SDL2 has no such capture: its
// own SDL_CaptureMouse follows the keyboard focus, and it clamps or drops
// pointer events outside a window and can give a press the position of
// the last move over another window. Kept apart so that Xlib's macros never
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

// The X window of an SDL window; 0 when it is not an X11 window.
unsigned long XWindowOf(SDL_Window* window);

// A button event read from the raw X event of an SDL_SYSWMEVENT. (Moves
// come through XInput 2 on most servers and are left to SDL.)
struct PointerEvent {
  enum Kind { kNone, kDown, kUp } kind = kNone;
  unsigned long xwindow = 0;  // the X window it was reported to
  int x = 0, y = 0;           // in that window's coordinates
  uint32 buttons = 0;         // held after the event: primary 1, secondary 2, tertiary 4
  bool shift = false, control = false, alt = false;
};

// Reads msg; kind stays kNone for anything but a press or release of the
// first three buttons.
PointerEvent ReadPointerEvent(const SDL_SysWMmsg* msg);

}  // namespace display::x11capture
