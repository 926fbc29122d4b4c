/*
 * Answers pointer and monitor questions over a connection of its own, opened by OpenQueries and
 * ended by CloseQueries, and changes SDL's windows over SDL's connection. The window calls begin
 * with NativeWindow and return false when it finds no X11 window. They end with XFlush, because
 * Xlib otherwise holds requests in its buffer; true means the request was sent, not that the
 * window manager obeyed.
 */
#include "platform/display/sdl2/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include "platform/display/sdl2/X11Window.h"

namespace display::x11 {

struct Queries {
  ::Display* display = nullptr;
  bool monitors = false;  // the server has RandR monitors (1.5)
};

namespace {

XErrorHandler gPreviousHandler = nullptr;

int OnError(::Display* display, XErrorEvent* error) {
  // A window can be destroyed while requests naming it are still on their way, so these two codes
  // are dropped. Other errors go to the handler installed before; Xlib's default one ends the
  // process.
  if (error->error_code == BadWindow || error->error_code == BadDrawable)
    return 0;
  return gPreviousHandler != nullptr ? gPreviousHandler(display, error) : 0;
}

}  // namespace

void IgnoreGoneWindowErrors() {
  XErrorHandler previous = XSetErrorHandler(OnError);
  // On a second call XSetErrorHandler hands back OnError itself; storing that would make OnError
  // call itself without end on the first error it passes on.
  if (previous != OnError)
    gPreviousHandler = previous;
}

Queries* OpenQueries() {
  ::Display* d = XOpenDisplay(nullptr);
  if (d == nullptr)
    return nullptr;
  Queries* q = new Queries;
  q->display = d;
  int event = 0, error = 0, major = 0, minor = 0;
  q->monitors = XRRQueryExtension(d, &event, &error) && XRRQueryVersion(d, &major, &minor) &&
                (major > 1 || (major == 1 && minor >= 5));
  return q;
}

void CloseQueries(Queries* queries) {
  if (queries == nullptr)
    return;
  XCloseDisplay(queries->display);
  delete queries;
}

bool QueryPointer(Queries* queries, int* x, int* y, uint32* buttons) {
  if (queries == nullptr)
    return false;
  ::Display* d = queries->display;
  ::Window root, child;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
    return false;
  *x = rootX;
  *y = rootY;
  uint32 b = 0;
  if (mask & Button1Mask)
    b |= 1;
  if (mask & Button3Mask)
    b |= 2;
  if (mask & Button2Mask)
    b |= 4;
  *buttons = b;
  return true;
}

bool QueryMonitors(Queries* queries, std::vector<BRect>* frames) {
  if (queries == nullptr || !queries->monitors)
    return false;
  ::Display* d = queries->display;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
  if (monitors == nullptr)
    return false;
  frames->clear();
  for (int i = 0; i < count; i++) {
    const XRRMonitorInfo& m = monitors[i];
    if (m.width <= 0 || m.height <= 0)
      continue;
    // Right and bottom name the last pixel inside: a 1920-wide monitor at x 1920 spans 1920 to
    // 3839.
    BRect f(m.x, m.y, m.x + m.width - 1, m.y + m.height - 1);
    if (m.primary)
      frames->insert(frames->begin(), f);
    else
      frames->push_back(f);
  }
  XRRFreeMonitors(monitors);
  return !frames->empty();
}

bool RefuseFocus(SDL_Window* window) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w))
    return false;
  XWMHints* hints = XGetWMHints(d, w);
  XWMHints fresh{};
  // Hints already on the window are edited in place so that their other fields survive; with none,
  // a zeroed set carries the input flag alone.
  XWMHints* h = hints != nullptr ? hints : &fresh;
  h->flags |= InputHint;
  h->input = False;
  XSetWMHints(d, w, h);
  if (hints != nullptr)
    XFree(hints);

  // A window that lists WM_TAKE_FOCUS is offered the focus by the window
  // manager (and SDL takes it): keep the other protocols only.
  Atom takeFocus = XInternAtom(d, "WM_TAKE_FOCUS", False);
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(d, w, &protocols, &count) != 0) {
    std::vector<Atom> kept;
    for (int i = 0; i < count; i++)
      if (protocols[i] != takeFocus)
        kept.push_back(protocols[i]);
    XSetWMProtocols(d, w, kept.data(), static_cast<int>(kept.size()));
    XFree(protocols);
  }

  // A user time of zero asks the window manager not to focus the window when it is mapped, so it
  // has to be set before the map. Xlib takes format 32 items as longs, even where a long has 64
  // bits.
  Atom userTime = XInternAtom(d, "_NET_WM_USER_TIME", False);
  long zero = 0;
  XChangeProperty(d, w, userTime, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&zero), 1);
  XFlush(d);
  return true;
}

bool MapWithoutFocus(SDL_Window* window) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w))
    return false;
  XMapRaised(d, w);
  XFlush(d);
  return true;
}

bool Withdraw(SDL_Window* window) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w))
    return false;
  XWithdrawWindow(d, w, DefaultScreen(d));
  XFlush(d);
  return true;
}

bool Move(SDL_Window* window, int x, int y) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w))
    return false;
  // A reparenting window manager places the frame at the requested point
  // (north-west gravity), so the request leaves room for its borders.
  int top = 0, left = 0, bottom = 0, right = 0;
  // With a left border of 4 and a title bar of 24, a move to (100, 100) requests (96, 76), which
  // puts the contents at (100, 100). Without known borders the point is used as it is.
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
    top = left = 0;
  XMoveWindow(d, w, x - left, y - top);
  XFlush(d);
  return true;
}

bool Raise(SDL_Window* window) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w))
    return false;
  XRaiseWindow(d, w);
  XFlush(d);
  return true;
}

bool SetFullScreen(SDL_Window* window, bool fullScreen) {
  ::Display* d;
  ::Window w;
  XWindowAttributes attributes;
  if (!NativeWindow(window, &d, &w) || !XGetWindowAttributes(d, w, &attributes))
    return false;
  Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  if (attributes.map_state == IsUnmapped) {
    // The window manager reads the property when the window is mapped;
    // keep the states SDL put there (above, skip taskbar).
    std::vector<Atom> atoms;
    Atom type;
    int format;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &rest, &data) == Success &&
        data != nullptr) {
      // Format 32 data comes back as an array of longs, the size of Atom, so the cast holds. Full
      // screen is filtered out here and added below when wanted, so it is not listed twice.
      const Atom* list = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; i++)
        if (list[i] != full)
          atoms.push_back(list[i]);
      XFree(data);
    }
    if (fullScreen)
      atoms.push_back(full);
    XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
  } else {
    // Once the window is mapped its state belongs to the window manager, so the change is
    // requested by a message to the root window; the two masks deliver it to the manager.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = fullScreen ? 1 : 0;  // _NET_WM_STATE_ADD, _REMOVE
    e.xclient.data.l[1] = static_cast<long>(full);
    e.xclient.data.l[3] = 1;  // asked by an application
    XSendEvent(d, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  XFlush(d);
  return true;
}

}  // namespace display::x11
