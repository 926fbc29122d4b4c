#pragma once

// A recursive lock: the thread that holds it may lock it again, and must
// unlock it as many times. Waiting for it can be bounded by a time-out. Any
// thread may call any member.
//
// Every release and Invalidate signal the waiters with the internal mutex
// held, so a thread that returns from Lock, having won or been refused, may
// delete the locker at once. The locker itself must outlive every thread
// still waiting in it. A looper therefore keeps its lock in a shared
// pointer that each waiter copies first: deleting the looper invalidates
// the lock, which wakes every waiter with a failure, and the lock is freed
// when the last of them has returned.

#include <condition_variable>
#include <mutex>

#include "platform/kernel/OS.h"

class BLocker {
public:
  BLocker();
  explicit BLocker(const char* name);
  BLocker(const char* name, bool benaphoreStyle);
  explicit BLocker(bool benaphoreStyle);
  ~BLocker();

  BLocker(const BLocker&) = delete;
  BLocker& operator=(const BLocker&) = delete;

  status_t InitCheck() const { return B_OK; }

  // Blocks until the lock is won; false only when the lock was invalidated.
  bool Lock();
  // B_OK, B_TIMED_OUT when not won within timeout microseconds (a timeout of
  // 0 tries once), or B_BAD_VALUE when the lock was invalidated.
  status_t LockWithTimeout(bigtime_t timeout);
  // Gives up one level; a thread that does not hold the lock changes nothing.
  void Unlock();

  // True when the calling thread holds the lock.
  bool IsLocked() const;
  thread_id LockingThread() const;
  int32 CountLocks() const;
  int32 CountLockRequests() const;
  const char* Name() const { return fName; }

  // Wakes every waiter with a failure and refuses every later Lock. The
  // holder keeps nothing. Used when the object the lock guards goes away.
  void Invalidate();
  // From now on only the given thread may win the lock; others fail as if
  // it were invalidated, waiters included. A looper that is being quit from
  // another thread reserves its lock for its own thread, which may still
  // need it to finish the message it is handling.
  void ReserveFor(thread_id thread);
  // Hands up every level the calling thread holds at once; returns how many.
  int32 UnlockFully();

private:
  // until: a system_time() deadline, or B_INFINITE_TIMEOUT.
  status_t Acquire(bigtime_t until);

  // All guarded by fMutex.
  mutable std::mutex fMutex;
  std::condition_variable fReleased;
  thread_id fOwner = -1;
  int32 fCount = 0;
  int32 fWaiting = 0;
  bool fInvalid = false;
  thread_id fReservedFor = -1;
  char fName[B_OS_NAME_LENGTH] = {};  // set by the constructor only
};
