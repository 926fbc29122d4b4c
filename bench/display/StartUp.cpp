// startup_time: how long zivezerez takes from its process start until its
// setup window's first frame is on the X screen, against feh from its
// process start until its first frame of a 1920 x 1080 JPEG photograph
// (full screen, as first_picture starts it), in the same run and on the
// same Xvfb of 1920 x 1080.
//
//   startup_time --ours PATH [--runs N]
//
// Each start is a fresh process with fresh settings and runtime folders
// (no saved frame, no running instance to hand over to). The screen is
// polled with XGetImage until the window's probe points show: for ours the
// list's white and the menu bar's grey of the setup window at (32, 32),
// for feh five points of the picture. Medians over the rounds; the
// viewers take turns within each round. feh missing: ours alone.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/display/BenchPictures.h"
#include "bench/display/BenchProcess.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/support/XvfbSession.h"

namespace {

constexpr double kTimeout = 30;

using bench_process::Median;
using bench_process::Now;
using bench_process::Pause;
using bench_process::Start;
using bench_process::Stop;

using bench_pictures::Probe;

constexpr int kScreenW = 1920, kScreenH = 1080;

// Milliseconds from the start until the probes show; -1 when they never do.
double Measure(Display* d, const std::string& display, const std::vector<std::string>& command,
               const std::vector<Probe>& probes, int tolerance, const std::string& base) {
  auto Shows = [&] { return bench_pictures::Shows(d, probes, tolerance); };
  for (double until = Now() + 10; Shows() && Now() < until;)
    Pause(0.005);
  const double start = Now();
  pid_t pid = Start(command, display, base);
  if (pid < 0)
    return -1;
  bool shown = false;
  while (!shown && Now() - start < kTimeout) {
    shown = Shows();
    int status;
    if (!shown && waitpid(pid, &status, WNOHANG) == pid)
      return -1;
    if (!shown)
      Pause(0.001);
  }
  const double at = Now();
  Stop(pid);
  return shown ? (at - start) * 1000 : -1;
}

bool HaveFeh() { return access("/usr/bin/feh", X_OK) == 0 || access("/usr/local/bin/feh", X_OK) == 0; }

}  // namespace

int main(int argc, char** argv) {
  std::string ours;
  int runs = 11;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--ours" && i + 1 < argc)
      ours = argv[++i];
    else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: startup_time --ours PATH [--runs N]\n");
      return 2;
    }
  }
  if (ours.empty() || access(ours.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "startup_time: --ours must name the zivezerez executable\n");
    return 2;
  }
  char pattern[] = "/tmp/ziv-startup-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return 1;
  const std::string folder = pattern;

  // A photograph's worth of decoding for feh, as first_picture writes it.
  const bench_pictures::Picture picture = {"1920x1080 JPEG", folder + "/p1080.jpg", 1920, 1080, B_JPEG_FORMAT};
  if (!bench_pictures::Write(picture))
    return 1;

  xvfbtest::XvfbSession x;
  if (!x.Start(kScreenW, kScreenH)) {
    std::fprintf(stderr, "startup_time: %s\n", x.Error().c_str());
    return 1;
  }
  Display* d = XOpenDisplay(x.DisplayName().c_str());
  if (d == nullptr)
    return 1;

  // The setup window at (32, 32): the list's white, the menu bar's grey.
  const std::vector<Probe> setup = {{32 + 100, 32 + 100, 0xff, 0xff, 0xff}, {32 + 150, 32 + 10, 0xd8, 0xd8, 0xd8}};
  // feh's full-screen picture; JPEG, scaling and noise need more room.
  const std::vector<Probe> feh = bench_pictures::ProbesFor(picture, kScreenW, kScreenH);
  const bool withFeh = HaveFeh();
  std::vector<double> oursMs, fehMs;
  for (int r = 0; r < runs; r++) {
    const std::string base = folder + "/run" + std::to_string(r);
    // Alternating who goes first, so neither always meets a warm cache.
    for (int turn = 0; turn < 2; turn++) {
      if ((turn == 0) == (r % 2 == 0))
        oursMs.push_back(Measure(d, x.DisplayName(), {ours}, setup, 12, base + "-ours"));
      else if (withFeh)
        fehMs.push_back(Measure(d, x.DisplayName(), {"feh", "--fullscreen", "--hide-pointer", picture.path}, feh, 40,
                                base + "-feh"));
    }
  }
  XCloseDisplay(d);
  x.Stop();

  const double o = Median(oursMs), f = Median(fehMs);
  std::printf("start-up to the first frame, median of %d runs at %d x %d:\n", runs, kScreenW, kScreenH);
  std::printf("  zivezerez, setup window           %8.1f ms\n", o);
  if (withFeh) {
    std::printf("  feh, full screen 1920x1080 JPEG   %8.1f ms\n", f);
    if (o > 0 && f > 0)
      std::printf("  ratio                             %8.2f\n", o / f);
  } else {
    std::printf("  feh is not installed: no comparison\n");
  }
  std::system(("rm -rf '" + folder + "'").c_str());
  return o > 0 ? 0 : 1;
}
