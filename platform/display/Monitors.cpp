// The monitor rules of the display contract (Display.h), shared by the
// server and the backends.

#include <cmath>
#include <limits>

#include "platform/display/Display.h"

namespace display {

namespace {

// Pixels that two frames with inclusive edges share.
double SharedPixels(BRect a, BRect b) {
  double w = std::min(a.right, b.right) - std::max(a.left, b.left) + 1;
  double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from p to the nearest pixel of r.
double DistanceSquared(BRect r, BPoint p) {
  double dx = p.x < r.left ? r.left - p.x : p.x > r.right ? p.x - r.right : 0;
  double dy = p.y < r.top ? r.top - p.y : p.y > r.bottom ? p.y - r.bottom : 0;
  return dx * dx + dy * dy;
}

}  // namespace

int32 MonitorHolding(const std::vector<BRect>& monitors, BRect area) {
  if (monitors.empty())
    return -1;
  if (area.right < area.left)
    area.right = area.left;
  if (area.bottom < area.top)
    area.bottom = area.top;
  int32 best = -1;
  double most = 0;
  for (size_t i = 0; i < monitors.size(); i++) {
    double shared = SharedPixels(monitors[i], area);
    if (shared > most) {
      most = shared;
      best = static_cast<int32>(i);
    }
  }
  if (best >= 0)
    return best;
  BPoint centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
  double nearest = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < monitors.size(); i++) {
    double d = DistanceSquared(monitors[i], centre);
    if (d < nearest) {
      nearest = d;
      best = static_cast<int32>(i);
    }
  }
  return best;
}

int32 FullScreenMonitor(const WindowSpec& spec, BRect frame, const std::vector<BRect>& monitors) {
  if (spec.decorated || spec.floating || spec.tooltip)
    return -1;
  for (size_t i = 0; i < monitors.size(); i++)
    if (frame.LeftTop() == monitors[i].LeftTop() && frame.Contains(monitors[i]))
      return static_cast<int32>(i);
  return -1;
}

}  // namespace display
