#pragma once

// The display server: one thread that owns the display backend.
//
// Windows call the server from their own threads. Requests (create, move,
// present, ...) are queued and carried out in order on the server thread,
// which is the only thread that touches the backend; between requests it
// waits for native events and hands each one to the DisplaySink of the
// window it belongs to. The server lives until the process ends, so a
// window may talk to it from any thread at any time.
//
// Backend choice, made once at the first use: the environment variable
// ZIV_DISPLAY set to "headless" (the tests) or "sdl2" picks one; otherwise
// SDL2 when the session has an X11 or Wayland display, headless when not or
// when SDL2 cannot open it.

#include <functional>
#include <memory>

#include "platform/display/Display.h"

namespace display {

class DisplayServer {
public:
  // The one server. The first call starts its thread, which opens the
  // backend, and returns without waiting for that, so that the caller may
  // do other work meanwhile; every call that reaches the backend (a
  // request, BackendName) waits until it is open.
  static DisplayServer& Get();

  // Registers a new native window and returns its id at once; the native
  // window is made on the server thread. sink receives its events until
  // DestroyWindow.
  window_id CreateWindow(const WindowSpec& spec, DisplaySink* sink);

  // Forgets the window. When this returns, sink is no longer called and is
  // not being called, so its owner may delete it. Safe from a sink itself.
  void DestroyWindow(window_id id);

  void MoveWindow(window_id id, float x, float y);
  void ResizeWindow(window_id id, int32 width, int32 height);
  void SetSizeLimits(window_id id, int32 minWidth, int32 minHeight, int32 maxWidth, int32 maxHeight);
  void SetTitle(window_id id, const std::string& title);
  void ShowWindow(window_id id, bool show);
  void ActivateWindow(window_id id);
  void Present(window_id id, std::shared_ptr<const DisplayFrame> frame);
  // DisplayBackend::CapturePointer.
  void CapturePointer(window_id id, bool capture);

  // The monitors (the primary first, never empty) and the pointer, as the
  // backend has them now: asked on the server thread, so an idle server
  // needs no polling to keep them current.
  std::vector<BRect> MonitorFrames();
  void GetPointer(float* x, float* y, uint32* buttons);

  // The desktop clipboard's text. Setting is queued like every request;
  // reading waits for the server, so it sees every earlier setting.
  void SetClipboardText(const std::string& text);
  std::string ClipboardText();

  // Waits until every request queued before the call has been carried out
  // and the events produced meanwhile have been handed to their sinks.
  void Sync();

  // Runs fn with the backend on the server thread and waits for it. For the
  // test harness and the backends' own helpers.
  void RunOnServer(const std::function<void(DisplayBackend&)>& fn);

  const char* BackendName();

  // Number of frames presented so far, over all windows.
  uint64 PresentCount();

  // For the test harness: watcher (none when empty) sees every frame any
  // window hands to Present, on the presenting window's thread and before
  // frames that come faster than the display shows them are merged. It
  // must be quick and must not lock a window. Once this returns, the
  // previous watcher is not being called and will not be called again.
  void WatchPresents(std::function<void(window_id, const DisplayFrame&)> watcher);

  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

private:
  DisplayServer();
  struct Impl;
  Impl* fImpl;  // deliberately never freed: the server outlives every window
};

// Makes the backend that the environment asks for (see above), unopened.
// Exposed for the server and for tests that want a specific backend.
std::unique_ptr<DisplayBackend> MakeHeadlessBackend();
std::unique_ptr<DisplayBackend> MakeSdl2Backend();

}  // namespace display
