/*
 * Turns a pair of integer tokens back into a live looper and handler at the moment of use. The
 * constructor reads the tokens from the objects; later calls look the looper up by token and
 * search its handler list, holding the looper list mutex throughout. Only the wait for a looper's
 * own lock happens outside that mutex.
 */
#include "platform/app/BMessenger.h"

#include <algorithm>

#include "platform/app/BLooper.h"
#include "platform/app/LooperList.h"

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
  status_t status = B_OK;
  {
    std::lock_guard<std::mutex> guard(looper_list::Mutex());
    if (handler) {
      BLooper* owner = handler->fLooper;
      // A handler not attached to a looper is refused even when no looper was passed. On either
      // mismatch both tokens keep their default of -1.
      if (owner == nullptr || (looper && owner != looper)) {
        status = B_MISMATCHED_VALUES;
      } else {
        fLooperToken = owner->fLooperToken;
        fHandlerToken = handler->fToken;
      }
    } else if (looper) {
      fLooperToken = looper->fLooperToken;
      fHandlerToken = -1;
    } else {
      status = B_BAD_VALUE;
    }
  }
  if (result)
    *result = status;
}

bool BMessenger::operator==(const BMessenger& other) const
{
  return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken;
}

bool BMessenger::IsValid() const
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  BLooper* looper = looper_list::ByToken(fLooperToken);
  if (looper == nullptr)
    return false;
  // With no particular handler named, a live looper is enough.
  if (fHandlerToken == -1)
    return true;
  return std::any_of(looper->fHandlers.begin(), looper->fHandlers.end(),
                     [&](BHandler* h) { return h->fToken == fHandlerToken; });
}

BHandler* BMessenger::Target(BLooper** looperOut) const
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  BLooper* looper = looper_list::ByToken(fLooperToken);
  // Set before the handler search, so a caller can get a looper together with a NULL handler.
  if (looperOut)
    *looperOut = looper;
  if (looper == nullptr || fHandlerToken == -1)
    return nullptr;
  for (BHandler* handler : looper->fHandlers)
    if (handler->fToken == fHandlerToken)
      return handler;
  return nullptr;
}

bool BMessenger::LockTarget() const
{
  return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
  std::shared_ptr<BLocker> lock;
  {
    std::lock_guard<std::mutex> guard(looper_list::Mutex());
    BLooper* looper = looper_list::ByToken(fLooperToken);
    if (looper == nullptr)
      return B_BAD_PORT_ID;
    // The shared pointer keeps the lock object alive once the list mutex is released. Waiting with
    // that mutex held would stall other messengers for as long as the looper is busy.
    lock = looper->fLock;
  }
  // A looper deleted meanwhile invalidates its lock, so this fails then.
  status_t status = lock->LockWithTimeout(timeout);
  return status == B_BAD_VALUE ? B_BAD_PORT_ID : status;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
  BMessage message(command);
  return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*) const
{
  if (message == nullptr)
    return B_BAD_VALUE;
  // The list mutex is held while queueing, so the looper cannot be deleted
  // in between: its destructor takes the same mutex first.
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  BLooper* looper = looper_list::ByToken(fLooperToken);
  if (looper == nullptr)
    return B_BAD_PORT_ID;
  if (fHandlerToken != -1 &&
      std::none_of(looper->fHandlers.begin(), looper->fHandlers.end(),
                   [&](BHandler* h) { return h->fToken == fHandlerToken; }))
    return B_BAD_HANDLER;
  // Queues a heap copy, so the caller keeps its own message; the overload above relies on this, as
  // its message dies on return.
  return looper->Enqueue(new BMessage(*message), fHandlerToken);
}
