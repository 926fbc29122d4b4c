// Slideshow speed on the headless display at 1920 x 1080:
// - a due advance (the looper's Tick(1)) until the new picture's frame is
//   handed to the display, for a 6000 x 4000 and a 1920 x 1080 JPEG, once
//   the picture has been decoded ahead (so the swap, the drawing and the
//   presenting), beside the bare decode of the same file;
// - filling a contact sheet of 100 pictures of 1600 x 1200 (the looper
//   draws at most ten cells a second, so the floor is 9.9 s);
// - the CPU an automatic show uses between advances, as a share of one
//   core;
// - how long a click in an automatic show takes to reach the screen, at the
//   1st, 5th, 20th, 40th and 100th of a hundred clicks (each made once the
//   one before was answered);
// - the interval between the pictures of an automatic show with a delay of
//   half a second, which the delay and one tick (100 ms) bound while the
//   loading time stays under the delay;
// - how long Escape takes to close a manual show while its picture is
//   being decoded: a 6000 x 4000 JPEG, and a 64 x 64 PNG carrying twenty
//   compressed text chunks of 64 MB (beside the bare decode of each).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/SlideLooper.h"
#include "app/SlideView.h"
#include "app/SlideWnd.h"
#include "imaging/MImage.h"
#include "platform/app/BMessenger.h"
#include "platform/display/headless/HeadlessHarness.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BStringItem.h"
#include "platform/storage/BFile.h"
#include "platform/support/BList.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/SlowPictures.h"

namespace {

const bool kHeadless = [] {
  setenv("ZIV_DISPLAY", "headless", 1);
  return true;
}();

namespace fs = std::filesystem;

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ziv-slide-bench-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return folder;
}

// A photograph-like JPEG: smooth gradients with some texture.
std::string Jpeg(int32 width, int32 height) {
  std::string path = Folder() + "/p" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
  if (fs::exists(path))
    return path;
  BBitmap bitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap.Bits()) + static_cast<size_t>(y) * bitmap.BytesPerRow();
    for (int32 x = 0; x < width; x++) {
      row[x * 4 + 0] = uint8(x * 255 / width);
      row[x * 4 + 1] = uint8(y * 255 / height);
      row[x * 4 + 2] = uint8(((x / 7) ^ (y / 5)) & 0xff);
      row[x * 4 + 3] = 255;
    }
  }
  picturetest::WriteBitmapFile(&bitmap, B_JPEG_FORMAT, path);
  return path;
}

BList* PathList(const std::vector<std::string>& paths) {
  BList* list = new BList(20);
  for (const std::string& p : paths)
    list->AddItem(new BStringItem(p.c_str(), 0, true));
  return list;
}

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

void Close(BWindow* w) {
  if (w->Lock())
    w->Quit();
  headless::WaitUntil([] { return BWindow::AllWindows().empty(); }, 10000000);
}

void BareDecode(benchmark::State& state, int32 width, int32 height) {
  const std::string path = Jpeg(width, height);
  for (auto _ : state) {
    MImage image;
    if (!image.Initialize(path.c_str(), 4))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.GetBits());
  }
}

// A manual show of the same picture twice; every '0013' is a due advance,
// made once the looper has decoded ahead.
void AdvanceToFrame(benchmark::State& state, int32 width, int32 height) {
  headless::SetScreenSize(1920, 1080);
  const std::string path = Jpeg(width, height);
  SlideWnd* w = new SlideWnd(1919, 1079, PathList({path, path}), 1, 5.0f);
  headless::WaitUntil([&] { return IndexOf(w) == 0; }, 30000000);
  headless::WaitForIdle(30000000);
  SlideLooper* looper = nullptr;
  if (w->Lock()) {
    looper = ViewOf(w)->Looper();
    w->Unlock();
  }
  for (auto _ : state) {
    const uint64 frames = w->FramesShown();
    const bigtime_t start = system_time();
    looper->PostMessage(kSlideNext);
    while (w->FramesShown() == frames)
      snooze(100);
    state.SetIterationTime(double(system_time() - start) / 1e6);
    headless::WaitForIdle(30000000, {looper});
  }
  Close(w);
}

void SheetOf100(benchmark::State& state) {
  headless::SetScreenSize(1920, 1080);
  const std::string first = Jpeg(1600, 1200);
  std::vector<std::string> paths;
  for (int i = 0; i < 100; i++) {
    std::string p = Folder() + "/sheet" + std::to_string(i) + ".jpg";
    if (!fs::exists(p))
      fs::copy_file(first, p);
    paths.push_back(p);
  }
  for (auto _ : state) {
    const bigtime_t start = system_time();
    SlideWnd* w = new SlideWnd(1919, 1079, PathList(paths), 2, 0);
    headless::WaitUntil([&] { return IndexOf(w) == 99; }, 60000000);
    // The last cell's frame may be handed over before a count of frames
    // could be taken: wait until nothing is left to do instead.
    headless::WaitForIdle(10000000);
    state.SetIterationTime(double(system_time() - start) / 1e6);
    Close(w);
  }
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// An automatic show with a long delay, measured after its first picture.
void IdleAutomaticShow(benchmark::State& state) {
  headless::SetScreenSize(1920, 1080);
  const std::string path = Jpeg(1920, 1080);
  SlideWnd* w = new SlideWnd(1919, 1079, PathList({path, path}), 0, 1000.0f);
  headless::WaitUntil([&] { return IndexOf(w) == 0; }, 30000000);
  headless::WaitForIdle(30000000);
  double share = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    const bigtime_t wall0 = system_time();
    snooze(3000000);
    share = (CpuSeconds() - cpu0) / (double(system_time() - wall0) / 1e6);
    state.SetIterationTime(double(system_time() - wall0) / 1e6);
  }
  state.counters["cpu_percent_of_one_core"] = share * 100;
  Close(w);
}

