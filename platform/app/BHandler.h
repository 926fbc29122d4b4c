#pragma once

// A handler receives messages from the looper it belongs to, on that
// looper's thread, with the looper locked. A handler belongs to at most one
// looper (BLooper::AddHandler); a looper is itself a handler. Messages the
// handler does not understand go to its next handler, if it has one.

#include "platform/app/BMessage.h"
#include "platform/kernel/OS.h"

class BLooper;

class BHandler {
public:
  explicit BHandler(const char* name = nullptr);
  virtual ~BHandler();

  BHandler(const BHandler&) = delete;
  BHandler& operator=(const BHandler&) = delete;

  // The default passes the message to the next handler, or drops it.
  virtual void MessageReceived(BMessage* message);

  BLooper* Looper() const;
  const char* Name() const { return fName.c_str(); }
  void SetName(const char* name) { fName = name ? name : ""; }

  BHandler* NextHandler() const { return fNextHandler; }
  void SetNextHandler(BHandler* handler) { fNextHandler = handler; }

  // Locks the handler's looper, making sure it is still the handler's
  // looper once the lock is won. False (or an error status) when the handler
  // has no looper, the looper went away, or the time ran out (B_TIMED_OUT).
  bool LockLooper();
  status_t LockLooperWithTimeout(bigtime_t timeout);
  void UnlockLooper();

  // A process-wide number that names this handler as long as it lives;
  // messengers target handlers by it so that a freed handler is never hit.
  int32 Token() const { return fToken; }

private:
  friend class BLooper;
  friend class BMessenger;

  std::string fName;
  BLooper* fLooper = nullptr;  // guarded by the process-wide looper list lock
  BHandler* fNextHandler = nullptr;
  int32 fToken;
};
