// Opening a file panel on a folder of 5 000 files: from Show until the
// panel's first frame reaches the (headless) display, the folder read,
// sorted and listed on the way. Also the listing alone.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/PanelEntries.h"

namespace {

constexpr int kFiles = 5000;

// The folder of pictures, made once for the run and removed at exit.
class Folder {
public:
  Folder() {
    setenv("ZIV_DISPLAY", "headless", 1);
    char pattern[] = "/tmp/ziv-panel-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      std::abort();
    fPath = pattern;
    for (int i = 0; i < kFiles; i++) {
      std::string name = fPath + "/IMG_" + std::to_string(20000 + (i * 7919) % kFiles) + ".JPG";
      int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0)
        close(fd);
    }
    for (int i = 0; i < 20; i++)
      mkdir((fPath + "/Album " + std::to_string(i)).c_str(), 0755);
  }
  ~Folder() {
    nftw(fPath.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  const std::string& Path() const { return fPath; }

private:
  std::string fPath;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void BM_OpenPanelToFirstFrame(benchmark::State& state) {
  const std::string& path = TheFolder().Path();
  size_t slash = path.rfind('/');
  entry_ref ref(path.substr(0, slash), path.substr(slash + 1));
  for (auto _ : state) {
    BFilePanel panel(B_OPEN_PANEL, nullptr, &ref);
    bigtime_t start = system_time();
    panel.Show();
    BWindow* w = panel.Window();
    while (w->FramesShown() == 0)
      snooze(50);
    state.SetIterationTime((system_time() - start) / 1e6);
  }
}
BENCHMARK(BM_OpenPanelToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadFolder(benchmark::State& state) {
  std::vector<PanelEntry> entries;
  for (auto _ : state) {
    panel_entries::ReadFolder(TheFolder().Path(), nullptr, &entries);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_ReadFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
