/*
 * Simulates a desktop in memory: window requests edit records in fWindows, and the events to
 * report gather in fPending until WaitEvents hands them over in order. Focus changes, injected
 * input and outside clicks produce events; moving, resizing and presenting only change the record.
 * The server thread does all of this, so the records need no lock. Wake is what other threads
 * call, and fWakeLock guards just the flag it sets.
 */
#include "platform/display/headless/HeadlessBackend.h"

#include <chrono>
#include <cstring>

#include "platform/display/DisplayServer.h"

namespace display {

std::unique_ptr<DisplayBackend> MakeHeadlessBackend() {
  return std::make_unique<HeadlessBackend>();
}

bool HeadlessBackend::Open() {
  return true;
}

std::vector<BRect> HeadlessBackend::MonitorFrames() {
  return fMonitors;
}

void HeadlessBackend::SetScreenSize(int32 width, int32 height) {
  // Edges are inclusive, so 1024 x 768 becomes (0, 0, 1023, 767).
  SetMonitors({BRect(0, 0, width - 1, height - 1)});
}

void HeadlessBackend::SetMonitors(const std::vector<BRect>& frames) {
  // An empty list keeps the monitors there were, so fMonitors is never empty.
  if (!frames.empty())
    fMonitors = frames;
  for (auto& [id, w] : fWindows)
    UpdateFullScreen(w);
}

void HeadlessBackend::UpdateFullScreen(Window& w) {
  // The result depends on the window's spec, its frame and the monitors, so whatever changes one
  // of these calls this afterwards. An undecorated window at (0, 0, 1023, 767) on the default
  // monitor gives 0; moved to x = 1 it gives -1, as the corners differ.
  w.fullScreen = FullScreenMonitor(w.spec, w.frame, fMonitors);
}

bool HeadlessBackend::CreateWindow(window_id id, const WindowSpec& spec) {
  Window w;
  w.spec = spec;
  w.frame = spec.frame;
  UpdateFullScreen(w);
  fWindows[id] = std::move(w);
  return true;
}

void HeadlessBackend::DestroyWindow(window_id id) {
  fWindows.erase(id);
  // Cleared directly, not through SetFocus, which would queue a loss event for a window that is
  // gone.
  if (fFocused == id)
    fFocused = 0;
  if (fCapture == id)
    fCapture = 0;
  // Events queued for the window die with it.
  for (auto it = fPending.begin(); it != fPending.end();)
    it = it->window == id ? fPending.erase(it) : it + 1;
}

void HeadlessBackend::MoveWindow(window_id id, float x, float y) {
  auto it = fWindows.find(id);
  if (it == fWindows.end())
    return;
  it->second.frame.OffsetTo(x, y);
  UpdateFullScreen(it->second);
}

void HeadlessBackend::ResizeWindow(window_id id, int32 width, int32 height) {
  auto it = fWindows.find(id);
  if (it == fWindows.end())
    return;
  BRect& f = it->second.frame;
  // Inclusive edges again: left 10 and width 100 put right at 109.
  f.right = f.left + width - 1;
  f.bottom = f.top + height - 1;
  UpdateFullScreen(it->second);
}

void HeadlessBackend::SetTitle(window_id id, const std::string& title) {
  auto it = fWindows.find(id);
  if (it != fWindows.end())
    it->second.spec.title = title;
}

void HeadlessBackend::SetFocus(window_id id) {
  if (id == fFocused)
    return;
  // The loss is queued before the gain, so two windows never both believe they have the focus. Id
  // 0 stands for no window and gets no event.
  if (fFocused != 0) {
    DisplayEvent e;
    e.type = EventType::FocusChanged;
    e.window = fFocused;
    e.focused = false;
    fPending.push_back(e);
  }
  fFocused = id;
  if (id != 0) {
    DisplayEvent e;
    e.type = EventType::FocusChanged;
    e.window = id;
    e.focused = true;
    fPending.push_back(e);
  }
}

void HeadlessBackend::ShowWindow(window_id id, bool show) {
  auto it = fWindows.find(id);
  if (it == fWindows.end() || it->second.shown == show)
    return;
  it->second.shown = show;
  // Hiding the focused window leaves the focus with nobody; no other window inherits it.
  if (show && !it->second.spec.avoidFocus)
    SetFocus(id);
  else if (!show && fFocused == id)
    SetFocus(0);
}

void HeadlessBackend::ActivateWindow(window_id id) {
  auto it = fWindows.find(id);
  if (it != fWindows.end() && it->second.shown && !it->second.spec.avoidFocus)
    SetFocus(id);
}

void HeadlessBackend::Present(window_id id, std::shared_ptr<const DisplayFrame> frame, const FrameDamage& damage) {
  auto it = fWindows.find(id);
  if (it == fWindows.end() || frame == nullptr)
    return;
  Window& w = it->second;
  DisplayFrame& screen = w.screen;
  // Empty damage means the whole frame. A changed size or row length also forces a full copy,
  // because the partial copy below uses one offset for both pictures.
  const bool whole = !w.hasScreen || damage.empty() || screen.width != frame->width ||
                     screen.height != frame->height || screen.bytesPerRow != frame->bytesPerRow;
  if (whole) {
    screen.width = frame->width;
    screen.height = frame->height;
    screen.bytesPerRow = frame->bytesPerRow;
    screen.pixels = frame->pixels;
    screen.changed.clear();
    w.hasScreen = true;
    return;
  }
  screen.changed = damage;
  const BRect all(0, 0, float(frame->width - 1), float(frame->height - 1));
  for (const BRect& d : damage) {
    // Clipping keeps the copy inside the pixel buffer; damage wholly outside the frame leaves an
    // invalid rectangle and is skipped.
    const BRect r = d & all;
    if (!r.IsValid())
      continue;
    const int32 x0 = int32(r.left), x1 = int32(r.right), y0 = int32(r.top), y1 = int32(r.bottom);
    for (int32 y = y0; y <= y1; y++) {
      // Four bytes a pixel: with 400 bytes per row, x0 = 10 and y = 2 start at 840, and x1 = 19
      // copies 40 bytes.
      const size_t at = size_t(y) * frame->bytesPerRow + size_t(x0) * 4;
      std::memcpy(&screen.pixels[at], &frame->pixels[at], size_t(x1 - x0 + 1) * 4);
    }
  }
}

void HeadlessBackend::Inject(const DisplayEvent& event) {
  auto it = fWindows.find(event.window);
  if (it == fWindows.end())
    return;
  switch (event.type) {
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseMoved:
    case EventType::FilesDropped:
      // Events carry window coordinates, the pointer is kept in screen coordinates: x = 5 in a
      // window at left 100 gives 105.
      fPointerX = it->second.frame.left + event.x;
      fPointerY = it->second.frame.top + event.y;
      fButtons = event.buttons;
      break;
    default:
      break;
  }
  fPending.push_back(event);
}

void HeadlessBackend::WaitEvents(int32 timeoutMs, EventQueue& out) {
  // Pending events are delivered without sleeping, even when the timeout is endless. A Wake that
  // came before the wait is not lost, since the flag is tested first.
  if (fPending.empty() && timeoutMs != 0) {
    std::unique_lock<std::mutex> g(fWakeLock);
    if (timeoutMs < 0)
      fWakeCond.wait(g, [this] { return fWoken; });
    else
      fWakeCond.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return fWoken; });
  }
  {
    // Clearing the flag here loses no request: the server queues it before calling Wake and looks
    // at its queue again after this returns.
    std::lock_guard<std::mutex> g(fWakeLock);
    fWoken = false;
  }
  while (!fPending.empty()) {
    out.Push(std::move(fPending.front()));
    fPending.pop_front();
  }
}

