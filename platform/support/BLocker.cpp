/*
 * Implements the lock as an owner, a level count and a condition variable, all under one mutex.
 * Lock and LockWithTimeout both end in Acquire, which takes a deadline rather than a duration.
 * Releasing, reserving and invalidating change the state and wake all waiters, and each waiter
 * then decides for itself whether it has won, been refused or must wait on.
 */
#include "platform/support/BLocker.h"

#include <cstring>

#include "platform/kernel/Deadline.h"

BLocker::BLocker() : BLocker("some BLocker") {}

BLocker::BLocker(const char* name)
{
  // Copying one byte less than the array holds keeps the final NUL from its initializer; longer
  // names are cut.
  if (name)
    std::strncpy(fName, name, sizeof(fName) - 1);
}

BLocker::BLocker(const char* name, bool) : BLocker(name) {}

BLocker::BLocker(bool) : BLocker() {}

BLocker::~BLocker() = default;

bool BLocker::Lock()
{
  return Acquire(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
  return Acquire(timeout == B_INFINITE_TIMEOUT ? B_INFINITE_TIMEOUT : deadline::After(timeout));
}

status_t BLocker::Acquire(bigtime_t until)
{
  thread_id self = find_thread(nullptr);
  std::unique_lock<std::mutex> lock(fMutex);
  auto refused = [&] { return fInvalid || (fReservedFor >= 0 && fReservedFor != self); };
  // Tested before ownership, so even the holder cannot add a level once the lock is invalid or
  // reserved for another thread.
  if (refused())
    return B_BAD_VALUE;
  // The holder must not reach the wait below: it would wait for itself.
  if (fOwner == self) {
    fCount++;
    return B_OK;
  }
  // Refusal ends the wait too; otherwise waiters would sleep on after Invalidate or ReserveFor.
  auto free = [&] { return refused() || fCount == 0; };
  fWaiting++;
  bool won = true;
  if (until == B_INFINITE_TIMEOUT) {
    fReleased.wait(lock, free);
  } else {
    won = fReleased.wait_until(lock, deadline::TimePoint(until), free);
  }
  fWaiting--;
  // Refusal comes before the time-out, so a lock invalidated during the wait reports B_BAD_VALUE
  // even if the deadline has passed as well.
  if (refused())
    return B_BAD_VALUE;
  if (!won)
    return B_TIMED_OUT;
  fOwner = self;
  fCount = 1;
  return B_OK;
}

// Unlock, UnlockFully, ReserveFor and Invalidate signal with the mutex
// held: a waiter that returns may delete the locker (or its owner) at once,
// so nothing may touch it once the mutex is released.

void BLocker::Unlock()
{
  thread_id self = find_thread(nullptr);
  std::lock_guard<std::mutex> lock(fMutex);
  if (fOwner != self || fCount == 0)
    return;
  if (--fCount > 0)
    return;
  fOwner = -1;
  fReleased.notify_all();
}

int32 BLocker::UnlockFully()
{
  thread_id self = find_thread(nullptr);
  std::lock_guard<std::mutex> lock(fMutex);
  if (fOwner != self)
    return 0;
  int32 levels = fCount;
  fCount = 0;
  fOwner = -1;
  fReleased.notify_all();
  return levels;
}

void BLocker::ReserveFor(thread_id thread)
{
  std::lock_guard<std::mutex> lock(fMutex);
  // The present holder keeps its levels and can still unlock them. A negative id lifts the
  // reservation.
  fReservedFor = thread;
  fReleased.notify_all();
}

void BLocker::Invalidate()
{
  std::lock_guard<std::mutex> lock(fMutex);
  fInvalid = true;
  // With no owner recorded, a later Unlock by the former holder does nothing.
  fOwner = -1;
  fCount = 0;
  fReleased.notify_all();
}

bool BLocker::IsLocked() const
{
  thread_id self = find_thread(nullptr);
  std::lock_guard<std::mutex> lock(fMutex);
  return fOwner == self && fCount > 0;
}

thread_id BLocker::LockingThread() const
{
  std::lock_guard<std::mutex> lock(fMutex);
  return fOwner;
}

int32 BLocker::CountLocks() const
{
  std::lock_guard<std::mutex> lock(fMutex);
  return fCount;
}

int32 BLocker::CountLockRequests() const
{
  std::lock_guard<std::mutex> lock(fMutex);
  // Levels held plus threads waiting: a lock held twice with three waiters gives 5.
  return fCount + fWaiting;
}
