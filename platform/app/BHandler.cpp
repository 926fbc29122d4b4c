#include "platform/app/BHandler.h"

#include "platform/app/BLooper.h"
#include "platform/app/LooperList.h"

BHandler::BHandler(const char* name) : fName(name ? name : ""), fToken(looper_list::NewToken()) {}

BHandler::~BHandler()
{
  BLooper* looper = Looper();
  if (looper && looper != this)
    looper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
  if (fNextHandler && fNextHandler != this)
    fNextHandler->MessageReceived(message);
}

BLooper* BHandler::Looper() const
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  return fLooper;
}

bool BHandler::LockLooper()
{
  return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
  // The looper's lock is shared so that it outlives the looper: a thread
  // that waits here while the looper is deleted fails instead of touching
  // freed memory. Once won, the handler must still belong to that looper.
  std::shared_ptr<BLocker> lock;
  BLooper* looper;
  {
    std::lock_guard<std::mutex> guard(looper_list::Mutex());
    looper = fLooper;
    if (looper == nullptr)
      return B_BAD_VALUE;
    lock = looper->fLock;
  }
  status_t status = lock->LockWithTimeout(timeout);
  if (status != B_OK)
    return status;
  bool same;
  {
    std::lock_guard<std::mutex> guard(looper_list::Mutex());
    same = fLooper == looper;
  }
  if (!same) {
    lock->Unlock();
    return B_MISMATCHED_VALUES;
  }
  return B_OK;
}

void BHandler::UnlockLooper()
{
  BLooper* looper = Looper();
  if (looper)
    looper->Unlock();
}