void HeadlessBackend::Wake() {
  {
    std::lock_guard<std::mutex> g(fWakeLock);
    fWoken = true;
  }
  fWakeCond.notify_all();
}

void HeadlessBackend::GetPointer(float* x, float* y, uint32* buttons) {
  *x = fPointerX;
  *y = fPointerY;
  *buttons = fButtons;
}

void HeadlessBackend::CapturePointer(window_id id, bool capture) {
  // Only a known window can capture, and it takes over from any earlier one. A release from a
  // window that isn't capturing changes nothing.
  if (capture && fWindows.count(id) != 0)
    fCapture = id;
  else if (!capture && fCapture == id)
    fCapture = 0;
}

void HeadlessBackend::ClickOutside(float x, float y, uint32 buttons) {
  fPointerX = x;
  fPointerY = y;
  auto it = fWindows.find(fCapture);
  if (it == fWindows.end())
    return;
  DisplayEvent e;
  e.window = fCapture;
  // Relative to the capturing window, so it may be negative: a click at 40 with the window at left
  // 100 gives -60.
  e.x = x - it->second.frame.left;
  e.y = y - it->second.frame.top;
  e.type = EventType::MouseDown;
  e.buttons = buttons;
  fPending.push_back(e);
  e.type = EventType::MouseUp;
  e.buttons = 0;
  fPending.push_back(e);
}

std::vector<window_id> HeadlessBackend::ShownPopups() const {
  std::vector<window_id> ids;
  // The map is sorted by id and the server hands out rising ids, which gives the order of
  // creation.
  for (const auto& [id, w] : fWindows)
    if (w.shown && w.spec.popup)
      ids.push_back(id);
  return ids;
}

const HeadlessBackend::Window* HeadlessBackend::Find(window_id id) const {
  auto it = fWindows.find(id);
  // Points into the map, so it holds only until the window is destroyed; use it within the same
  // call on the server thread.
  return it == fWindows.end() ? nullptr : &it->second;
}

}  // namespace display
