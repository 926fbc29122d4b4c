#pragma once

// Shared pieces of the slideshow tests: pictures of plain colours written
// through the translators into a temporary folder, large photographs made
// once per test process, a large PNG that is slow to decode, path lists as
// the setup window hands them over, access to a running show's view and
// state under its window's lock, a log of every frame a show presents, a
// count of the times each picture file is opened, and a wait for a
// show's looper to catch up.
//
// Timing checks in these tests hold under any load: each event is waited
// for with a deadline, and a gap is only bounded from below by what the
// show promises (a picture is not loaded before the moment that caused
// it). How quickly things happen is measured by the benchmarks.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/SlideLooper.h"
#include "app/SlideView.h"
#include "app/SlideWnd.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BStringItem.h"
#include "platform/storage/BFile.h"
#include "platform/support/BList.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/SlowPictures.h"

namespace slidetest {

// Colours as 0xAARRGGBB; frames are compared on the colour channels.
inline constexpr uint32 kBlack = 0xff000000;
inline constexpr uint32 kGrey = 0xff808080;
inline constexpr uint32 kRed = 0xffff0000;
inline constexpr uint32 kGreen = 0xff00ff00;
inline constexpr uint32 kBlue = 0xff0000ff;
inline constexpr uint32 kYellow = 0xffffff00;
inline constexpr uint32 kWhite = 0xffffffff;

inline uint32 Rgb(uint32 c) {
  return c & 0x00ffffff;
}


// Fills a picture with one colour, or with a pattern when pattern is set
// (so lossy formats and scaling have real content to work on).
inline BBitmap* MakeBitmap(int32 width, int32 height, uint32 color, bool pattern = false) {
  BBitmap* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + static_cast<size_t>(y) * bitmap->BytesPerRow();
    for (int32 x = 0; x < width; x++) {
      uint32 c = pattern ? 0xff000000 | ((x * 255 / width) << 16) | ((y * 255 / height) << 8) | ((x ^ y) & 0xff)
                         : color;
      row[x * 4 + 0] = c & 0xff;
      row[x * 4 + 1] = (c >> 8) & 0xff;
      row[x * 4 + 2] = (c >> 16) & 0xff;
      row[x * 4 + 3] = 0xff;
    }
  }
  return bitmap;
}

// Writes a picture through the translator for format (B_PNG_FORMAT,
// B_JPEG_FORMAT, ...).
inline bool WritePicture(const std::string& path, int32 width, int32 height, uint32 color, uint32 format,
                         bool pattern = false) {
  BBitmap* bitmap = MakeBitmap(width, height, color, pattern);
  const bool ok = picturetest::WriteBitmapFile(bitmap, format, path);
  delete bitmap;
  return ok;
}

// A photograph-like picture: smooth gradients (red across, green down)
// under fine noise (blue, and a little in every channel), so a lossy codec
// and a scaler have real detail to work on, yet a shrunk copy still shows
// the gradients' value at each place.
inline BBitmap* MakePhoto(int32 width, int32 height) {
  BBitmap* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
  uint32 noise = 12345;
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + static_cast<size_t>(y) * bitmap->BytesPerRow();
    const int32 green = int32(int64(y) * 255 / (height - 1));
    for (int32 x = 0; x < width; x++) {
      noise = noise * 1664525u + 1013904223u;
      const int32 jitter = int32(noise >> 28) - 8;  // -8 to 7
      const int32 red = int32(int64(x) * 255 / (width - 1));
      row[x * 4 + 0] = uint8(64 + (noise >> 25));  // 64 to 191
      row[x * 4 + 1] = uint8(std::clamp(green + jitter, 0, 255));
      row[x * 4 + 2] = uint8(std::clamp(red + jitter, 0, 255));
      row[x * 4 + 3] = 255;
    }
  }
  return bitmap;
}

// Large photographs (24 megapixels from a camera), made once per test
// process through the JPEG translator into a folder that goes with the
// process.
inline std::string LargePhoto(int32 width, int32 height) {
  struct Folder {
    std::string path;
    Folder() {
      char pattern[] = "/tmp/ziv-photos-XXXXXX";
      if (mkdtemp(pattern) != nullptr)
        path = pattern;
    }
    ~Folder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  };
  static Folder folder;
  static std::mutex lock;
  std::lock_guard<std::mutex> g(lock);
  const std::string path = folder.path + "/photo-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
  if (!std::filesystem::exists(path)) {
    BBitmap* bitmap = MakePhoto(width, height);
    const bool ok = picturetest::WriteBitmapFile(bitmap, B_JPEG_FORMAT, path);
    delete bitmap;
    EXPECT_TRUE(ok) << path;
  }
  return path;
}

using slowpicture::WriteSlowPng;

