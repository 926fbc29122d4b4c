#pragma once

// A messenger names a target handler (or a looper's preferred handler) by
// process-wide tokens, not by pointer, so it can be kept and copied freely:
// once the target is gone, IsValid() answers false and sending fails with
// B_BAD_PORT_ID instead of touching freed memory.

#include "platform/app/BMessage.h"
#include "platform/kernel/OS.h"

class BHandler;
class BLooper;

class BMessenger {
public:
  BMessenger();
  // Targets handler (which must belong to a looper; looper, when given,
  // must be that looper), or with no handler the looper's preferred handler.
  // *result tells B_OK, B_BAD_VALUE or B_MISMATCHED_VALUES.
  BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
  BMessenger(const BMessenger& other) = default;
  BMessenger& operator=(const BMessenger& other) = default;
  ~BMessenger() = default;

  bool operator==(const BMessenger& other) const;
  bool operator!=(const BMessenger& other) const { return !(*this == other); }

  bool IsValid() const;
  bool IsTargetLocal() const { return true; }
  // The target handler (NULL when it is the preferred handler or gone) and
  // its looper. The pointers may be stale by the time they are used unless
  // the target is locked.
  BHandler* Target(BLooper** looper) const;

  // Locks the target's looper; false when the target is gone.
  bool LockTarget() const;
  status_t LockTargetWithTimeout(bigtime_t timeout) const;

  // Posts a copy; returns at once.
  status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
  status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr) const;

private:
  int32 fLooperToken = -1;
  int32 fHandlerToken = -1;  // -1: the looper's preferred handler
};
