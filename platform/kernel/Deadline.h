#pragma once

// Deadlines for the timed waits of the kernel and support kits, without
// overflow. system_time() counts microseconds of the C++ steady clock, whose
// own unit is the nanosecond: a deadline later than INT64_MAX nanoseconds
// (about 292 years) cannot be named by that clock, and adding a large
// time-out to the clock overflows. Both are clamped, and such a wait
// simply does not end by time.

#include <chrono>

#include "platform/kernel/OS.h"

namespace deadline {

// system_time() + timeout, saturating at B_INFINITE_TIMEOUT; a negative
// timeout counts as 0.
inline bigtime_t After(bigtime_t timeout)
{
  if (timeout < 0)
    timeout = 0;
  bigtime_t now = system_time();
  return timeout >= B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + timeout;
}

// The steady clock's point for a deadline in system_time() microseconds:
// its last point for deadlines beyond its range, its start (long past) for
// negative ones.
inline std::chrono::steady_clock::time_point TimePoint(bigtime_t deadline)
{
  using namespace std::chrono;
  constexpr bigtime_t kLast = duration_cast<microseconds>(steady_clock::duration::max()).count();
  if (deadline >= kLast)
    return steady_clock::time_point::max();
  if (deadline <= 0)
    return steady_clock::time_point();
  return steady_clock::time_point(duration_cast<steady_clock::duration>(microseconds(deadline)));
}

}  // namespace deadline
