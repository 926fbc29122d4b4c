/*
 * Pairs an owned message with a messenger; the setters swap either half, and Invoke hands the
 * message to the messenger.
 */
#include "platform/app/BInvoker.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper) : fMessage(message)
{
  // During construction this runs BInvoker's own SetTarget, not a subclass's override.
  SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message), fMessenger(target) {}

BInvoker::~BInvoker()
{
  delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message)
{
  // Without this check, setting the same message again would delete it and keep a dangling
  // pointer.
  if (message == fMessage)
    return B_OK;
  delete fMessage;
  fMessage = message;
  return B_OK;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
  status_t status;
  // Assigned even when status is an error, so the previous target is lost either way.
  fMessenger = BMessenger(handler, looper, &status);
  return status;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
  fMessenger = messenger;
  return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
  return fMessenger.Target(looper);
}

status_t BInvoker::Invoke(BMessage* message)
{
  // An argument stands in for this call only; fMessage stays as it was.
  if (message == nullptr)
    message = fMessage;
  if (message == nullptr)
    return B_BAD_VALUE;
  return fMessenger.SendMessage(message);
}
