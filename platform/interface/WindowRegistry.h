#pragma once

// The process-wide state of windows: the list of every window that exists
// (behind BWindow::AllWindows and AllWindowsIdle) and the number of modal
// windows shown, which blocks input to the others. Any thread.

#include <atomic>

#include "platform/support/SupportDefs.h"

class BWindow;

namespace window_registry {

// A window enters the list when it is built and leaves it when it quits
// (or is deleted without having quit).
void Add(BWindow* window);
void Remove(BWindow* window);

// Modal windows shown now.
std::atomic<int32>& ModalShown();

}  // namespace window_registry
