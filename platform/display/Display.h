#pragma once

// The display contract: what a backend (SDL2, headless) must do for the
// platform's windows, and the events it hands back.
//
// Threads. One display server thread (DisplayServer.h) owns the backend: it
// is the only thread that ever calls a DisplayBackend hook, so no backend
// needs locks of its own for its native state. Windows never call a backend;
// they queue requests with the server from their own threads and get their
// input back as DisplayEvents, which the server hands to each window's
// DisplaySink on the server thread.
//
// Coordinates. Screen coordinates are the desktop's, across all its
// monitors, in device pixels: each monitor has a frame in them (the primary
// usually at the origin, a second one beside it at (1920, 0), or left of it
// at negative x). A native window's frame is its content area in screen
// coordinates with the platform's inclusive edges: (0, 0, 99, 49) is a
// content area of 100 x 50 pixels at the left-top corner of a monitor that
// lies at the origin. Window decorations, if the backend draws or gets any,
// lie outside the frame.
//
// Pixels and scaling. Every size and position here, and every event's
// coordinates, is in device pixels. The interface is not scaled: a window
// of 100 x 50 is 100 x 50 pixels of the monitor, a 12-pixel font is 12
// pixels tall, and a picture shown at its size is shown pixel for pixel.
// On a desktop that scales windows (a HiDPI Wayland output at 2x) a backend
// asks for high-DPI windows and converts between the desktop's units and
// pixels itself, so frames are never upscaled (and blurred) by the desktop;
// text and controls then look smaller there than on a desktop at scale 1.
// On X11 the scale is always 1. A desktop that upscales a client which
// cannot ask for pixels (X11 clients under XWayland with scaling) still
// does so.
//
// Full screen. A window without decorations that is neither floating nor a
// tooltip and whose frame's left-top is a monitor's left-top and covers
// that monitor is full screen on that monitor (FullScreenMonitor below):
// the backend asks the desktop for that, so panels and docks stay out of
// the way. Moved or resized, the window is full screen wherever its new
// frame makes it so, and no longer where it does not.
//
// Frames. A window draws in software into its own backing store and hands
// the server a finished copy (DisplayFrame, 32-bit blue-green-red-alpha
// rows). The server keeps the latest frame of every window until the next
// one or the window's destruction, so a frame never refers to a view.
// Every frame is complete, but it also says which of its pixels differ
// from the window's frame before it, so that a backend whose screen still
// holds that frame need only put those on it.

#include <memory>
#include <string>
#include <vector>

#include "platform/interface/BRect.h"
#include "platform/support/SupportDefs.h"

namespace display {

typedef int32 window_id;

// How a native window looks and behaves, as the window kit asks for it.
struct WindowSpec {
  BRect frame;              // content area, screen coordinates
  std::string title;
  bool decorated = true;    // title bar and border from the window manager
  bool resizable = true;
  bool floating = false;    // stays above the application's other windows
  bool avoidFocus = false;  // never takes the keyboard focus nor becomes active (tooltips)
  bool tooltip = false;     // a borderless floating help window
  // A pop-up menu: no border, above every other window (floating ones
  // too), never focused, placed exactly at its frame and left alone by the
  // window manager (override-redirect on X11). Set avoidFocus with it.
  bool popup = false;
};

// A finished picture of a window's content: width x height pixels in
// B_RGB32 layout, rows bytesPerRow apart.
struct DisplayFrame {
  int32 width = 0;
  int32 height = 0;
  int32 bytesPerRow = 0;
  std::vector<uint8> pixels;
  // The pixel rectangles (inclusive edges, inside the frame) that may
  // differ from the window's previous frame; empty: all of them (the first
  // frame, a new size, a repaint).
  std::vector<BRect> changed;
};

// What of a frame a backend must put on the screen when it presents it:
// the changed rectangles of every frame of the window since the one it
// showed last, one list; empty means all.
typedef std::vector<BRect> FrameDamage;

enum class EventType {
  MouseDown,       // x, y, buttons, clicks, modifiers
  MouseUp,         // x, y, buttons (those still held), modifiers
  MouseMoved,      // x, y, buttons, modifiers
  MouseExited,     // the pointer left the window
  KeyDown,         // bytes (UTF-8, or one control byte), key, modifiers
  KeyUp,           // as KeyDown
  FilesDropped,    // x, y, paths: absolute paths of the dropped files
  CloseRequested,  // the user clicked the close box
  FrameChanged,    // frame: the window manager moved or resized the window
  FocusChanged,    // focused
  Exposed,         // the backend lost the window's content and needs a frame
  MouseWheel,      // x, y, wheelX, wheelY (positive: right, down), modifiers
};

struct DisplayEvent {
  EventType type = EventType::MouseMoved;
  window_id window = 0;
  float x = 0;  // window coordinates
  float y = 0;
  uint32 buttons = 0;    // primary 1, secondary 2, tertiary 4
  uint32 modifiers = 0;  // the platform's modifier bits (B_SHIFT_KEY, ...)
  int32 clicks = 1;
  int32 key = 0;         // the backend's key code, informational
  std::string bytes;
  std::vector<std::string> paths;
  BRect frame;
  bool focused = false;
  float wheelX = 0;  // wheel steps
  float wheelY = 0;
};

// Receives a window's events. Called on the display server thread; must not
// block (post a message and return).
class DisplaySink {
public:
  virtual ~DisplaySink() = default;
  virtual void HandleDisplayEvent(const DisplayEvent& event) = 0;
};

// Receives the events a backend produces while it waits.
class EventQueue {
public:
  virtual ~EventQueue() = default;
  virtual void Push(DisplayEvent event) = 0;
};

// A backend. Every hook runs on the display server thread only.
class DisplayBackend {
public:
  virtual ~DisplayBackend() = default;