// The display has been handed a frame since frames, and the show is at
// index.
bool WaitForAnswer(SlideWnd* w, int32 index, uint64 frames) {
  return headless::WaitUntil([&] { return IndexOf(w) == index && w->FramesShown() > frames; }, 30000000);
}

void ClickResponse(benchmark::State& state) {
  headless::SetScreenSize(1920, 1080);
  const std::string path = Jpeg(1920, 1080);
  const int marks[] = {1, 5, 20, 40, 100};
  double at[5] = {}, total = 0;
  int unanswered = 0;  // the first click that got no answer within 30 s
  for (auto _ : state) {
    SlideWnd* w = new SlideWnd(1919, 1079, PathList({path, path, path}), 0, 3600.0f);
    headless::WaitUntil([&] { return IndexOf(w) == 0; }, 30000000);
    headless::WaitForIdle(30000000);
    int32 index = 0;
    for (int click = 1; click <= 100; click++) {
      const uint64 frames = w->FramesShown();
      const bigtime_t start = system_time();
      headless::MouseDown(w, BPoint(10, 10), B_PRIMARY_MOUSE_BUTTON);
      headless::MouseUp(w, BPoint(10, 10));
      index = (index + 1) % 3;
      if (!WaitForAnswer(w, index, frames)) {
        unanswered = click;
        break;
      }
      const double ms = double(system_time() - start) / 1000.0;
      total += ms;
      for (int m = 0; m < 5; m++)
        if (marks[m] == click)
          at[m] = ms;
    }
    state.SetIterationTime(total / 1000.0);
    Close(w);
  }
  for (int m = 0; m < 5; m++)
    state.counters["click_" + std::to_string(marks[m]) + "_ms"] = at[m];
  state.counters["mean_ms"] = total / 100;
  if (unanswered > 0)
    state.counters["unanswered_click"] = unanswered;
}

void AdvanceInterval(benchmark::State& state) {
  headless::SetScreenSize(1920, 1080);
  const std::string path = Jpeg(1920, 1080);
  const float delay = 0.5f;
  double least = 1e9, most = 0, sum = 0;
  int intervals = 0;
  for (auto _ : state) {
    SlideWnd* w = new SlideWnd(1919, 1079, PathList({path, path}), 0, delay);
    headless::WaitUntil([&] { return IndexOf(w) == 0 && w->FramesShown() > 0; }, 30000000);
    bigtime_t last = system_time();
    int32 index = 0;
    for (int i = 0; i < 10; i++) {
      const uint64 frames = w->FramesShown();
      index = (index + 1) % 2;
      if (!WaitForAnswer(w, index, frames)) {
        state.SkipWithError("the show did not advance");
        break;
      }
      const bigtime_t now = system_time();
      const double ms = double(now - last) / 1000.0;
      last = now;
      least = std::min(least, ms);
      most = std::max(most, ms);
      sum += ms;
      intervals++;
    }
    state.SetIterationTime(sum / 1000.0);
    Close(w);
  }
  state.counters["delay_ms"] = delay * 1000;
  state.counters["least_ms"] = least;
  state.counters["mean_ms"] = intervals ? sum / intervals : 0;
  state.counters["most_ms"] = most;
}

// A 64 x 64 PNG whose text chunks make it slow to decode.
std::string TextPng() {
  std::string path = Folder() + "/text.png";
  if (!fs::exists(path))
    slowpicture::WriteSlowPng(path, 64, 64, 20);
  return path;
}

void CloseDuringDecode(benchmark::State& state, bool jpeg) {
  headless::SetScreenSize(1920, 1080);
  const std::string path = jpeg ? Jpeg(6000, 4000) : TextPng();
  double decode = 0;
  {
    const bigtime_t start = system_time();
    MImage image;
    image.Initialize(path.c_str(), 4);
    decode = double(system_time() - start) / 1000.0;
  }
  double total = 0;
  int closes = 0;
  for (auto _ : state) {
    SlideWnd* w = new SlideWnd(1919, 1079, PathList({path}), 1, 5.0f);
    // Set by the constructor on this thread.
    SlideLooper* looper = ViewOf(w)->Looper();
    const BMessenger window(nullptr, w), show(nullptr, looper);
    snooze(50000);  // well into the decode
    const bigtime_t start = system_time();
    headless::KeyDown(w, "\x1b");
    while (window.IsValid())
      snooze(100);
    const double ms = double(system_time() - start) / 1000.0;
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    closes++;
    // The next show starts once this one's decode has ended.
    while (show.IsValid())
      snooze(1000);
  }
  state.counters["bare_decode_ms"] = decode;
  state.counters["close_ms"] = closes ? total / closes : 0;
}

}  // namespace

BENCHMARK_CAPTURE(CloseDuringDecode, jpeg_6000x4000, true)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CloseDuringDecode, png_64x64_text, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareDecode, jpeg_6000x4000, 6000, 4000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AdvanceToFrame, jpeg_6000x4000, 6000, 4000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareDecode, jpeg_1920x1080, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AdvanceToFrame, jpeg_1920x1080, 1920, 1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SheetOf100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleAutomaticShow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ClickResponse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AdvanceInterval)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
