/*
 * Times, starts and ends the benchmarked programs. Start hands back a child's process id, and Stop
 * kills and reaps that child to learn its peak memory. Failed measurements travel as negative
 * numbers, which Median leaves out.
 */
#include "bench/display/BenchProcess.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench_process {

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Pause(double seconds) {
  timespec t{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
  nanosleep(&t, nullptr);
}

double Median(std::vector<double> v) {
  // Failed runs go before sorting: {-1, 30, 10} becomes {10, 30} and gives 20.
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

pid_t Start(const std::vector<std::string>& command, const std::string& display, const std::string& home) {
  // The empty entry makes home itself, which must come before its subfolders; mkdir creates one
  // level, so home's parent has to exist.
  if (!home.empty())
    for (const char* sub : {"", "/config", "/runtime", "/data"})
      mkdir((home + sub).c_str(), 0700);
  std::fflush(stdout);  // or the child would write our buffered report again
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("ZIV_DISPLAY");
    if (!home.empty()) {
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    }
    // No viewer's output belongs in the report.
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& s : command)
      argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. The parent already holds a valid process id by then, so it
    // sees an exit with status 127. _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  return pid;
}

double Stop(pid_t pid) {
  if (pid <= 0)
    return -1;
  kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  // wait4 reports this one child's usage, where getrusage would mix in other children.
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace bench_process
