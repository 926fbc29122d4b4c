#pragma once

// The test harness of the headless display: fixes the screen, feeds input
// to windows as the display would, waits until everything has settled, and
// reads back what a window put on the screen.
//
// Input is injected at window coordinates; the pointer moves there too, so
// BView::GetMouse sees it. Every wait has a deadline and reports whether
// the awaited state came.

#include <functional>
#include <string>
#include <vector>

#include "platform/display/Display.h"
#include "platform/interface/BRect.h"
#include "platform/kernel/OS.h"

class BLooper;
class BWindow;

namespace headless {

// True when the display server runs the headless backend.
bool IsActive();

// One monitor of this size at the origin (the default: 1024 x 768).
void SetScreenSize(int32 width, int32 height);
// Several monitors, the primary first, in screen coordinates.
void SetMonitors(const std::vector<BRect>& frames);

void MouseMove(BWindow* window, BPoint where, uint32 buttons = 0);
void MouseDown(BWindow* window, BPoint where, uint32 buttons = 1, int32 clicks = 1, uint32 modifiers = 0);
void MouseUp(BWindow* window, BPoint where, uint32 buttonsStillHeld = 0);
void KeyDown(BWindow* window, const std::string& bytes, uint32 modifiers = 0);
// Wheel steps at a window point (positive dy: toward the user, scrolling down).
void Wheel(BWindow* window, BPoint where, float dy, float dx = 0);
void Drop(BWindow* window, BPoint where, const std::vector<std::string>& paths);
// Any event, addressed by native window id: also to a window that has
// gone, whose events the display must drop.
void Inject(const display::DisplayEvent& event);
// The user clicks the window's close box.
void CloseBox(BWindow* window);
void Focus(BWindow* window, bool focused);
// The user clicks at a screen point outside every window of the process;
// only a window that captures the pointer (an open menu's) hears of it.
void ClickOutside(BPoint screenPoint, uint32 buttons = 1);

// Waits until the display has carried out every request and no window (and
// none of the extra loopers) has a message waiting or being handled, twice
// in a row. False when that did not happen within the timeout.
bool WaitForIdle(bigtime_t timeout = 5000000, const std::vector<BLooper*>& extra = {});

// Polls a condition until it holds or the timeout ends.
bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = 5000000);

// The frame the display shows for the window, as the damage of the frames
// presented has built it; its changed list is the damage of the latest
// (empty when that was the whole frame). False before its first.
bool ReadFrame(BWindow* window, display::DisplayFrame* frame);
// The native window's frame and whether it is mapped.
bool NativeState(BWindow* window, BRect* frame, bool* shown);
// The monitor the native window is full screen on, -1 when it is not (or
// is unknown).
int32 FullScreenMonitor(BWindow* window);
// The window holding the keyboard focus on the display (0: none).
display::window_id FocusedWindow();

// Native windows that are not BWindows (the pop-up windows of open menus),
// by their display id.
bool ReadFrame(display::window_id id, display::DisplayFrame* frame);
bool NativeState(display::window_id id, BRect* frame, bool* shown);
// The shown pop-up windows, oldest first; the window capturing the pointer
// (0: none).
std::vector<display::window_id> ShownPopups();
display::window_id CapturingWindow();
// Calls watcher with every frame a window hands to the display, on that
// window's thread, until called again with an empty watcher. Unlike
// ReadFrame it misses no frame, not even one the display replaced by a
// newer one before showing it. The watcher must be quick and must not lock
// a window.
void WatchFrames(std::function<void(display::window_id, const display::DisplayFrame&)> watcher);

// Writes a frame as a binary PPM (for failure pictures).
bool WritePpm(const display::DisplayFrame& frame, const std::string& path);

}  // namespace headless
