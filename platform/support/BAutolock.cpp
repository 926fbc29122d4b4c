/*
 * Each constructor records in fIsLocked whether its lock was won, and Unlock clears that flag
 * before releasing, so the destructor cannot give up a level twice.
 */
#include "platform/support/BAutolock.h"

#include "platform/app/BLooper.h"

BAutolock::BAutolock(BLocker* locker) : fLocker(locker)
{
  fIsLocked = fLocker != nullptr && fLocker->Lock();
}

BAutolock::BAutolock(BLocker& locker) : BAutolock(&locker) {}

BAutolock::BAutolock(BLooper* looper) : fLooper(looper)
{
  fIsLocked = fLooper != nullptr && fLooper->Lock();
}

BAutolock::~BAutolock()
{
  Unlock();
}

void BAutolock::Unlock()
{
  if (!fIsLocked)
    return;
  fIsLocked = false;
  if (fLooper)
    fLooper->Unlock();
  else
    fLocker->Unlock();
}
