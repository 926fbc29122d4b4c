// first_picture: how long a viewer takes from its process start until its
// full-screen picture is on the X screen, and how much memory it needed to
// get there, ours (ziv_show_one) against feh, on the same files and in the
// same run; and the CPU and wake-ups of an idle automatic show against
// feh's slideshow (-D).
//
// It starts its own Xvfb at 1920 x 1080 (and, with --wm, a window manager on
// it), writes the pictures itself (a 1920 x 1080 JPEG, a 3840 x 2160 PNG and
// WebP, a 6000 x 4000 JPEG: smooth gradients with fine noise, so decoding
// costs what a photograph's does), then starts each viewer as a fresh
// process and polls the screen with XGetImage until five probe points show
// the picture's colours where a viewer that fits the picture to the screen
// (shrunk, centred) puts them. Peak memory is the process's maximum resident
// size, read when it has been killed a moment after its picture appeared.
// The viewers take turns within each round; medians over the rounds.
//
//   first_picture --ours PATH [--runs N] [--wm PROGRAM] [--idle SECONDS]
//
// A viewer that is not installed is skipped, and so are the ratios to it.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/display/BenchPictures.h"
#include "bench/display/BenchProcess.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/support/XvfbSession.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr int kTolerance = 40;   // per channel: JPEG, scaling and noise
constexpr double kTimeout = 30;  // seconds until a viewer counts as failed

using bench_process::Median;
using bench_process::Now;
using bench_process::Pause;
using bench_process::Start;
using bench_process::Stop;

using bench_pictures::Picture;
using bench_pictures::Probe;

std::vector<Probe> ProbesFor(const Picture& p) { return bench_pictures::ProbesFor(p, kScreenW, kScreenH); }

bool Shows(Display* d, const std::vector<Probe>& probes) { return bench_pictures::Shows(d, probes, kTolerance); }

struct Run {
  double ms = -1;
  double mb = -1;
};

