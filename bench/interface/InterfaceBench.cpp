// Drawing speed: a 6000 x 4000 picture drawn area-averaged into a
// 1920 x 1080 rectangle of a view; a 1920 x 1080 opaque picture with
// alpha blended unscaled; beside a plain 2 x 2 box reduction of
// the same picture (the memory-bound floor both share: each reads the
// whole picture once); and the time from Show to the first frame on the
// headless display; and the time from a press on a menu's title to the
// menu's first frame on the display.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/display/DisplayServer.h"
#include "platform/display/headless/HeadlessHarness.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"

namespace {

const bool kHeadless = [] {
  setenv("ZIV_DISPLAY", "headless", 1);
  return true;
}();

BBitmap* Picture() {
  static BBitmap* picture = [] {
    BBitmap* b = new BBitmap(BRect(0, 0, 5999, 3999), B_RGB32);
    std::mt19937 rng(42);
    uint32* p = static_cast<uint32*>(b->Bits());
    for (int32 i = 0; i < b->BitsLength() / 4; i++)
      p[i] = rng();
    return b;
  }();
  return picture;
}

void BM_DrawBitmapAreaAveraged(benchmark::State& state) {
  BBitmap* src = Picture();
  BBitmap target(BRect(0, 0, 1919, 1079), B_RGB32, true);
  BView* view = new BView(target.Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
  target.AddChild(view);
  target.Lock();
  for (auto _ : state) {
    view->DrawBitmap(src, BRect(0, 0, 1919, 1079));
    view->Sync();
    benchmark::ClobberMemory();
  }
  target.Unlock();
  state.SetBytesProcessed(state.iterations() * int64_t(src->BitsLength()));
}
BENCHMARK(BM_DrawBitmapAreaAveraged)->Unit(benchmark::kMillisecond);

// A screen-sized opaque picture with an alpha channel (as photographs are
// decoded) blended unscaled over a view, as a show draws it.
void BM_DrawOpaqueAlphaBitmapUnscaled(benchmark::State& state) {
  BBitmap src(BRect(0, 0, 1919, 1079), B_RGBA32);
  std::mt19937 rng(7);
  uint32* p = static_cast<uint32*>(src.Bits());
  for (int32 i = 0; i < src.BitsLength() / 4; i++)
    p[i] = rng() | 0xff000000u;
  BBitmap target(BRect(0, 0, 1919, 1079), B_RGB32, true);
  BView* view = new BView(target.Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
  target.AddChild(view);
  target.Lock();
  view->SetDrawingMode(B_OP_ALPHA);
  for (auto _ : state) {
    view->DrawBitmap(&src, BPoint(0, 0));
    view->Sync();
    benchmark::ClobberMemory();
  }
  target.Unlock();
  state.SetBytesProcessed(state.iterations() * int64_t(src.BitsLength()));
}
BENCHMARK(BM_DrawOpaqueAlphaBitmapUnscaled)->Unit(benchmark::kMillisecond);

// The plain reduction: every output pixel the mean of a 2 x 2 block.
void BM_BoxReduce2x2(benchmark::State& state) {
  BBitmap* src = Picture();
  const int32 w = 3000, h = 2000;
  std::vector<uint8> out(static_cast<size_t>(w) * h * 4);
  const uint8* in = static_cast<const uint8*>(src->Bits());
  const int32 bpr = src->BytesPerRow();
  for (auto _ : state) {
    for (int32 y = 0; y < h; y++) {
      const uint8* r0 = in + static_cast<size_t>(2 * y) * bpr;
      const uint8* r1 = r0 + bpr;
      uint8* o = out.data() + static_cast<size_t>(y) * w * 4;
      for (int32 x = 0; x < w; x++)
        for (int32 c = 0; c < 4; c++)
          o[x * 4 + c] = static_cast<uint8>(
            (r0[x * 8 + c] + r0[x * 8 + 4 + c] + r1[x * 8 + c] + r1[x * 8 + 4 + c] + 2) >> 2);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(src->BitsLength()));
}
BENCHMARK(BM_BoxReduce2x2)->Unit(benchmark::kMillisecond);

class Filled : public BView {
public:
  Filled(BRect r) : BView(r, "filled", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
  void Draw(BRect) override {
    SetHighColor(0, 0, 0);
    FillRect(Bounds());
  }
};

void BM_ShowToFirstFrame(benchmark::State& state) {
  display::DisplayServer& server = display::DisplayServer::Get();
  for (auto _ : state) {
    BWindow* w = new BWindow(BRect(0, 0, 1919, 1079), "bench", B_BORDERED_WINDOW, 0);
    w->AddChild(new Filled(w->Bounds()));
    bigtime_t start = system_time();
    w->Show();
    // The frame is on screen once the display has it.
    display::DisplayFrame frame;
    while (!headless::ReadFrame(w, &frame))
      ;
    state.SetIterationTime((system_time() - start) / 1e6);
    if (w->Lock())
      w->Quit();
    server.Sync();
  }
}
BENCHMARK(BM_ShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A menu of 20 items with shortcuts, a separator and a marked item: from
// the press on its title (as the display delivers it) until the pop-up's
// first frame is on the display and the window is shown.
void BM_OpenMenuToFirstFrame(benchmark::State& state) {
  BWindow* w = new BWindow(BRect(100, 100, 299, 199), "menus", B_TITLED_WINDOW, 0);
  BMenuBar* bar = new BMenuBar(w->Bounds(), "bar");
  BMenu* menu = new BMenu("File");
  for (int32 i = 0; i < 20; i++) {
    std::string label = "Menu item number " + std::to_string(i);
    menu->AddItem(new BMenuItem(label.c_str(), new BMessage('item'), char('A' + i)));
    if (i == 9)
      menu->AddSeparatorItem();
  }
  menu->ItemAt(3)->SetMarked(true);
  bar->AddItem(menu);
  w->AddChild(bar);
  w->Show();
  headless::WaitForIdle();
  for (auto _ : state) {
    bigtime_t start = system_time();
    headless::MouseDown(w, BPoint(10, 5), 1);
    display::DisplayFrame frame;
    for (;;) {
      std::vector<display::window_id> popups = headless::ShownPopups();
      if (!popups.empty() && headless::ReadFrame(popups[0], &frame))
        break;
    }
    state.SetIterationTime((system_time() - start) / 1e6);
    headless::MouseUp(w, BPoint(10, 5), 0);
    headless::KeyDown(w, "\x1b");
    headless::WaitUntil([] { return headless::ShownPopups().empty(); });
    headless::WaitForIdle();
  }
  if (w->Lock())
    w->Quit();
}
BENCHMARK(BM_OpenMenuToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
