/*
 * Grabs the pointer through SDL's own X connection and turns raw X button events into plain
 * PointerEvent values. Button masks and button numbers map to the same bits, so the button of an
 * event can be merged into the held set. Nothing is kept here between calls; the grab itself lives
 * in the X server.
 */
#include "platform/display/sdl2/X11Capture.h"

#include "platform/display/sdl2/X11Window.h"

namespace display::x11capture {

namespace {

uint32 ButtonsOf(unsigned int state) {
  uint32 b = 0;
  if (state & Button1Mask)
    b |= 1;
  if (state & Button3Mask)
    b |= 2;
  if (state & Button2Mask)
    b |= 4;
  return b;
}

uint32 ButtonBit(unsigned int button) {
  switch (button) {
    case Button1: return 1;
    case Button3: return 2;
    case Button2: return 4;
    default: return 0;  // the wheel and extra buttons
  }
}

}  // namespace

bool Grab(SDL_Window* window) {
  Display* display;
  Window xwindow;
  if (!x11::NativeWindow(window, &display, &xwindow))
    return false;
  const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  // This waits for the server's reply, so status is the real outcome. The asynchronous modes keep
  // pointer and keyboard events flowing during the grab.
  int status = XGrabPointer(display, xwindow, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XFlush(display);
  return status == GrabSuccess;
}

void Ungrab(SDL_Window* window) {
  Display* display;
  Window xwindow;
  if (!x11::NativeWindow(window, &display, &xwindow))
    return;
  XUngrabPointer(display, CurrentTime);
  XFlush(display);
}

unsigned long XWindowOf(SDL_Window* window) {
  Display* display;
  Window xwindow;
  return x11::NativeWindow(window, &display, &xwindow) ? xwindow : 0;
}

PointerEvent ReadPointerEvent(const SDL_SysWMmsg* msg) {
  PointerEvent p;
  if (msg == nullptr || msg->subsystem != SDL_SYSWM_X11)
    return p;
  const XEvent& e = msg->msg.x11.event;
  unsigned int state = 0;
  switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
      uint32 bit = ButtonBit(e.xbutton.button);
      if (bit == 0)
        return p;
      p.kind = e.type == ButtonPress ? PointerEvent::kDown : PointerEvent::kUp;
      p.xwindow = e.xbutton.window;
      p.x = e.xbutton.x;
      p.y = e.xbutton.y;
      // With the left button held, a right press arrives with Button1Mask alone: 1 | 2 gives 3.
      // Its release arrives with both masks: 3 & ~2 gives 1.
      state = e.xbutton.state;
      // The state is the one before the event.
      p.buttons = e.type == ButtonPress ? (ButtonsOf(state) | bit) : (ButtonsOf(state) & ~bit);
      break;
    }
    default:
      return p;
  }
  p.shift = (state & ShiftMask) != 0;
  p.control = (state & ControlMask) != 0;
  p.alt = (state & Mod1Mask) != 0;
  return p;
}

}  // namespace display::x11capture
