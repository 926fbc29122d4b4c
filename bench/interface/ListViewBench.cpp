// A list of 10 000 rows: scrolling one page and drawing what is then
// visible, in a 400 x 600 view drawn into a bitmap; and the cost of adding
// the 10 000 rows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/interface/BBitmap.h"
#include "platform/interface/BListView.h"
#include "platform/interface/BStringItem.h"

namespace {

// Fills a list view with generated rows, then times either scrolling through it a page at a time
// with drawing, or the filling itself. Both benchmarks go through Fill, which also hands each
// row's pointer back, so that the caller can delete the rows once the list has let go of them.
constexpr int kRows = 10000;

void Fill(BListView* list, std::vector<BStringItem*>* items) {
  for (int i = 0; i < kRows; i++) {
    auto* item = new BStringItem(("IMG_" + std::to_string(20000 + i) + ".JPG").c_str());
    items->push_back(item);
    list->AddItem(item);
  }
}

void BM_ListScrollOnePage(benchmark::State& state) {
  BBitmap bitmap(BRect(0, 0, 399, 599), B_RGB32, true);
  auto* list = new BListView(BRect(0, 0, 399, 599), "list", B_MULTIPLE_SELECTION_LIST);
  bitmap.AddChild(list);
  std::vector<BStringItem*> items;
  bitmap.Lock();
  Fill(list, &items);
  // Every third row is added to the selection, so a drawn page mixes selected and plain rows.
  for (int i = 0; i < kRows; i += 3)
    list->Select(i, true);
  // A rectangle's edges are inclusive: height 599 plus 1 gives a page of 600.
  float page = list->Bounds().Height() + 1;
  float end = list->ItemFrame(kRows - 1).bottom - page;
  float top = 0;
  for (auto _ : state) {
    top += page;
    if (top > end)
      top = 0;
    list->ScrollTo(BPoint(0, top));
    list->Draw(list->Bounds());
  }
  bitmap.Unlock();
  bitmap.RemoveChild(list);
  delete list;
  for (BStringItem* item : items)
    delete item;
}
BENCHMARK(BM_ListScrollOnePage)->Unit(benchmark::kMillisecond);

void BM_ListAddTenThousandRows(benchmark::State& state) {
  for (auto _ : state) {
    BListView list(BRect(0, 0, 399, 599), "list");
    std::vector<BStringItem*> items;
    Fill(&list, &items);
    benchmark::DoNotOptimize(list.CountItems());
    // Emptying the list and deleting the rows happen inside the timed loop, so they count too.
    list.MakeEmpty();
    for (BStringItem* item : items)
      delete item;
  }
}
BENCHMARK(BM_ListAddTenThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
