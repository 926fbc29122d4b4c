#pragma once

// Monitors on an Xvfb screen, for the end-to-end tests of several
// monitors. Apart from XvfbSession.h: RandR's headers bring XRender's
// names (Picture), which clash with the application's.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

namespace xvfbtest {

// A monitor of a RandR layout: its frame on the X screen, in pixels.
struct MonitorRect {
  int x, y, width, height;
};

// Replaces the X screen's monitors by these (RandR 1.5 monitors, as a
// desktop with several outputs or a split screen has them); the first is
// the primary and takes over the screen's one output. Needs -noreset,
// which Start gives: the layout lasts while the server runs.
inline bool SetMonitors(const std::string& display, const std::vector<MonitorRect>& monitors)
{
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return false;
  int major = 0, minor = 0;
  bool ok = XRRQueryVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
  Window root = DefaultRootWindow(d);
  XRRScreenResources* res = ok ? XRRGetScreenResourcesCurrent(d, root) : nullptr;
  for (size_t i = 0; ok && i < monitors.size(); i++) {
    bool first = i == 0 && res != nullptr && res->noutput > 0;
    XRRMonitorInfo* m = XRRAllocateMonitor(d, first ? 1 : 0);
    std::string name = "ZIV-" + std::to_string(i);
    m->name = XInternAtom(d, name.c_str(), False);
    m->primary = i == 0;
    m->x = monitors[i].x;
    m->y = monitors[i].y;
    m->width = monitors[i].width;
    m->height = monitors[i].height;
    m->mwidth = monitors[i].width / 4;
    m->mheight = monitors[i].height / 4;
    if (first)
      m->outputs[0] = res->outputs[0];
    XRRSetMonitor(d, root, m);
    XRRFreeMonitors(m);
  }
  if (res != nullptr)
    XRRFreeScreenResources(res);
  XSync(d, False);
  XCloseDisplay(d);
  return ok;
}

}  // namespace xvfbtest