// Counts the times each file of a folder is opened from now on (inotify):
// every decode of a picture opens its file once.
class OpenCounter {
public:
  explicit OpenCounter(const std::string& folder) {
    fFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fFd >= 0 && inotify_add_watch(fFd, folder.c_str(), IN_OPEN) < 0) {
      close(fFd);
      fFd = -1;
    }
    EXPECT_GE(fFd, 0) << "cannot watch " << folder;
  }
  ~OpenCounter() {
    if (fFd >= 0)
      close(fFd);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // Opens so far by file name. The kernel queues an event as the file is
  // opened, so every open made before the call is in.
  const std::map<std::string, int>& Counts() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = fFd >= 0 ? read(fFd, buffer, sizeof buffer) : -1;
      if (n <= 0)
        break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0)
          fCounts[event->name]++;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return fCounts;
  }
  int Count(const std::string& leaf) {
    auto found = Counts().find(leaf);
    return found == fCounts.end() ? 0 : found->second;
  }

private:
  int fFd = -1;
  std::map<std::string, int> fCounts;
};

// A path list as the setup window makes it: a BList of BStringItem.
inline BList* PathList(const std::vector<std::string>& paths) {
  BList* list = new BList(20);
  for (const std::string& p : paths)
    list->AddItem(new BStringItem(p.c_str(), 0, true));
  return list;
}

inline SlideView* ViewOf(BWindow* w) {
  return static_cast<SlideView*>(w->ChildAt(0));
}

// Reads the show's state under the window's lock.
struct ShowState {
  int32 index = -2;
  bool imageValid = false;
  long imageWidth = -1, imageHeight = -1;
};

inline ShowState StateOf(BWindow* w) {
  ShowState s;
  if (w->Lock()) {
    SlideView* v = ViewOf(w);
    s.index = v->Index();
    s.imageValid = v->Image().IsValid();
    s.imageWidth = v->Image().GetWidth();
    s.imageHeight = v->Image().GetHeight();
    w->Unlock();
  }
  return s;
}

inline SlideLooper* LooperOf(BWindow* w) {
  SlideLooper* looper = nullptr;
  if (w->Lock()) {
    looper = ViewOf(w)->Looper();
    w->Unlock();
  }
  return looper;
}

// Waits until looper has handled every message queued before the call (a
// marker posted behind them comes through). An automatic show's looper is
// never idle, so this is how a test knows a click has had its effect or
// none.
inline bool Drain(BLooper* looper, bigtime_t timeout = 20000000) {
  struct Marker : BHandler {
    std::atomic<bool> seen{false};
    void MessageReceived(BMessage*) override { seen = true; }
  };
  Marker marker;
  if (!looper->Lock())
    return false;
  looper->AddHandler(&marker);
  looper->Unlock();
  bool ok = looper->PostMessage('mark', &marker) == B_OK &&
            headless::WaitUntil([&] { return marker.seen.load(); }, timeout);
  if (looper->Lock()) {
    looper->RemoveHandler(&marker);
    looper->Unlock();
  }
  return ok;
}

// Makes a window redraw its show without any change, as an exposure does.
inline void Expose(BWindow* w) {
  if (w->Lock()) {
    ViewOf(w)->Invalidate();
    w->Unlock();
  }
}

// The 0xRRGGBB colour of a frame's pixel; 0 outside it.
inline uint32 FramePixel(const display::DisplayFrame& f, int32 x, int32 y) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height)
    return 0;
  const uint8* p = &f.pixels[static_cast<size_t>(y) * f.bytesPerRow + static_cast<size_t>(x) * 4];
  return uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
}

// What a show's frame shows: the centre's colour, or grey when the corner
// is grey (the cross of a picture that failed).
inline uint32 ShowColour(const display::DisplayFrame& f) {
  if (FramePixel(f, 0, 0) == Rgb(kGrey))
    return Rgb(kGrey);
  return FramePixel(f, f.width / 2, f.height / 2);
}

// Every frame any window hands to the display while the log exists, reduced
// to one value by classify, with the moment it came. Unlike looking at the
// screen now and then, it misses no picture however briefly it was shown or
// however busy the machine is. Make it before the show opens, so that the
// show's first frame is in it.
class FrameLog {
public:
  struct Change {
    uint32 value;
    bigtime_t when;
  };

  explicit FrameLog(std::function<uint32(const display::DisplayFrame&)> classify = ShowColour)
    : fClassify(std::move(classify)) {
    headless::WatchFrames([this](display::window_id id, const display::DisplayFrame& f) {
      const uint32 value = fClassify(f);
      std::lock_guard<std::mutex> g(fLock);
      fFrames.push_back({id, value, system_time()});
    });
  }
  ~FrameLog() { headless::WatchFrames(nullptr); }
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  // The window's frames as changes: a run of frames of the same value is
  // one change, at its first frame; frames of value 0 (black: nothing
  // shown yet) are left out.
  std::vector<Change> Changes(BWindow* w) const {
    std::vector<Change> out;
    std::lock_guard<std::mutex> g(fLock);
    for (const Frame& f : fFrames)
      if (f.window == w->NativeWindow() && f.value != 0 && (out.empty() || out.back().value != f.value))
        out.push_back({f.value, f.when});
    return out;
  }
  // The changes from the first at or after since.
  std::vector<Change> ChangesSince(BWindow* w, bigtime_t since) const {
    std::vector<Change> all = Changes(w), out;
    for (const Change& c : all)
      if (c.when >= since)
        out.push_back(c);
    return out;
  }
  // The value of every frame of the window, in order, black ones included.
  std::vector<uint32> Values(BWindow* w) const {
    std::vector<uint32> out;
    std::lock_guard<std::mutex> g(fLock);
    for (const Frame& f : fFrames)
      if (f.window == w->NativeWindow())
        out.push_back(f.value);
    return out;
  }
  size_t FrameCount(BWindow* w) const {
    size_t n = 0;
    std::lock_guard<std::mutex> g(fLock);
    for (const Frame& f : fFrames)
      n += f.window == w->NativeWindow();
    return n;
  }
  bool WaitForChanges(BWindow* w, size_t count, bigtime_t timeout = 20000000) const {
    return headless::WaitUntil([&] { return Changes(w).size() >= count; }, timeout);
  }

private:
  struct Frame {
    display::window_id window;
    uint32 value;
    bigtime_t when;
  };
  std::function<uint32(const display::DisplayFrame&)> fClassify;
  mutable std::mutex fLock;
  std::vector<Frame> fFrames;
};

