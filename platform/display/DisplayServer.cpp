#include "platform/display/DisplayServer.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace display {

namespace {

class VectorQueue : public EventQueue {
public:
  std::vector<DisplayEvent> events;
  void Push(DisplayEvent event) override { events.push_back(std::move(event)); }
};

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

bool HasNativeDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

}  // namespace

struct DisplayServer::Impl {
  // Set once by the server thread when the backend is open; every use
  // from another thread waits for ready first (WaitUntilOpen).
  std::unique_ptr<DisplayBackend> backend;
  std::thread thread;
  std::atomic<std::thread::id> serverThread;
  std::mutex openLock;
  std::condition_variable opened;
  std::atomic<bool> ready{false};

  void WaitUntilOpen() {
    // The server thread itself never waits: it is the one opening.
    if (ready.load(std::memory_order_acquire) || std::this_thread::get_id() == serverThread.load())
      return;
    std::unique_lock<std::mutex> g(openLock);
    opened.wait(g, [this] { return ready.load(std::memory_order_acquire); });
  }

  // Requests from window threads, carried out in order on the server thread.
  std::mutex requestLock;
  std::deque<std::function<void()>> requests;
  // The newest frame of each window whose present request still waits: a
  // window that draws faster than the display shows replaces its frame
  // instead of queueing another copy. The damage of the frames replaced is
  // kept, since the screen never saw them.
  struct PendingFrame {
    std::shared_ptr<const DisplayFrame> frame;
    FrameDamage damage;
    bool all = false;  // the damage is the whole frame
  };
  std::map<window_id, PendingFrame> pendingFrames;

  // Windows and their sinks. Held while a sink is called, so DestroyWindow
  // (which takes it to erase) cannot return during a call to that sink.
  std::recursive_mutex sinkLock;
  struct Record {
    DisplaySink* sink = nullptr;
    BRect frame;
  };
  std::map<window_id, Record> windows;
  std::atomic<window_id> nextId{1};

  std::atomic<uint64> presents{0};

  // Held while the watcher runs, so replacing it waits for a call in
  // progress.
  std::mutex watcherLock;
  std::function<void(window_id, const DisplayFrame&)> presentWatcher;

  static std::vector<BRect> Monitors(DisplayBackend& b) {
    std::vector<BRect> list = b.MonitorFrames();
    if (list.empty())
      list.push_back(BRect(0, 0, 1023, 767));
    return list;
  }

  void Queue(std::function<void()> fn) {
    WaitUntilOpen();
    {
      std::lock_guard<std::mutex> g(requestLock);
      requests.push_back(std::move(fn));
    }
    backend->Wake();
  }

  void Loop() {
    VectorQueue events;
    for (;;) {
      std::deque<std::function<void()>> batch;
      {
        std::lock_guard<std::mutex> g(requestLock);
        batch.swap(requests);
      }
      for (auto& fn : batch)
        fn();
      bool more;
      {
        std::lock_guard<std::mutex> g(requestLock);
        more = !requests.empty();
      }
      // Idle, the server sleeps until the display or a request wakes it:
      // the pointer and the monitors are asked for when they are wanted.
      backend->WaitEvents(more ? 0 : -1, events);
      if (!events.events.empty()) {
        std::vector<DisplayEvent> list;
        list.swap(events.events);
        std::lock_guard<std::recursive_mutex> g(sinkLock);
        for (const DisplayEvent& e : list) {
          auto it = windows.find(e.window);
          if (it == windows.end())
            continue;
          if (e.type == EventType::FrameChanged)
            it->second.frame = e.frame;
          // The sink may destroy the window from inside the call (the lock
          // is recursive), so the record is not used after it.
          it->second.sink->HandleDisplayEvent(e);
        }
      }
    }
  }
};

DisplayServer::DisplayServer() : fImpl(new Impl) {
  bool wantSdl = EnvIs("ZIV_DISPLAY", "sdl2") || (!EnvIs("ZIV_DISPLAY", "headless") && HasNativeDisplay());
  // The backend is opened on the server thread, which must own the display
  // from its first call on. Nobody waits for it here: opening a real
  // display takes a while (the X connection, the input method's tables),
  // which the caller may spend on work of its own; whatever reaches the
  // backend waits until it is open.
  fImpl->thread = std::thread([this, wantSdl] {
    fImpl->serverThread = std::this_thread::get_id();
    std::unique_ptr<DisplayBackend> b;
    if (wantSdl) {
      b = MakeSdl2Backend();
      if (b && !b->Open())
        b.reset();
    }
    if (!b) {
      b = MakeHeadlessBackend();
      b->Open();
    }
    fImpl->backend = std::move(b);
    {
      std::lock_guard<std::mutex> g(fImpl->openLock);
      fImpl->ready.store(true, std::memory_order_release);
      fImpl->opened.notify_all();
    }
    fImpl->Loop();
  });
  fImpl->thread.detach();
  // A process that ends while the display is still opening (a second
  // launch that has handed its documents over) waits for that first: the
  // display library would be left half set up under the exit handlers.
  std::atexit([] { Get().fImpl->WaitUntilOpen(); });
}

DisplayServer& DisplayServer::Get() {
  // Never destroyed: windows of other threads may still talk to it while
  // static objects go away at exit.
  static DisplayServer* server = new DisplayServer;
  return *server;
}

window_id DisplayServer::CreateWindow(const WindowSpec& spec, DisplaySink* sink) {
  window_id id = fImpl->nextId++;
  {
    std::lock_guard<std::recursive_mutex> g(fImpl->sinkLock);
    fImpl->windows[id] = Impl::Record{sink, spec.frame};
  }
  fImpl->Queue([this, id, spec] { fImpl->backend->CreateWindow(id, spec); });
  return id;
}

