#pragma once

// What the display benchmarks share about the programs they time: a clock,
// naps, medians, and starting and stopping a viewer as a fresh process.

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench_process {

// Seconds on the monotonic clock.
double Now();

void Pause(double seconds);

// The median of the values that are not negative (a failed run is -1);
// -1 when none is left.
double Median(std::vector<double> values);

// Starts command on the X display, its output thrown away. With a home,
// the program gets that folder as its home and its own settings, data and
// runtime folders inside it (made here), so that nothing of an earlier run
// (saved frames, a single-launch instance) is shared. -1 when it cannot
// start.
pid_t Start(const std::vector<std::string>& command, const std::string& display, const std::string& home = "");

// Kills the program and returns its peak resident size in MB (-1 when
// there was none).
double Stop(pid_t pid);

}  // namespace bench_process
