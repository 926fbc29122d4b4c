// A drag source that speaks XDND (version 5) as the file managers of the
// Linux desktop do, for end-to-end tests of file drops.
//
//   ziv_xdnd_source X Y FILE...
//
// Opens a small window at (X, Y) on $DISPLAY and prints "ready" once it is
// mapped. A press of the first button in it starts the drag: the window
// owns XdndSelection, follows the pointer (the press grabs it), and offers
// the files to the XdndAware window under the pointer as text/uri-list
// (file:// URIs, percent-encoded, CR LF between them) among the other
// types a GTK file manager offers. The release drops them. The program
// answers the target's conversion requests and exits 0 once the target
// reports the drop finished and accepted; 2 when the target refused or
// never answered, 1 on a usage or display error. It prints what happened
// on stdout, one line per step, for the test's log.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr long kXdndVersion = 5;

struct Atoms {
  Atom aware, typeList, selection, enter, position, status, leave, drop, finished, actionCopy;
  Atom uriList, utf8, textUtf8, text, iconList, targets;
  explicit Atoms(Display* d) {
    auto a = [d](const char* name) { return XInternAtom(d, name, False); };
    aware = a("XdndAware");
    typeList = a("XdndTypeList");
    selection = a("XdndSelection");
    enter = a("XdndEnter");
    position = a("XdndPosition");
    status = a("XdndStatus");
    leave = a("XdndLeave");
    drop = a("XdndDrop");
    finished = a("XdndFinished");
    actionCopy = a("XdndActionCopy");
    uriList = a("text/uri-list");
    utf8 = a("UTF8_STRING");
    textUtf8 = a("text/plain;charset=utf-8");
    text = a("text/plain");
    iconList = a("x-special/gnome-icon-list");
    targets = a("TARGETS");
  }
};

// RFC 3986: everything but the unreserved characters and "/" is encoded.
std::string FileUri(const std::string& path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) != 0 || std::strchr("-._~/", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", c);
      uri += hex;
    }
  }
  return uri;
}

long XdndAwareVersion(Display* d, const Atoms& atoms, Window w) {
  Atom type;
  int format;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  long version = -1;
  if (XGetWindowProperty(d, w, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &rest, &data) ==
        Success &&
      data != nullptr) {
    if (count == 1)
      version = static_cast<long>(*reinterpret_cast<Atom*>(data));
    XFree(data);
  }
  return version;
}

// The XdndAware window under the root point, searched from the top-level
// window down, as a drag source must; 0 when there is none.
Window TargetAt(Display* d, const Atoms& atoms, Window self, int x, int y, long* version) {
  Window root = DefaultRootWindow(d), from = root, child = 0;
  int wx, wy;
  while (XTranslateCoordinates(d, root, from, x, y, &wx, &wy, &child) && child != 0) {
    if (child == self)
      return 0;
    long v = XdndAwareVersion(d, atoms, child);
    if (v >= 0) {
      *version = v;
      return child;
    }
    from = child;
  }
  return 0;
}

