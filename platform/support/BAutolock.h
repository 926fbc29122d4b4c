#pragma once

// Scoped locking of a BLocker or a looper: locks in the constructor, unlocks
// in the destructor if the lock was won.

#include "platform/support/BLocker.h"

class BLooper;

class BAutolock {
public:
  explicit BAutolock(BLocker* locker);
  explicit BAutolock(BLocker& locker);
  explicit BAutolock(BLooper* looper);
  ~BAutolock();

  BAutolock(const BAutolock&) = delete;
  BAutolock& operator=(const BAutolock&) = delete;

  bool IsLocked() const { return fIsLocked; }
  // Unlocks early; the destructor then does nothing.
  void Unlock();

private:
  BLocker* fLocker = nullptr;
  BLooper* fLooper = nullptr;
  bool fIsLocked = false;
};
