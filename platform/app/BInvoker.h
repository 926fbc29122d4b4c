#pragma once

// An invoker keeps a message and a target and sends a copy of the message
// to the target when invoked (controls and list views use this).

#include "platform/app/BMessenger.h"

class BInvoker {
public:
  BInvoker();
  // Takes ownership of message.
  BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
  BInvoker(BMessage* message, BMessenger target);
  virtual ~BInvoker();

  BInvoker(const BInvoker&) = delete;
  BInvoker& operator=(const BInvoker&) = delete;

  // Takes ownership of message (may be NULL); the previous one is deleted.
  virtual status_t SetMessage(BMessage* message);
  BMessage* Message() const { return fMessage; }
  uint32 Command() const { return fMessage ? fMessage->what : 0; }

  virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
  virtual status_t SetTarget(BMessenger messenger);
  bool IsTargetLocal() const { return true; }
  BHandler* Target(BLooper** looper = nullptr) const;
  BMessenger Messenger() const { return fMessenger; }

  // Sends message (or, when NULL, the invoker's own message) to the target.
  // B_BAD_VALUE when there is no message to send.
  virtual status_t Invoke(BMessage* message = nullptr);

private:
  BMessage* fMessage = nullptr;
  BMessenger fMessenger;
};
