#pragma once

// A looper is a thread with a message queue and a recursive lock.
//
// Run() starts the thread. The thread waits, without the lock, until a
// message is queued; then it takes the lock, picks the oldest message and
// hands it to DispatchMessage together with its target handler, deletes it,
// and gives the lock back. So messages are handled one at a time, in the
// order they were posted, and always with the looper locked: another thread
// that holds the lock holds off the next message.
//
// PostMessage copies the message into the queue and returns at once. A
// queue holds at most its capacity of messages; posting to a full queue
// fails with B_WOULD_BLOCK rather than waiting (input that must not be
// lost goes past the limit: see PostMessagePastLimit). A looper that was
// never run queues what it is sent and handles it once Run starts.
//
// Quit, called with the lock held, ends the looper: on the looper's own
// thread the current message is finished, then the thread deletes the
// object and ends; from another thread, Quit hands up that thread's lock,
// waits for the looper thread to finish its current message and end, and
// deletes the object before it returns; on a looper that was never run, it
// deletes the object on the calling thread. Deleting a looper any other way
// is not allowed. B_QUIT_REQUESTED asks QuitRequested() and quits when it
// agrees; when it refuses a request the application sent while quitting,
// the application is told, so that its quit ends there.
//
// Threads: posting, the queue queries, the handler list and Lock may be
// used from any thread. CurrentMessage and DetachCurrentMessage belong to
// the looper's thread during a dispatch. The other members expect the
// caller to hold the lock or to know otherwise that the looper lives.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/app/BHandler.h"
#include "platform/support/BLocker.h"

inline constexpr int32 B_LOOPER_PORT_DEFAULT_CAPACITY = 200;

class BLooper : public BHandler {
public:
  explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
                   int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
  ~BLooper() override;

  // Starts the looper's thread and returns its id (an error status when the
  // looper already runs or the thread cannot start).
  virtual thread_id Run();
  virtual void Quit();
  // Asked when B_QUIT_REQUESTED arrives; true (the default) lets it quit.
  virtual bool QuitRequested();
  // Routes one message: B_QUIT_REQUESTED for the looper itself goes to
  // QuitRequested and Quit, everything else to the handler's MessageReceived.
  virtual void DispatchMessage(BMessage* message, BHandler* handler);
  void MessageReceived(BMessage* message) override;

  // Posting. Without a handler the looper itself is the target; with a
  // NULL handler, the preferred handler (or the looper when there is none).
  // A handler of another looper gives B_MISMATCHED_VALUES. replyTo is kept
  // for the receiver's information only.
  status_t PostMessage(uint32 command);
  status_t PostMessage(BMessage* message);
  status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
  status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

  // The message being dispatched on the looper's thread, or NULL.
  BMessage* CurrentMessage() const { return fCurrentMessage; }
  // Takes the current message over; the looper then does not delete it.
  BMessage* DetachCurrentMessage();
  // True when a message waits in the queue.
  bool IsMessageWaiting() const;
  int32 CountQueuedMessages() const;

  void AddHandler(BHandler* handler);
  bool RemoveHandler(BHandler* handler);
  int32 CountHandlers() const;
  BHandler* HandlerAt(int32 index) const;
  int32 IndexOf(BHandler* handler) const;
  BHandler* PreferredHandler() const { return fPreferred; }
  void SetPreferredHandler(BHandler* handler);

  // The recursive lock; see BLocker. Lock and LockWithTimeout may be given
  // a looper that has gone: they look it up by address before touching it
  // and then fail with B_BAD_VALUE. They also fail once Quit has begun on
  // another thread, and for every thread that was waiting when the looper
  // was deleted. A new looper at the same address is another looper; keep a
  // BMessenger where that can happen. The other lock members need a living
  // looper.
  bool Lock();
  void Unlock();
  status_t LockWithTimeout(bigtime_t timeout);
  bool IsLocked() const;
  thread_id LockingThread() const;
  int32 CountLocks() const;
  // Levels held plus threads waiting for the lock.
  int32 CountLockRequests() const;

  thread_id Thread() const;
  // The looper whose thread has this id, or NULL. The application object
  // counts while its Run is going on.
  static BLooper* LooperForThread(thread_id thread);

  // A process-wide number naming this looper for messengers.
  int32 LooperToken() const { return fLooperToken; }

protected:
  // For loopers that run on a thread they did not start (the application
  // object): runs the message loop on the calling thread until Quit.
  void RunLoopOnCallingThread();
  // Set once Quit has been asked; the loop ends after the current message.
  bool IsQuitting() const;

  // For input that must not be lost (a window's keys, buttons, close box):
  // queues a copy for the looper itself even when the queue is full, so the
  // poster must keep what it sends bounded. Fails only once the looper has
  // quit (B_BAD_PORT_ID).
  status_t PostMessagePastLimit(BMessage* message);
  // Lets visit see the messages still queued for the looper itself (not
  // for one of its other handlers), newest first, under the queue's lock,
  // until it returns false. None of them has been handled yet, so visit
  // may change one in place (to fold new pointer motion into a move still
  // waiting); it must not post, lock or block.
  void VisitQueuedMessages(const std::function<bool(BMessage* message)>& visit);

private:
  friend class BHandler;
  friend class BMessenger;
  friend class BApplication;

  struct QueuedMessage {
    BMessage* message;
    int32 handlerToken;  // -1: the preferred handler at dispatch time
  };

  static status_t ThreadEntry(void* looper);
  // The message loop. deleteOnQuit: a Quit on the loop's own thread deletes
  // the object when the current message is done (not so for the
  // application object, which main owns).
  void Loop(bool deleteOnQuit);
  // Enqueues a message that is already a copy (ownership passes).
  // pastLimit: queued even when the queue is full.
  status_t Enqueue(BMessage* message, int32 handlerToken, bool atFront = false, bool pastLimit = false);
  BHandler* ResolveTarget(int32 handlerToken);
  status_t TargetTokenFor(BHandler* handler, bool usePreferred, int32* token);
  void QuitFromOtherThread();
  // Locks the looper at this address if one lives there (B_BAD_VALUE
  // otherwise).
  static status_t LockAt(const BLooper* looper, bigtime_t timeout);
  // Whether Run (or the application's loop) has started; it stays so.
  bool HasRun() const;

  // The application's quit request carries its round in this field; a
  // looper that refuses it answers kQuitRefused with the same field.
  static constexpr const char* kQuitRoundField = "_quit_round";
  static constexpr uint32 kQuitRefused = four_char_code("_QRF");

  // Set by the constructor and never changed; shared with every thread that
  // waits in it, so that it outlives the looper for them.
  const std::shared_ptr<BLocker> fLock;
  mutable std::mutex fQueueMutex;
  std::condition_variable fQueueChanged;
  std::deque<QueuedMessage> fQueue;  // guarded by fQueueMutex
  const int32 fCapacity;
  bool fQuitting = false;          // guarded by fQueueMutex
  thread_id fQuitter = -1;         // who asked to quit; guarded by fQueueMutex
  bool fRunning = false;           // guarded by fQueueMutex
  std::atomic<thread_id> fThread{-1};
  std::vector<BHandler*> fHandlers;  // guarded by the looper list lock
  BHandler* fPreferred = nullptr;    // guarded by the looper list lock
  // The looper's thread only (or whoever holds the lock of a looper that
  // is not running).
  BMessage* fCurrentMessage = nullptr;
  const int32 fPriority;
  const int32 fLooperToken;
};
