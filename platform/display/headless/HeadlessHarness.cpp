/*
 * Lets a test play the user and look at the outcome: input helpers build one event each and queue
 * it in the headless backend, and readers copy the backend's state out. Both go through
 * WithBackend, which runs on the server thread and waits, so lambdas may fill the caller's locals
 * by reference. An input helper returns before the window has handled the event; call WaitForIdle
 * before checking what it did. Under another backend the input does nothing and the readers return
 * their defaults.
 */
#include "platform/display/headless/HeadlessHarness.h"

#include <cstdio>
#include <cstring>

#include "platform/app/BLooper.h"
#include "platform/display/DisplayServer.h"
#include "platform/display/headless/HeadlessBackend.h"
#include "platform/interface/BWindow.h"

namespace headless {

namespace {

void WithBackend(const std::function<void(display::HeadlessBackend&)>& fn) {
  display::DisplayServer::Get().RunOnServer([&](display::DisplayBackend& b) {
    // The name is what makes the cast below valid; with another backend fn is skipped and the
    // caller isn't told.
    if (std::strcmp(b.Name(), "headless") == 0)
      fn(static_cast<display::HeadlessBackend&>(b));
  });
}

// where is in the window's coordinates; the backend adds the window's origin when it moves the
// pointer.
display::DisplayEvent Event(display::EventType type, BWindow* window, BPoint where) {
  display::DisplayEvent e;
  e.type = type;
  e.window = window->NativeWindow();
  e.x = where.x;
  e.y = where.y;
  return e;
}

}  // namespace

void Inject(const display::DisplayEvent& e) {
  WithBackend([&](display::HeadlessBackend& b) { b.Inject(e); });
}

bool IsActive() {
  // BackendName waits for the display to open, so this may block early in the process.
  return std::strcmp(display::DisplayServer::Get().BackendName(), "headless") == 0;
}

void SetScreenSize(int32 width, int32 height) {
  WithBackend([&](display::HeadlessBackend& b) { b.SetScreenSize(width, height); });
  // Also lets events that were already pending reach their sinks before the test goes on.
  display::DisplayServer::Get().Sync();
}

void SetMonitors(const std::vector<BRect>& frames) {
  WithBackend([&](display::HeadlessBackend& b) { b.SetMonitors(frames); });
  display::DisplayServer::Get().Sync();
}

void MouseMove(BWindow* window, BPoint where, uint32 buttons) {
  display::DisplayEvent e = Event(display::EventType::MouseMoved, window, where);
  e.buttons = buttons;
  Inject(e);
}

void MouseDown(BWindow* window, BPoint where, uint32 buttons, int32 clicks, uint32 modifiers) {
  display::DisplayEvent e = Event(display::EventType::MouseDown, window, where);
  e.buttons = buttons;
  e.clicks = clicks;
  e.modifiers = modifiers;
  Inject(e);
}

void MouseUp(BWindow* window, BPoint where, uint32 buttonsStillHeld) {
  display::DisplayEvent e = Event(display::EventType::MouseUp, window, where);
  // The state after the release: 0 when the last button goes up. GetPointer reports it from then
  // on.
  e.buttons = buttonsStillHeld;
  Inject(e);
}

void KeyDown(BWindow* window, const std::string& bytes, uint32 modifiers) {
  // Keys have no position, and the backend leaves the pointer alone for them.
  display::DisplayEvent e = Event(display::EventType::KeyDown, window, BPoint());
  e.bytes = bytes;
  e.modifiers = modifiers;
  Inject(e);
}

void Wheel(BWindow* window, BPoint where, float dy, float dx) {
  display::DisplayEvent e = Event(display::EventType::MouseWheel, window, where);
  // The vertical amount comes first in the parameters, the horizontal one second.
  e.wheelX = dx;
  e.wheelY = dy;
  Inject(e);
}

void Drop(BWindow* window, BPoint where, const std::vector<std::string>& paths) {
  display::DisplayEvent e = Event(display::EventType::FilesDropped, window, where);
  e.paths = paths;
  Inject(e);
}

void CloseBox(BWindow* window) {
  // Only asks: the backend keeps its record until the window is really destroyed.
  Inject(Event(display::EventType::CloseRequested, window, BPoint()));
}

// Sends the event alone. The backend's own focus doesn't change, so FocusedWindow still returns
// what it did before.
void Focus(BWindow* window, bool focused) {
  display::DisplayEvent e = Event(display::EventType::FocusChanged, window, BPoint());
  e.focused = focused;
  Inject(e);
}

bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout) {
  bigtime_t end = system_time() + timeout;
  for (;;) {
    // Tested before the clock, so the condition runs at least once even with a timeout of 0. A
    // slow condition can overrun the timeout, as the clock is read only between tests.
    if (condition())
      return true;
    if (system_time() >= end)
      return false;
    snooze(1000);
  }
}