void SendClient(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e;
  std::memset(&e, 0, sizeof(e));
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s X Y FILE...\n", argv[0]);
    return 1;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Atoms atoms(d);
  std::string uris, plain;
  for (int i = 3; i < argc; i++) {
    uris += FileUri(argv[i]) + "\r\n";
    plain += std::string(argv[i]) + "\n";
  }

  XSetWindowAttributes attrs;
  attrs.background_pixel = 0x3060c0;
  attrs.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
  attrs.override_redirect = True;
  Window self = XCreateWindow(d, DefaultRootWindow(d), std::atoi(argv[1]), std::atoi(argv[2]), 48, 48, 0,
                              CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWEventMask | CWOverrideRedirect, &attrs);
  XStoreName(d, self, "XDND source");
  const Atom offered[] = {atoms.iconList, atoms.uriList, atoms.utf8, atoms.textUtf8, atoms.text};
  XChangeProperty(d, self, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(offered), sizeof(offered) / sizeof(offered[0]));
  XMapRaised(d, self);
  XFlush(d);

  bool dragging = false, dropped = false, accepted = false, waitingStatus = false;
  Window target = 0;
  long targetVersion = 0;
  int lastX = 0, lastY = 0;
  bool movedSinceStatus = false;
  long deadline = -1;  // after the drop: how long the target may take
  Time dragTime = CurrentTime;

  auto sendPosition = [&](Time time) {
    SendClient(d, target, atoms.position, static_cast<long>(self), 0, (static_cast<long>(lastX) << 16) | lastY,
               static_cast<long>(time), static_cast<long>(atoms.actionCopy));
    waitingStatus = true;
    movedSinceStatus = false;
  };
  auto moveTo = [&](int x, int y, Time time) {
    lastX = x;
    lastY = y;
    long version = 0;
    Window under = TargetAt(d, atoms, self, x, y, &version);
    if (under != target) {
      if (target != 0)
        SendClient(d, target, atoms.leave, static_cast<long>(self), 0, 0, 0, 0);
      target = under;
      targetVersion = version < kXdndVersion ? version : kXdndVersion;
      accepted = false;
      waitingStatus = false;
      if (target != 0) {
        // More than three types: the target reads them from XdndTypeList.
        SendClient(d, target, atoms.enter, static_cast<long>(self), (targetVersion << 24) | 1,
                   static_cast<long>(offered[0]), static_cast<long>(offered[1]), static_cast<long>(offered[2]));
        std::printf("enter 0x%lx version %ld\n", target, targetVersion);
      }
    }
    if (target == 0)
      return;
    // One position at a time: the next waits for the target's status.
    if (waitingStatus)
      movedSinceStatus = true;
    else
      sendPosition(time);
  };

  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    while (XPending(d) == 0) {
      if (deadline >= 0 && NowMs() > deadline) {
        std::printf("the target did not finish the drop\n");
        return 2;
      }
      pollfd p = {ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
    }
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case ButtonPress:
        if (e.xbutton.button == Button1 && !dragging && !dropped) {
          dragging = true;
          dragTime = e.xbutton.time;
          XSetSelectionOwner(d, atoms.selection, self, dragTime);
          std::printf("drag\n");
          moveTo(e.xbutton.x_root, e.xbutton.y_root, e.xbutton.time);
        }
        break;
      case MotionNotify:
        if (dragging)
          moveTo(e.xmotion.x_root, e.xmotion.y_root, e.xmotion.time);
        break;
      case ButtonRelease:
        if (e.xbutton.button != Button1 || !dragging)
          break;
        dragging = false;
        moveTo(e.xbutton.x_root, e.xbutton.y_root, e.xbutton.time);
        // A status still on its way decides; give it a moment.
        for (long end = NowMs() + 3000; waitingStatus && NowMs() < end;) {
          if (XCheckTypedWindowEvent(d, self, ClientMessage, &e) && e.xclient.message_type == atoms.status) {
            waitingStatus = false;
            accepted = (e.xclient.data.l[1] & 1) != 0;
          } else {
            poll(nullptr, 0, 10);
          }
        }
        if (target == 0 || !accepted) {
          if (target != 0)
            SendClient(d, target, atoms.leave, static_cast<long>(self), 0, 0, 0, 0);
          std::printf("nothing accepted the drop\n");
          return 2;
        }
        SendClient(d, target, atoms.drop, static_cast<long>(self), 0, static_cast<long>(e.xbutton.time), 0, 0);
        std::printf("drop\n");
        std::fflush(stdout);
        dropped = true;
        deadline = NowMs() + 15000;
        break;
      case ClientMessage:
        if (e.xclient.message_type == atoms.status && static_cast<Window>(e.xclient.data.l[0]) == target) {
          waitingStatus = false;
          accepted = (e.xclient.data.l[1] & 1) != 0;
          if (movedSinceStatus && dragging)
            sendPosition(CurrentTime);
        } else if (e.xclient.message_type == atoms.finished) {
          const bool ok = targetVersion < 5 || (e.xclient.data.l[1] & 1) != 0;
          std::printf("finished %s\n", ok ? "accepted" : "refused");
          XCloseDisplay(d);
          return ok ? 0 : 2;
        }
        break;
      case SelectionRequest: {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply;
        std::memset(&reply, 0, sizeof(reply));
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = r.property != None ? r.property : r.target;
        const std::string* data = nullptr;
        if (r.target == atoms.uriList || r.target == atoms.iconList)
          data = &uris;
        else if (r.target == atoms.utf8 || r.target == atoms.textUtf8 || r.target == atoms.text)
          data = &plain;
        if (r.target == atoms.targets) {
          XChangeProperty(d, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(offered), sizeof(offered) / sizeof(offered[0]));
        } else if (data != nullptr) {
          XChangeProperty(d, r.requestor, reply.xselection.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        } else {
          reply.xselection.property = None;
        }
        char* name = XGetAtomName(d, r.target);
        std::printf("convert %s\n", name != nullptr ? name : "?");
        if (name != nullptr)
          XFree(name);
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XFlush(d);
        break;
      }
      default:
        break;
    }
    std::fflush(stdout);
  }
}
