#pragma once

// What the SDL2 backend asks of X11 directly, where SDL2 does not do what
// the display contract promises: the pointer (SDL's global state goes
// stale), the monitors (SDL knows RandR outputs, not the monitors a desktop
// lays out), full screen on such a monitor, and showing a window without
// focusing it. Kept apart so that Xlib's macros (None, Status, Bool, ...)
// never meet the platform's headers. Every call runs on the display server
// thread, SDL's own thread.
//
// Two connections are used. Window calls go through SDL's own connection,
// so they are ordered after SDL's requests on the same window. Questions
// about the desktop go through a connection of our own (Queries), which
// exists before the first window and involves no window of ours.

#include <SDL.h>

#include <vector>

#include "platform/interface/BRect.h"
#include "platform/support/SupportDefs.h"

namespace display::x11 {

// Makes errors about windows that have gone harmless, for every X
// connection of the process. Xlib's own handler ends the process at any
// error, and SDL wakes its event loop from other threads by sending an
// event to one of its windows, which may be destroyed before the server
// gets to the event. Other errors still go to the handler before.
void IgnoreGoneWindowErrors();

// The query connection (opaque here: it holds Xlib's types).
struct Queries;

// Opens the query connection to the X server SDL uses ($DISPLAY); null
// when it cannot be opened.
Queries* OpenQueries();
void CloseQueries(Queries* queries);

// The pointer in root coordinates and the buttons held (the platform's
// bits: primary 1, secondary 2, tertiary 4), as the X server has them now.
// False when the pointer is on another X screen or queries is null.
bool QueryPointer(Queries* queries, int* x, int* y, uint32* buttons);

// The desktop's monitors (RandR 1.5: one per output, or as the user laid
// them out), the primary first, as frames with inclusive edges. False
// when the server has no RandR 1.5 or reports none; then SDL's displays
// are the monitors.
bool QueryMonitors(Queries* queries, std::vector<BRect>* frames);

// Marks a window as one that takes no keyboard input (ICCCM "no input":
// WM_HINTS input false, no WM_TAKE_FOCUS) and that a window manager must
// not focus when it is mapped (_NET_WM_USER_TIME 0).
bool RefuseFocus(SDL_Window* window);

// Maps and raises the window without giving it the input focus. SDL2's own
// show forces the focus onto every window it maps when no EWMH window
// manager runs (a bare X server, Xvfb); SDL learns of the mapping from the
// server's MapNotify as usual.
bool MapWithoutFocus(SDL_Window* window);

// Unmaps (withdraws) a window mapped by MapWithoutFocus.
bool Withdraw(SDL_Window* window);

// Moves the window so that its content's left-top corner lies at (x, y)
// in SDL's coordinates, as SDL_SetWindowPosition does, but without
// waiting to see where it went: SDL's own move polls the server in 10 ms
// naps for up to 100 ms whenever a window manager places the window
// elsewhere (or leaves it), which a mapped window under most window
// managers does. SDL learns the outcome from the ConfigureNotify as usual.
bool Move(SDL_Window* window, int x, int y);

// Raises the window in the stacking order only; SDL_RaiseWindow would also
// ask the window manager to activate it (_NET_ACTIVE_WINDOW).
bool Raise(SDL_Window* window);

// Asks the window manager to make the window full screen, or no longer,
// on the monitor it lies on (_NET_WM_STATE_FULLSCREEN: the property
// before the window is mapped, a request to the root window after).
// Without a window manager nothing acts on it; the window then covers the
// monitor because its frame does.
bool SetFullScreen(SDL_Window* window, bool fullScreen);

}  // namespace display::x11