Run Measure(Display* d, const std::string& display, const std::vector<std::string>& command,
            const std::vector<Probe>& probes) {
  // The screen must not show the picture yet (the last viewer's window is
  // gone).
  double until = Now() + 10;
  while (Shows(d, probes) && Now() < until)
    Pause(0.005);
  Run run;
  double start = Now();
  pid_t pid = Start(command, display);
  if (pid < 0)
    return run;
  bool shown = false;
  while (!shown && Now() - start < kTimeout) {
    shown = Shows(d, probes);
    if (!shown) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid)
        return run;  // it ended without showing the picture
      Pause(0.001);
    }
  }
  double at = Now();
  // A moment more, so that memory taken right after the first frame counts.
  Pause(0.3);
  run.mb = Stop(pid);
  if (shown)
    run.ms = (at - start) * 1000;
  return run;
}

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos)
    return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (access((dir + "/" + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

// CPU seconds a process's threads have run so far (the scheduler's
// nanoseconds, finer than the clock ticks of /proc/PID/stat), and the times
// they have blocked or been switched out (context switches).
void Usage(pid_t pid, double* cpu, long* wakeups) {
  *cpu = 0;
  *wakeups = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.')
        continue;
      std::ifstream schedstat(tasks + "/" + e->d_name + "/schedstat");
      double ns = 0;
      if (schedstat >> ns)
        *cpu += ns / 1e9;
      std::ifstream status(tasks + "/" + e->d_name + "/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          *wakeups += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    closedir(dir);
  }
}

struct Idle {
  double cpuPercent = -1;
  double wakeupsPerSecond = -1;
};

// An automatic show that will not advance while it is watched: CPU and
// wake-ups per second once its first picture is up.
Idle MeasureIdle(Display* d, const std::string& display, const std::vector<std::string>& command,
                 const std::vector<Probe>& probes, double seconds) {
  Idle idle;
  double start = Now();
  pid_t pid = Start(command, display);
  while (!Shows(d, probes) && Now() - start < kTimeout)
    Pause(0.01);
  if (Shows(d, probes)) {
    Pause(1);  // settled
    double cpu0, cpu1;
    long w0, w1;
    Usage(pid, &cpu0, &w0);
    double t0 = Now();
    Pause(seconds);
    Usage(pid, &cpu1, &w1);
    double t = Now() - t0;
    idle.cpuPercent = (cpu1 - cpu0) / t * 100;
    idle.wakeupsPerSecond = double(w1 - w0) / t;
  }
  Stop(pid);
  return idle;
}

std::string Ratio(double ours, double theirs) {
  if (ours < 0 || theirs <= 0)
    return "-";
  char s[32];
  std::snprintf(s, sizeof s, "%.2f", ours / theirs);
  return s;
}

int Usage() {
  std::fprintf(stderr, "usage: first_picture --ours PATH [--runs N] [--wm PROGRAM] [--idle SECONDS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ours, wm;
  int runs = 11;
  double idleSeconds = 10;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--ours" && i + 1 < argc)
      ours = argv[++i];
    else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--wm" && i + 1 < argc)
      wm = argv[++i];
    else if (a == "--idle" && i + 1 < argc)
      idleSeconds = std::atof(argv[++i]);
    else
      return Usage();
  }
  if (ours.empty())
    return Usage();
  if (!OnPath(ours)) {
    std::fprintf(stderr, "first_picture: %s cannot be run\n", ours.c_str());
    return 1;
  }
  bool haveFeh = OnPath("feh");
  if (!haveFeh)
    std::printf("feh is not installed: only our own figures, no ratios\n");

  std::string folder = "/tmp/ziv-first-picture";
  mkdir(folder.c_str(), 0700);
  std::vector<Picture> pictures = {
    {"1920x1080 JPEG", folder + "/p1080.jpg", 1920, 1080, B_JPEG_FORMAT},
    {"3840x2160 PNG", folder + "/p4k.png", 3840, 2160, B_PNG_FORMAT},
    {"3840x2160 WebP", folder + "/p4k.webp", 3840, 2160, B_WEBP_FORMAT},
    {"6000x4000 JPEG", folder + "/p24mp.jpg", 6000, 4000, B_JPEG_FORMAT},
  };
  for (const Picture& p : pictures) {
    if (!bench_pictures::Write(p)) {
      std::fprintf(stderr, "first_picture: could not write %s\n", p.path.c_str());
      return 1;
    }
  }

  xvfbtest::XvfbSession xvfb;
  if (!xvfb.Start(kScreenW, kScreenH)) {
    std::fprintf(stderr, "first_picture: %s\n", xvfb.Error().c_str());
    return 1;
  }
  const std::string display = xvfb.DisplayName();
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    std::fprintf(stderr, "first_picture: cannot open %s\n", display.c_str());
    return 1;
  }
  pid_t wmPid = -1;
  if (!wm.empty()) {
    if (!OnPath(wm)) {
      std::printf("%s is not installed: skipped\n", wm.c_str());
      return 0;
    }
    wmPid = Start({wm}, display);
    Pause(1);  // it has taken the root window over
  }

  std::printf("first picture on an Xvfb screen of %dx%d%s%s, medians of %d runs\n", kScreenW, kScreenH,
              wm.empty() ? ", no window manager" : ", window manager ", wm.c_str(), runs);
  std::printf("%-16s %10s %10s %7s %10s %10s %7s\n", "picture", "ours ms", "feh ms", "ratio", "ours MB", "feh MB",
              "ratio");
  for (const Picture& p : pictures) {
    std::vector<Probe> probes = ProbesFor(p);
    std::vector<double> oursMs, oursMb, fehMs, fehMb;
    std::vector<std::string> oursCommand = {ours, p.path};
    std::vector<std::string> fehCommand = {"feh", "--fullscreen", "--hide-pointer", p.path};
    for (int r = 0; r < runs; r++) {
      // Alternating who goes first, so neither always meets a warm cache.
      for (int turn = 0; turn < 2; turn++) {
        bool oursNow = (turn == 0) == (r % 2 == 0);
        if (!oursNow && !haveFeh)
          continue;
        Run run = Measure(d, display, oursNow ? oursCommand : fehCommand, probes);
        (oursNow ? oursMs : fehMs).push_back(run.ms);
        (oursNow ? oursMb : fehMb).push_back(run.ms >= 0 ? run.mb : -1);
      }
    }
    double om = Median(oursMs), fm = Median(fehMs), ob = Median(oursMb), fb = Median(fehMb);
    std::printf("%-16s %10.0f %10.0f %7s %10.1f %10.1f %7s\n", p.name.c_str(), om, fm, Ratio(om, fm).c_str(), ob, fb,
                Ratio(ob, fb).c_str());
    std::fflush(stdout);
  }

  if (idleSeconds > 0) {
    const Picture& p = pictures[0];
    std::vector<Probe> probes = ProbesFor(p);
    Idle o = MeasureIdle(d, display, {ours, "--auto", "1000", p.path, p.path}, probes, idleSeconds);
    Idle f;
    if (haveFeh)
      f = MeasureIdle(d, display, {"feh", "--fullscreen", "--hide-pointer", "-D", "1000", p.path, p.path}, probes,
                      idleSeconds);
    // CPU as microseconds of CPU per second of show (10000 is 1 % of a
    // core), so that a viewer that barely runs still shows a figure.
    std::printf("idle automatic show over %.0f s: ours %.1f us of CPU per second (%.3f%% of a core), %.1f "
                "wake-ups/s; feh -D %.1f us/s (%.3f%%), %.1f wake-ups/s; CPU ratio %s\n",
                idleSeconds, o.cpuPercent * 1e4, o.cpuPercent, o.wakeupsPerSecond, f.cpuPercent * 1e4, f.cpuPercent,
                f.wakeupsPerSecond, Ratio(o.cpuPercent, f.cpuPercent).c_str());
  }
  XCloseDisplay(d);
  if (wmPid > 0)
    Stop(wmPid);
  return 0;
}
