/*
 * Picks a monitor index once, at construction, and fetches the monitor list afresh whenever
 * validity or the frame is asked for, so a kept index can stop being valid.
 */
#include "platform/interface/BScreen.h"

#include "platform/display/DisplayServer.h"
#include "platform/interface/BWindow.h"

BScreen::BScreen(screen_id id) : fIndex(id.id) {}

BScreen::BScreen(BWindow* window) {
  if (window != nullptr)
    Choose(window->Frame());
}

BScreen::BScreen(BPoint where) {
  // Edges are inclusive, so this is a one-pixel area and Choose serves points and windows alike.
  Choose(BRect(where, where));
}

void BScreen::Choose(BRect area) {
  fIndex = display::MonitorHolding(display::DisplayServer::Get().MonitorFrames(), area);
}

bool BScreen::IsValid() const {
  return fIndex >= 0 &&
         static_cast<size_t>(fIndex) < display::DisplayServer::Get().MonitorFrames().size();
}

BRect BScreen::Frame() const {
  std::vector<BRect> monitors = display::DisplayServer::Get().MonitorFrames();
  if (fIndex >= 0 && static_cast<size_t>(fIndex) < monitors.size())
    return monitors[fIndex];
  return monitors.front();
}