  // Connects to the display. False when there is none; the server then
  // falls back to the headless backend. Called once, before any other hook.
  virtual bool Open() = 0;

  // The frames of the monitors in screen coordinates, the primary (the main
  // screen) first; never empty. May change after Open (the server asks
  // each time it is asked).
  virtual std::vector<BRect> MonitorFrames() = 0;

  // Creates a hidden native window for id. False if the native window could
  // not be made; the id is then unknown to the backend and later hooks on
  // it are ignored.
  virtual bool CreateWindow(window_id id, const WindowSpec& spec) = 0;

  // Destroys the native window. No event for id is produced afterwards.
  virtual void DestroyWindow(window_id id) = 0;

  // Moves the content area's left-top corner; positions off screen must be
  // accepted (a parked tooltip lives at -100, -100).
  virtual void MoveWindow(window_id id, float x, float y) = 0;

  // Sets the content size in pixels (at least 1 x 1).
  virtual void ResizeWindow(window_id id, int32 width, int32 height) = 0;

  // The sizes the user may give the window by dragging its border, in
  // pixels of content; the window's own resizing is already clamped.
  virtual void SetSizeLimits(window_id id, int32 minWidth, int32 minHeight, int32 maxWidth,
                             int32 maxHeight) = 0;

  virtual void SetTitle(window_id id, const std::string& title) = 0;

  // Maps or unmaps the window. A shown window that avoids focus must not
  // take the keyboard focus from another window nor be activated, with a
  // window manager or without one.
  virtual void ShowWindow(window_id id, bool show) = 0;

  // Raises the window and gives it the keyboard focus. A window that
  // avoids focus is at most raised, never focused or activated.
  virtual void ActivateWindow(window_id id) = 0;

  // Shows a finished frame. The frame stays valid until the next Present
  // for id or its destruction; the backend may keep the pointer that long.
  // damage says which pixels changed since the frame of id presented
  // before (empty: all); a backend whose screen no longer holds that one
  // (lost, resized) shows the whole frame.
  virtual void Present(window_id id, std::shared_ptr<const DisplayFrame> frame, const FrameDamage& damage) = 0;

  // Waits at most timeoutMs (without end when negative) for native events
  // and pushes them, translated, into out. Returns early when Wake is
  // called. An idle wait must not wake the thread now and then.
  virtual void WaitEvents(int32 timeoutMs, EventQueue& out) = 0;

  // The only hook that any thread may call, at any time after Open: makes a
  // WaitEvents in progress (or the next one) return at once.
  virtual void Wake() = 0;

  // The pointer in screen coordinates and the buttons held: where the last
  // pointer event put it, or where the display says it is when no event can
  // tell (the pointer is outside every window of the process). Never a
  // value cached by the platform that input may have made stale.
  virtual void GetPointer(float* x, float* y, uint32* buttons) = 0;

  // The desktop clipboard, as UTF-8 text. SetClipboardText makes the text
  // what other programs paste; ClipboardText gives what the clipboard holds
  // now (our own or another program's), "" when it holds no text.
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual std::string ClipboardText() = 0;

  // Short name for logs and tests: "sdl2" or "headless".
  virtual const char* Name() const = 0;

  // While a window captures the pointer (an open menu does), presses and
  // releases outside every window of the process are reported to it, in
  // its coordinates (which then lie outside it), and not passed to whatever
  // is under the pointer; moves out there need not be reported. Over the
  // process's own windows input goes to them as usual. One window captures
  // at a time: a new capture replaces the old one, and destroying the
  // window ends its capture. A backend that cannot capture does nothing;
  // such presses then go unseen.
  virtual void CapturePointer(window_id id, bool capture) {
    (void)id;
    (void)capture;
  }
};

// The monitor holding area: the index in monitors of the one that shares
// the most pixels with it or, when none does, the one whose frame lies
// nearest to area's centre (ties: the first). -1 when monitors is empty.
int32 MonitorHolding(const std::vector<BRect>& monitors, BRect area);

// The monitor on which a window of this spec and frame is full screen (see
// "Full screen" above), or -1 when it is not full screen.
int32 FullScreenMonitor(const WindowSpec& spec, BRect frame, const std::vector<BRect>& monitors);

}  // namespace display