void DisplayServer::DestroyWindow(window_id id) {
  {
    std::lock_guard<std::recursive_mutex> g(fImpl->sinkLock);
    fImpl->windows.erase(id);
  }
  {
    std::lock_guard<std::mutex> g(fImpl->requestLock);
    fImpl->pendingFrames.erase(id);
  }
  fImpl->Queue([this, id] { fImpl->backend->DestroyWindow(id); });
}

void DisplayServer::MoveWindow(window_id id, float x, float y) {
  fImpl->Queue([this, id, x, y] { fImpl->backend->MoveWindow(id, x, y); });
}

void DisplayServer::ResizeWindow(window_id id, int32 width, int32 height) {
  if (width < 1)
    width = 1;
  if (height < 1)
    height = 1;
  fImpl->Queue([this, id, width, height] { fImpl->backend->ResizeWindow(id, width, height); });
}

void DisplayServer::SetSizeLimits(window_id id, int32 minWidth, int32 minHeight, int32 maxWidth,
                                  int32 maxHeight) {
  fImpl->Queue([=, this] { fImpl->backend->SetSizeLimits(id, minWidth, minHeight, maxWidth, maxHeight); });
}

void DisplayServer::SetTitle(window_id id, const std::string& title) {
  fImpl->Queue([this, id, title] { fImpl->backend->SetTitle(id, title); });
}

void DisplayServer::ShowWindow(window_id id, bool show) {
  fImpl->Queue([this, id, show] { fImpl->backend->ShowWindow(id, show); });
}

void DisplayServer::ActivateWindow(window_id id) {
  fImpl->Queue([this, id] { fImpl->backend->ActivateWindow(id); });
}

void DisplayServer::Present(window_id id, std::shared_ptr<const DisplayFrame> frame) {
  {
    std::lock_guard<std::mutex> g(fImpl->watcherLock);
    if (fImpl->presentWatcher)
      fImpl->presentWatcher(id, *frame);
  }
  bool queued;
  {
    std::lock_guard<std::mutex> g(fImpl->requestLock);
    auto& slot = fImpl->pendingFrames[id];
    queued = slot.frame != nullptr;
    slot.all = slot.all || frame->changed.empty();
    if (slot.all) {
      slot.damage.clear();
    } else {
      slot.damage.insert(slot.damage.end(), frame->changed.begin(), frame->changed.end());
      // A window that outruns the display for long gets one rectangle
      // around all it changed, not an ever longer list.
      constexpr size_t kMostRectangles = 16;
      if (slot.damage.size() > kMostRectangles) {
        BRect around = slot.damage.front();
        for (const BRect& r : slot.damage)
          around = around | r;
        slot.damage.assign(1, around);
      }
    }
    slot.frame = std::move(frame);
  }
  if (queued)
    return;
  fImpl->Queue([this, id] {
    Impl::PendingFrame newest;
    {
      std::lock_guard<std::mutex> g(fImpl->requestLock);
      auto it = fImpl->pendingFrames.find(id);
      if (it == fImpl->pendingFrames.end())
        return;
      newest = std::move(it->second);
      fImpl->pendingFrames.erase(it);
    }
    fImpl->backend->Present(id, std::move(newest.frame), newest.all ? FrameDamage() : newest.damage);
    fImpl->presents++;
  });
}

void DisplayServer::CapturePointer(window_id id, bool capture) {
  fImpl->Queue([this, id, capture] { fImpl->backend->CapturePointer(id, capture); });
}

std::vector<BRect> DisplayServer::MonitorFrames() {
  std::vector<BRect> list;
  RunOnServer([&list](DisplayBackend& b) { list = Impl::Monitors(b); });
  return list;
}

void DisplayServer::GetPointer(float* x, float* y, uint32* buttons) {
  float px = 0, py = 0;
  uint32 pb = 0;
  RunOnServer([&](DisplayBackend& b) { b.GetPointer(&px, &py, &pb); });
  if (x)
    *x = px;
  if (y)
    *y = py;
  if (buttons)
    *buttons = pb;
}

void DisplayServer::SetClipboardText(const std::string& text) {
  fImpl->Queue([this, text] { fImpl->backend->SetClipboardText(text); });
}

std::string DisplayServer::ClipboardText() {
  std::string text;
  RunOnServer([&text](DisplayBackend& b) { text = b.ClipboardText(); });
  return text;
}

void DisplayServer::RunOnServer(const std::function<void(DisplayBackend&)>& fn) {
  if (std::this_thread::get_id() == fImpl->serverThread) {
    fn(*fImpl->backend);
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  fImpl->Queue([&] {
    fn(*fImpl->backend);
    std::lock_guard<std::mutex> g(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> g(m);
  cv.wait(g, [&] { return done; });
}

void DisplayServer::Sync() {
  // Two rounds: the first carries out the requests, the loop then collects
  // and dispatches the events they caused before it runs the second.
  RunOnServer([](DisplayBackend&) {});
  RunOnServer([](DisplayBackend&) {});
}

const char* DisplayServer::BackendName() {
  fImpl->WaitUntilOpen();
  return fImpl->backend->Name();
}

uint64 DisplayServer::PresentCount() {
  return fImpl->presents.load();
}

void DisplayServer::WatchPresents(std::function<void(window_id, const DisplayFrame&)> watcher) {
  std::lock_guard<std::mutex> g(fImpl->watcherLock);
  fImpl->presentWatcher = std::move(watcher);
}

}  // namespace display