// True while the window exists (it deletes itself when it quits).
inline bool WindowExists(BWindow* w) {
  for (BWindow* each : BWindow::AllWindows())
    if (each == w)
      return true;
  return false;
}

// The shows' windows; their types are told while none can go (one that
// quits meanwhile would otherwise be looked at after it was deleted).
inline std::vector<SlideWnd*> SlideWindows() {
  std::vector<SlideWnd*> out;
  for (BWindow* each : BWindow::WindowsWhere([](BWindow* w) { return dynamic_cast<SlideWnd*>(w) != nullptr; }))
    out.push_back(static_cast<SlideWnd*>(each));
  return out;
}

// Wake-ups of each thread of this process but the caller's over span
// microseconds, the busiest first: voluntary and involuntary context
// switches, so every sleep that ends and every wait that is woken counts.
struct ThreadWakeups {
  long wakeups;
  std::string thread;  // name (id)
  bool operator<(const ThreadWakeups& o) const { return wakeups < o.wakeups; }
};
inline std::vector<ThreadWakeups> CountWakeups(bigtime_t span) {
  auto read = [] {
    std::map<long, ThreadWakeups> out;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
      std::ifstream status(task.path() / "status");
      ThreadWakeups t{0, ""};
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("Name:", 0) == 0)
          t.thread = line.substr(line.find_first_not_of(" \t", 5));
        else if (line.find("ctxt_switches:") != std::string::npos)
          t.wakeups += std::atol(line.substr(line.find(':') + 1).c_str());
      }
      const long tid = std::atol(task.path().filename().c_str());
      t.thread += " (" + std::to_string(tid) + ")";
      out[tid] = t;
    }
    return out;
  };
  const long self = static_cast<long>(gettid());
  const std::map<long, ThreadWakeups> before = read();
  snooze(span);  // the span counted, not a wait for anything
  std::vector<ThreadWakeups> counts;
  for (const auto& [tid, t] : read()) {
    if (tid == self)
      continue;
    auto was = before.find(tid);
    counts.push_back({t.wakeups - (was != before.end() ? was->second.wakeups : 0), t.thread});
  }
  std::sort(counts.rbegin(), counts.rend());
  return counts;
}

// Whether counts taken over span microseconds of an idle automatic show
// are those of its looper's ten timing steps a second and nothing else:
// empty if so, the counts otherwise. Bounded generously, for a busy
// machine: the looper within half and twice its pace, all other threads
// together a few wake-ups a second (a display that polls every 50 ms
// wakes twenty).
inline std::string IdleShowWakeupFault(const std::vector<ThreadWakeups>& counts, bigtime_t span) {
  const double seconds = double(span) / 1e6;
  std::string report;
  long others = 0;
  for (size_t i = 0; i < counts.size(); i++) {
    report += counts[i].thread + ": " + std::to_string(counts[i].wakeups) + "\n";
    if (i > 0)
      others += counts[i].wakeups;
  }
  const long busiest = counts.empty() ? 0 : counts[0].wakeups;
  if (busiest < long(seconds * 10 / 2) || busiest > long(seconds * 10 * 2) + 5 || others > long(seconds * 2) + 5)
    return "wake-ups over " + std::to_string(seconds) + " s, the looper's ten a second expected alone:\n" + report;
  return "";
}

// A temporary folder for the pictures of one test.
class PictureFolder {
public:
  PictureFolder() {
    char pattern[] = "/tmp/ziv-slides-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
      fPath = pattern;
  }
  ~PictureFolder() {
    std::error_code error;
    std::filesystem::remove_all(fPath, error);
  }
  const std::string& Folder() const { return fPath; }
  std::string Path(const std::string& leaf) const { return fPath + "/" + leaf; }
  // Writes a PNG of one colour and returns its path.
  std::string Png(const std::string& leaf, int32 width, int32 height, uint32 color) const {
    std::string p = Path(leaf);
    EXPECT_TRUE(WritePicture(p, width, height, color, B_PNG_FORMAT)) << p;
    return p;
  }

private:
  std::string fPath;
};

}  // namespace slidetest
