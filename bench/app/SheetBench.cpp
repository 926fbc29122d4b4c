// sheet_cpu: what one cell of a thumbnail sheet costs in CPU, against the
// bare decode of the cell's picture.
//
// A sheet of 100 photographs of 1920 x 1080 (JPEG) and one of 20 of
// 4000 x 3000 fill a 1920 x 1080 screen; the CPU the whole process uses
// from opening the sheet until its last cell is on the display, divided by
// the cells, is set against the CPU of decoding the same file alone. The
// sheet fills at ten cells a second at most (its looper's pace), so the
// wall time per cell is reported too. Each sheet runs on the headless
// display in this process and then through the SDL2 display on an Xvfb
// screen of its own in a child process; there the X server's CPU per cell
// is given beside ours.
//
//   sheet_cpu [--headless-only]

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/SlideView.h"
#include "app/SlideWnd.h"
#include "imaging/MImage.h"
#include "platform/display/headless/HeadlessHarness.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BStringItem.h"
#include "platform/support/BList.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/XvfbSession.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 1920, kScreenH = 1080;

double ProcessCpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Wall() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU seconds another process's threads have run so far, from the
// scheduler's nanoseconds (finer than the clock ticks of /proc/PID/stat).
double CpuOf(pid_t pid) {
  double seconds = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double ns = 0;
    if (schedstat >> ns)
      seconds += ns / 1e9;
  }
  return seconds;
}

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ziv-sheet-bench-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return folder;
}

// A photograph-like JPEG: gradients under fine noise, so that decoding
// costs what a camera picture of the size does.
std::string Photo(int width, int height) {
  const std::string path = Folder() + "/photo" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
  if (fs::exists(path))
    return path;
  BBitmap bitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
  uint32 noise = 12345;
  for (int y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap.Bits()) + size_t(y) * bitmap.BytesPerRow();
    for (int x = 0; x < width; x++) {
      noise = noise * 1664525u + 1013904223u;
      const int jitter = int(noise >> 28) - 8;
      row[x * 4 + 0] = uint8(64 + (noise >> 25));
      row[x * 4 + 1] = uint8(std::clamp(y * 255 / height + jitter, 0, 255));
      row[x * 4 + 2] = uint8(std::clamp(x * 255 / width + jitter, 0, 255));
      row[x * 4 + 3] = 255;
    }
  }
  picturetest::WriteBitmapFile(&bitmap, B_JPEG_FORMAT, path);
  return path;
}

struct Sheet {
  int count, width, height;
};

struct Result {
  double decodeMs = -1, cellMs = -1, wallMs = -1, serverCellMs = -1;
  uint64 frames = 0;
};

SlideView* ViewOf(BWindow* w) {
  return static_cast<SlideView*>(w->ChildAt(0));
}

int32 IndexOf(BWindow* w) {
  int32 index = -2;
  if (w->Lock()) {
    index = ViewOf(w)->Index();
    w->Unlock();
  }
  return index;
}

bool WaitFor(const std::function<bool()>& condition, double seconds) {
  for (const double end = Wall() + seconds; Wall() < end;) {
    if (condition())
      return true;
    usleep(1000);
  }
  return condition();
}

Result Measure(const Sheet& s, pid_t server) {
  Result r;
  const std::string photo = Photo(s.width, s.height);
  std::vector<std::string> paths;
  for (int i = 0; i < s.count; i++) {
    const std::string p = Folder() + "/cell" + std::to_string(s.width) + "-" + std::to_string(i) + ".jpg";
    if (!fs::exists(p))
      fs::copy_file(photo, p);
    paths.push_back(p);
  }
  // The bare decode, warm (the file in the page cache), as the cells read it.
  const int decodes = 10;
  double cpu0 = ProcessCpu();
  for (int i = 0; i < decodes; i++) {
    MImage image;
    if (!image.Initialize(photo.c_str(), 4))
      return r;
  }
  r.decodeMs = (ProcessCpu() - cpu0) / decodes * 1000;

  BList* list = new BList(20);
  for (const std::string& p : paths)
    list->AddItem(new BStringItem(p.c_str(), 0, true));
  const double server0 = server > 0 ? CpuOf(server) : -1;
  cpu0 = ProcessCpu();
  const double wall0 = Wall();
  SlideWnd* w = new SlideWnd(kScreenW - 1, kScreenH - 1, list, 2, 0);
  if (!WaitFor([&] { return IndexOf(w) == s.count - 1; }, s.count * 2.0 + 30))
    return r;
  // The last cell's frame, and nothing left to do.
  const uint64 seen = w->FramesShown();
  WaitFor([&] { return w->FramesShown() > seen || BWindow::AllWindowsIdle(); }, 10);
  WaitFor([] { return BWindow::AllWindowsIdle(); }, 10);
  const double cpu = ProcessCpu() - cpu0, wall = Wall() - wall0;
  r.cellMs = cpu / s.count * 1000;
  r.wallMs = wall / s.count * 1000;
  r.frames = w->FramesShown();
  if (server > 0)
    r.serverCellMs = (CpuOf(server) - server0) / s.count * 1000;
  if (w->Lock())
    w->Quit();
  WaitFor([] { return BWindow::AllWindows().empty(); }, 10);
  return r;
}

const Sheet kSheets[] = {{100, 1920, 1080}, {20, 4000, 3000}};

void Print(const char* display, const Sheet& s, const Result& r) {
  std::printf("%-9s %4d x %4dx%-4d %9.2f %9.2f %6.2f %9.1f %7llu", display, s.count, s.width, s.height, r.decodeMs,
              r.cellMs, r.decodeMs > 0 ? r.cellMs / r.decodeMs : 0, r.wallMs, (unsigned long long)r.frames);
  if (r.serverCellMs >= 0)
    std::printf(" %12.2f", r.serverCellMs);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool headlessOnly = argc > 1 && std::strcmp(argv[1], "--headless-only") == 0;
  Folder();  // made before the X client is forked, so both use it
  std::printf("CPU per thumbnail cell against the bare decode of its picture (ms of CPU)\n");
  std::printf("%-9s %-16s %9s %9s %6s %9s %7s %12s\n", "display", "sheet", "decode", "per cell", "ratio",
              "wall/cell", "frames", "X server/cell");
  std::fflush(stdout);

  // Under Xvfb first: the display server is chosen once per process, and
  // the child must not inherit a headless one.
  if (!headlessOnly) {
    xvfbtest::XvfbSession x;
    if (!x.Start(kScreenW, kScreenH)) {
      std::printf("no Xvfb (%s): only the headless display\n", x.Error().c_str());
    } else {
      const pid_t server = x.ServerPid();
      x.RunClient([server](const std::string&) {
        for (const Sheet& s : kSheets)
          Print("sdl2/Xvfb", s, Measure(s, server));
        return 0;
      });
    }
  }
  setenv("ZIV_DISPLAY", "headless", 1);
  headless::SetScreenSize(kScreenW, kScreenH);
  for (const Sheet& s : kSheets)
    Print("headless", s, Measure(s, -1));
  std::error_code error;
  fs::remove_all(Folder(), error);
  return 0;
}
