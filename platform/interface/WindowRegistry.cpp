#include "platform/interface/WindowRegistry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/interface/BWindow.h"

namespace {

// The registry of windows. Never destroyed: window threads may still be
// ending while the process exits.
struct Registry {
  std::mutex lock;
  std::vector<BWindow*> windows;
};

Registry& Windows() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void window_registry::Add(BWindow* window) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> g(r.lock);
  r.windows.push_back(window);
}

void window_registry::Remove(BWindow* window) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> g(r.lock);
  r.windows.erase(std::remove(r.windows.begin(), r.windows.end(), window), r.windows.end());
}

std::atomic<int32>& window_registry::ModalShown() {
  static std::atomic<int32> shown{0};
  return shown;
}

std::vector<BWindow*> BWindow::AllWindows() {
  Registry& r = Windows();
  std::lock_guard<std::mutex> g(r.lock);
  return r.windows;
}

std::vector<BWindow*> BWindow::WindowsWhere(const std::function<bool(BWindow*)>& test) {
  Registry& r = Windows();
  std::lock_guard<std::mutex> g(r.lock);
  std::vector<BWindow*> out;
  for (BWindow* w : r.windows)
    if (test(w))
      out.push_back(w);
  return out;
}

bool BWindow::AllWindowsIdle() {
  // Under the registry lock no window can finish quitting, so every pointer
  // stays valid while it is looked at.
  Registry& r = Windows();
  std::lock_guard<std::mutex> g(r.lock);
  for (BWindow* w : r.windows) {
    if (!w->fStarted)
      continue;
    if (w->CountQueuedMessages() > 0 || w->LockingThread() > 0)
      return false;
  }
  return true;
}
