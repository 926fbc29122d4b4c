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

void SetScreenSize(int32 width, int32 height);

void MouseMove(BWindow* window, BPoint where, uint32 buttons = 0);
void MouseDown(BWindow* window, BPoint where, uint32 buttons = 1, int32 clicks = 1);
void MouseUp(BWindow* window, BPoint where, uint32 buttonsStillHeld = 0);
void KeyDown(BWindow* window, const std::string& bytes, uint32 modifiers = 0);
void Drop(BWindow* window, BPoint where, const std::vector<std::string>& paths);
// Any event, addressed by native window id: also to a window that has
// gone, whose events the display must drop.
void Inject(const display::DisplayEvent& event);
// The user clicks the window's close box.
void CloseBox(BWindow* window);
void Focus(BWindow* window, bool focused);

// Waits until the display has carried out every request and no window (and
// none of the extra loopers) has a message waiting or being handled, twice
// in a row. False when that did not happen within the timeout.
bool WaitForIdle(bigtime_t timeout = 5000000, const std::vector<BLooper*>& extra = {});

// Polls a condition until it holds or the timeout ends.
bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = 5000000);

// The frame the display shows for the window; false before its first.
bool ReadFrame(BWindow* window, display::DisplayFrame* frame);
// The native window's frame and whether it is mapped.
bool NativeState(BWindow* window, BRect* frame, bool* shown);
// The window holding the keyboard focus on the display (0: none).
display::window_id FocusedWindow();

// Calls watcher with every frame a window hands to the display, on that
// window's thread, until called again with an empty watcher. Unlike
// ReadFrame it misses no frame, not even one the display replaced by a
// newer one before showing it. The watcher must be quick and must not lock
// a window.
void WatchFrames(std::function<void(display::window_id, const display::DisplayFrame&)> watcher);

// Writes a frame as a binary PPM (for failure pictures).
bool WritePpm(const display::DisplayFrame& frame, const std::string& path);

}  // namespace headless