bool WaitForIdle(bigtime_t timeout, const std::vector<BLooper*>& extra) {
  display::DisplayServer& server = display::DisplayServer::Get();
  auto idle = [&] {
    if (!BWindow::AllWindowsIdle())
      return false;
    // A looper counts as busy while messages wait or while some thread holds its lock, which
    // covers a message being handled.
    for (BLooper* l : extra)
      if (l->CountQueuedMessages() > 0 || l->LockingThread() > 0)
        return false;
    return true;
  };
  int32 calm = 0;
  return WaitUntil(
    [&] {
      // Events on their way must reach the windows before these are asked whether they are idle.
      server.Sync();
      uint64 presents = server.PresentCount();
      if (!idle()) {
        calm = 0;
        return false;
      }
      // Carries out what the windows requested meanwhile. If that presented a frame or woke a
      // window, the count or idle() shows it and the calm starts over.
      server.Sync();
      if (!idle() || server.PresentCount() != presents) {
        calm = 0;
        return false;
      }
      // Two quiet rounds in a row are needed: the first makes calm 1 and returns false, the next
      // makes it 2. One busy round between them resets it to 0.
      return ++calm >= 2;
    },
    timeout);
}

void ClickOutside(BPoint screenPoint, uint32 buttons) {
  WithBackend([&](display::HeadlessBackend& b) { b.ClickOutside(screenPoint.x, screenPoint.y, buttons); });
}

bool ReadFrame(BWindow* window, display::DisplayFrame* frame) {
  bool found = false;
  display::window_id id = window->NativeWindow();
  WithBackend([&](display::HeadlessBackend& b) {
    const display::HeadlessBackend::Window* w = b.Find(id);
    // Until the first present is carried out there is no picture; the result is then false and
    // *frame stays untouched.
    if (w != nullptr && w->hasScreen) {
      *frame = w->screen;
      found = true;
    }
  });
  return found;
}

void WatchFrames(std::function<void(display::window_id, const display::DisplayFrame&)> watcher) {
  // Goes to the server directly, so unlike the readers here it works with any backend.
  display::DisplayServer::Get().WatchPresents(std::move(watcher));
}

bool NativeState(BWindow* window, BRect* frame, bool* shown) {
  bool found = false;
  display::window_id id = window->NativeWindow();
  WithBackend([&](display::HeadlessBackend& b) {
    const display::HeadlessBackend::Window* w = b.Find(id);
    if (w != nullptr) {
      // Either pointer may be null when the caller wants only the other value.
      if (frame)
        *frame = w->frame;
      if (shown)
        *shown = w->shown;
      found = true;
    }
  });
  return found;
}

int32 FullScreenMonitor(BWindow* window) {
  // Stays -1 for an unknown window too, not only for one that isn't full screen.
  int32 monitor = -1;
  display::window_id id = window->NativeWindow();
  WithBackend([&](display::HeadlessBackend& b) {
    if (const display::HeadlessBackend::Window* w = b.Find(id))
      monitor = w->fullScreen;
  });
  return monitor;
}

display::window_id FocusedWindow() {
  display::window_id id = 0;
  WithBackend([&](display::HeadlessBackend& b) { id = b.Focused(); });
  return id;
}

// For callers that have only an id, such as one from ShownPopups or CapturingWindow.
bool ReadFrame(display::window_id id, display::DisplayFrame* frame) {
  bool found = false;
  WithBackend([&](display::HeadlessBackend& b) {
    const display::HeadlessBackend::Window* w = b.Find(id);
    if (w != nullptr && w->hasScreen) {
      *frame = w->screen;
      found = true;
    }
  });
  return found;
}

bool NativeState(display::window_id id, BRect* frame, bool* shown) {
  bool found = false;
  WithBackend([&](display::HeadlessBackend& b) {
    const display::HeadlessBackend::Window* w = b.Find(id);
    if (w != nullptr) {
      if (frame)
        *frame = w->frame;
      if (shown)
        *shown = w->shown;
      found = true;
    }
  });
  return found;
}

std::vector<display::window_id> ShownPopups() {
  std::vector<display::window_id> ids;
  WithBackend([&](display::HeadlessBackend& b) { ids = b.ShownPopups(); });
  return ids;
}

display::window_id CapturingWindow() {
  // 0 means that no window captures the pointer.
  display::window_id id = 0;
  WithBackend([&](display::HeadlessBackend& b) { id = b.Capturing(); });
  return id;
}

bool WritePpm(const display::DisplayFrame& frame, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
  for (int32 y = 0; y < frame.height; y++) {
    for (int32 x = 0; x < frame.width; x++) {
      // Rows are found by bytesPerRow, not width * 4, since they may be padded at the end.
      const uint8* p = frame.pixels.data() + static_cast<size_t>(y) * frame.bytesPerRow + x * 4;
      // Pixels are stored blue first and PPM wants red first, so bytes 10, 20, 30, 255 are written
      // as 30, 20, 10; the fourth is dropped.
      uint8 rgb[3] = {p[2], p[1], p[0]};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  // Closing writes out what is still buffered, and a failure there makes the result false.
  return std::fclose(f) == 0;
}

}  // namespace headless
