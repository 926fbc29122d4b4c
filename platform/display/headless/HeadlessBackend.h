#pragma once

// A display without a screen: native windows are records, presented frames
// are copied onto a picture of each window's screen for reading back, and input comes only from Inject. The
// monitors are fixed (one of 1024 x 768 at the origin unless a test sets
// others), so a test run is the same on every machine. The scale is 1.

#include <deque>
#include <map>
#include <mutex>
#include <condition_variable>

#include "platform/display/Display.h"

namespace display {

class HeadlessBackend : public DisplayBackend {
public:
  struct Window {
    WindowSpec spec;
    BRect frame;
    bool shown = false;
    int32 fullScreen = -1;  // the monitor it is full screen on, or -1
    // What the window shows: built from each frame's damage alone, as a
    // real screen is, so that a frame that misreports what it changed
    // shows wrong here too.
    bool hasScreen = false;
    DisplayFrame screen;
  };

  bool Open() override;
  std::vector<BRect> MonitorFrames() override;
  bool CreateWindow(window_id id, const WindowSpec& spec) override;
  void DestroyWindow(window_id id) override;
  void MoveWindow(window_id id, float x, float y) override;
  void ResizeWindow(window_id id, int32 width, int32 height) override;
  void SetSizeLimits(window_id, int32, int32, int32, int32) override {}
  void SetTitle(window_id id, const std::string& title) override;
  void ShowWindow(window_id id, bool show) override;
  void ActivateWindow(window_id id) override;
  // Copies the damaged pixels (all of them when the size changed) onto the
  // window's screen.
  void Present(window_id id, std::shared_ptr<const DisplayFrame> frame, const FrameDamage& damage) override;
  void WaitEvents(int32 timeoutMs, EventQueue& out) override;
  void Wake() override;
  void GetPointer(float* x, float* y, uint32* buttons) override;
  // A clipboard of this process only.
  void SetClipboardText(const std::string& text) override { fClipboard = text; }
  std::string ClipboardText() override { return fClipboard; }
  const char* Name() const override { return "headless"; }
  void CapturePointer(window_id id, bool capture) override;

  // Test controls, called on the server thread (DisplayServer::RunOnServer).
  void SetScreenSize(int32 width, int32 height);  // one monitor at the origin
  void SetMonitors(const std::vector<BRect>& frames);  // the primary first
  // Queues an event for the next WaitEvents. Mouse events and drops also
  // move the pointer to the event's position, as a real pointer would be.
  void Inject(const DisplayEvent& event);
  // Null when the window is unknown.
  const Window* Find(window_id id) const;
  window_id Focused() const { return fFocused; }
  // A press and release at a screen point that no window of the process
  // covers (another application, the desktop): only a window that captures
  // the pointer hears of it.
  void ClickOutside(float x, float y, uint32 buttons);
  window_id Capturing() const { return fCapture; }
  // The shown pop-up windows, oldest first.
  std::vector<window_id> ShownPopups() const;

private:
  void SetFocus(window_id id);
  void UpdateFullScreen(Window& w);

  std::map<window_id, Window> fWindows;
  std::deque<DisplayEvent> fPending;
  std::vector<BRect> fMonitors{BRect(0, 0, 1023, 767)};
  float fPointerX = 0, fPointerY = 0;
  uint32 fButtons = 0;
  window_id fFocused = 0;
  std::string fClipboard;
  window_id fCapture = 0;

  std::mutex fWakeLock;
  std::condition_variable fWakeCond;
  bool fWoken = false;
};

}  // namespace display
