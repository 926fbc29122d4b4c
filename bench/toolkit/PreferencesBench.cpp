// Start-up cost of the settings store: reading an ordinary settings file,
// and meeting a 2 GB file with a valid header (sparse, no disk used), which
// is set aside unread. "peak_rss_mb" is the process's peak resident size
// after the runs, so a store that reads such a file whole shows it there.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "toolkit/TPreferences.h"

namespace {

constexpr const char* kFile = "Zozizuduz_orazidor";

// A settings folder of its own under $TMPDIR, set as XDG_CONFIG_HOME.
std::string MakeFolder()
{
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/ziv-prefs-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    return "";
  setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  return pattern;
}

void RemoveFolder(const std::string& folder)
{
  std::system(("rm -rf '" + folder + "'").c_str());
}

double PeakRssMegabytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

static void BM_ReadOrdinarySettings(benchmark::State& state)
{
  std::string folder = MakeFolder();
  {
    TPreferences prefs(kFile);
    prefs.SetString("language", "English");
    prefs.SetString("gPanelDir", "/home/user/Pictures/holidays");
    prefs.SetRect("SetupWnd_pos", BRect(100, 100, 500, 400));
  }
  for (auto _ : state) {
    auto prefs = std::make_unique<TPreferences>(kFile);
    benchmark::DoNotOptimize(prefs->InitCheck());
    // Only the reading counts, not the writing back.
    state.PauseTiming();
    prefs.reset();
    state.ResumeTiming();
  }
  RemoveFolder(folder);
}
BENCHMARK(BM_ReadOrdinarySettings);

static void BM_MeetHugeSettingsFile(benchmark::State& state)
{
  std::string folder = MakeFolder();
  std::string path = folder + "/" + kFile;
  constexpr off_t kSize = off_t(2) * 1024 * 1024 * 1024;
  for (auto _ : state) {
    state.PauseTiming();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    uint32 body = uint32(kSize - 16);
    const unsigned char header[16] = {'Z', 'v', 'M', 's', 1, 0, 0, 0, 0x66, 0x65, 0x72, 0x70,
                                      uint8(body), uint8(body >> 8), uint8(body >> 16), uint8(body >> 24)};
    bool made = fd >= 0 && write(fd, header, sizeof(header)) == ssize_t(sizeof(header)) && ftruncate(fd, kSize) == 0;
    if (fd >= 0)
      close(fd);
    if (!made) {
      state.SkipWithError("cannot make the sparse file");
      break;
    }
    state.ResumeTiming();
    auto prefs = std::make_unique<TPreferences>(kFile);
    benchmark::DoNotOptimize(prefs->InitCheck());
    state.PauseTiming();
    prefs.reset();
    // Whatever was set aside goes, so the next round meets the file again.
    unlink((path + ".damaged").c_str());
    state.ResumeTiming();
  }
  state.counters["peak_rss_mb"] = PeakRssMegabytes();
  RemoveFolder(folder);
}
BENCHMARK(BM_MeetHugeSettingsFile)->Unit(benchmark::kMillisecond)->Iterations(3);
