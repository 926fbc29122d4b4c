#pragma once

// Waiting in tests: poll a condition until it holds or a deadline passes,
// so a test fails clearly instead of hoping a sleep was long enough.

#include "platform/kernel/OS.h"

namespace testwait {

template <typename F>
bool WaitUntil(F&& condition, bigtime_t timeout = 10000000)
{
  bigtime_t end = system_time() + timeout;
  while (!condition()) {
    if (system_time() > end)
      return false;
    snooze(1000);
  }
  return true;
}

}  // namespace testwait
