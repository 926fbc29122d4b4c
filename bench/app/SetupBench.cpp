// The setup window's list on the headless display:
// - 1 000 photographs dropped on the list until all are listed, each one's
//   type checked on the way (files as cameras and file managers leave
//   them: no stored type, so the content sniffer decides); target < 1 s;
// - a playlist of 10 000 entries dropped on the list until all are
//   listed, the file read, the old list emptied and every entry made;
//   target < 200 ms;
// - the same playlist read into lines alone, without the list.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "app/Playlist.h"
#include "app/SlideList.h"
#include "platform/display/headless/HeadlessHarness.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BWindow.h"
#include "tests/support/PictureFiles.h"
#include "toolkit/TApplication.h"

namespace {

const bool kHeadless = [] {
  setenv("ZIV_DISPLAY", "headless", 1);
  return true;
}();

namespace fs = std::filesystem;

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ziv-setup-bench-XXXXXX";
    return std::string(mkdtemp(pattern) ? pattern : "/tmp");
  }();
  return folder;
}

// 1 000 JPEG photographs of 1600 x 1200 (copies of one), untyped.
const std::vector<std::string>& Photographs() {
  static const std::vector<std::string> paths = [] {
    BBitmap bitmap(BRect(0, 0, 1599, 1199), B_RGB32);
    for (int32 y = 0; y < 1200; y++) {
      uint8* row = static_cast<uint8*>(bitmap.Bits()) + static_cast<size_t>(y) * bitmap.BytesPerRow();
      for (int32 x = 0; x < 1600; x++) {
        row[x * 4 + 0] = uint8(x * 255 / 1600);
        row[x * 4 + 1] = uint8(y * 255 / 1200);
        row[x * 4 + 2] = uint8(((x / 7) ^ (y / 5)) & 0xff);
        row[x * 4 + 3] = 255;
      }
    }
    const std::string first = Folder() + "/IMG_0000.jpg";
    picturetest::WriteBitmapFile(&bitmap, B_JPEG_FORMAT, first);
    std::vector<std::string> out;
    for (int i = 0; i < 1000; i++) {
      char name[32];
      std::snprintf(name, sizeof(name), "/IMG_%04d.jpg", i);
      out.push_back(Folder() + name);
      if (i > 0)
        fs::copy_file(first, out.back(), fs::copy_options::overwrite_existing);
    }
    return out;
  }();
  return paths;
}

const std::string& BigPlaylist() {
  static const std::string path = [] {
    const std::string p = Folder() + "/ten thousand.list";
    std::ofstream out(p, std::ios::binary);
    for (int i = 0; i < 10000; i++)
      out << "/home/someone/Pictures/Holiday 2024/Day " << i / 100 << "/IMG_" << i << ".jpg\n";
    out.close();
    TApplication::SetType(p.c_str(), gListMimeType);
    return p;
  }();
  return path;
}

// A window holding a list as the setup window does, on the headless display.
struct ListWindow {
  ListWindow() {
    window = new BWindow(BRect(32, 32, 232, 632), "bench", B_TITLED_WINDOW, 0);
    list = new SlideList(BRect(0, 0, 186, 586), "Slides", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES,
                         B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
    window->AddChild(list);
    window->Show();
    headless::WaitForIdle();
  }
  ~ListWindow() {
    if (window->Lock())
      window->Quit();
  }
  int32 Count() {
    int32 n = -1;
    if (window->Lock()) {
      n = list->CountItems();
      window->Unlock();
    }
    return n;
  }
  void Empty() {
    if (window->Lock()) {
      list->EmptyList();
      window->Unlock();
    }
    headless::WaitForIdle();
  }
  BWindow* window;
  SlideList* list;
};

// From the drop on the display until every entry is listed and the
// window has drawn them.
void Drop(benchmark::State& state, const std::vector<std::string>& paths, int32 expected) {
  ListWindow w;
  for (auto _ : state) {
    w.Empty();
    const bigtime_t start = system_time();
    headless::Drop(w.window, BPoint(50, 50), paths);
    if (!headless::WaitUntil([&] { return w.Count() == expected; }, 60000000) || !headless::WaitForIdle()) {
      state.SkipWithError("not all were listed");
      break;
    }
    state.SetIterationTime(double(system_time() - start) / 1e6);
  }
}

void BM_Drop1000Photographs(benchmark::State& state) { Drop(state, Photographs(), 1000); }
BENCHMARK(BM_Drop1000Photographs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DropPlaylistOf10000(benchmark::State& state) { Drop(state, {BigPlaylist()}, 10000); }
BENCHMARK(BM_DropPlaylistOf10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadPlaylistOf10000Lines(benchmark::State& state) {
  const std::string& path = BigPlaylist();
  for (auto _ : state) {
    std::vector<std::string> lines;
    ReadPlaylist(path.c_str(), &lines);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ReadPlaylistOf10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  fs::remove_all(Folder(), error);
  return 0;
}
