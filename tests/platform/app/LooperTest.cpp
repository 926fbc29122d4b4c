// Loopers, handlers, messengers and invokers under real threads.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/BInvoker.h"
#include "platform/app/BLooper.h"
#include "platform/app/BMessenger.h"
#include "platform/support/BAutolock.h"
#include "tests/support/WaitUntil.h"

using testwait::WaitUntil;

namespace {

// CountingHandler counts this code and hands the others to BHandler, while RecordingLooper records
// it like any message without a special step.
constexpr uint32 kWork = four_char_code("work");
constexpr uint32 kSleep = four_char_code("slep");

// Records what it handles; reports its own deletion.
class RecordingLooper : public BLooper {
public:
  // The default queue capacity lies far above the 12000 messages (8 senders times 1500) of the
  // largest test, so posts are refused only where a test passes a small capacity.
  explicit RecordingLooper(std::atomic<bool>* deleted = nullptr, int32 capacity = 200000)
    : BLooper("recorder", B_NORMAL_PRIORITY, capacity), fDeleted(deleted)
  {
  }
  // The flag belongs to the test, so it can still be read once the looper's memory is gone.
  // Without a flag the deletion goes unreported.
  ~RecordingLooper() override
  {
    if (fDeleted)
      *fDeleted = true;
  }

  void MessageReceived(BMessage* message) override
  {
    // Checks what a handler may rely on: the lock is held, by the looper's own thread, this
    // message is the current one, and the calling thread maps back to this looper. The flag stays
    // set after one breach, so a test can look at it once at the end.
    if (!IsLocked() || LockingThread() != Thread() || CurrentMessage() != message ||
        LooperForThread(find_thread(nullptr)) != this)
      fBroken = true;
    if (message->what == kSleep) {
      // The slideshow looper's pattern: sleep with the lock given up.
      Unlock();
      // Another thread can take the lock, and even quit the looper, during this pause.
      snooze(message->GetInt32("us", 0));
      Lock();
    }
    // A message without these fields is filed under sender -1 with sequence -1, so bare commands
    // are counted too.
    int32 sender = message->GetInt32("sender", -1);
    int32 seq = message->GetInt32("seq", -1);
    // A mutex apart from the looper's lock lets a test poll the results without taking the
    // looper's lock and so disturbing what it measures.
    std::lock_guard<std::mutex> guard(fMutex);
    fSeen[sender].push_back(seq);
    fCount++;
    if (message->what == B_QUIT_REQUESTED)
      fQuitAsked++;
  }
  // The answer decides whether a quit request ends the looper: with fAllowQuit false it goes on
  // running and can be asked again.
  bool QuitRequested() override
  {
    fQuitAsked++;
    return fAllowQuit;
  }

  int32 Count()
  {
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount;
  }
  // Returns a copy, so the caller can walk the map without the mutex while the looper records
  // more.
  std::map<int32, std::vector<int32>> Seen()
  {
    std::lock_guard<std::mutex> guard(fMutex);
    return fSeen;
  }

  // The looper thread and the test thread both touch these without a common lock, hence atomics.
  std::atomic<bool> fBroken{false};
  std::atomic<bool> fAllowQuit{true};
  std::atomic<int> fQuitAsked{0};

private:
  // Not owned. It must outlive the looper, as the destructor writes through it.
  std::atomic<bool>* fDeleted;
  std::mutex fMutex;
  // Sequence numbers in the order they were handled, keyed by sender. Guarded by fMutex, like
  // fCount.
  std::map<int32, std::vector<int32>> fSeen;
  int32 fCount = 0;
};

// A handler without a thread of its own: it must be added to a looper, whose thread then calls
// MessageReceived. The tests keep these on the stack, so each must be detached from its looper
// before it goes out of scope.
class CountingHandler : public BHandler {
public:
  explicit CountingHandler(const char* name) : BHandler(name) {}
  void MessageReceived(BMessage* message) override
  {
    if (message->what == kWork)
      fCount++;
    else
      BHandler::MessageReceived(message);
  }
  std::atomic<int> fCount{0};
};

// Quit must be called with the lock held by the calling thread. The pointer is dead afterwards. A
// failed ASSERT_TRUE leaves only this helper, not the test that called it.
void QuitFromHere(BLooper* looper)
{
  ASSERT_TRUE(looper->Lock());
  looper->Quit();
}

}  // namespace

TEST(Looper, PostsFromManyThreadsArriveAllAndInOrderPerSender)
{
  auto* looper = new RecordingLooper;
  thread_id thread = looper->Run();
  ASSERT_GT(thread, 0);
  EXPECT_EQ(looper->Thread(), thread);
  constexpr int kSenders = 8;
  constexpr int kEach = 1500;
  std::vector<std::thread> senders;
  // Captures by value, since s changes while earlier threads are still running.
  for (int s = 0; s < kSenders; s++)
    senders.emplace_back([=] {
      BMessenger messenger(looper);
      for (int i = 0; i < kEach; i++) {
        BMessage message(kWork);
        message.AddInt32("sender", s);
        message.AddInt32("seq", i);
        // Half the senders post directly, half through a messenger.
        status_t status = s % 2 ? looper->PostMessage(&message) : messenger.SendMessage(&message);
        EXPECT_EQ(status, B_OK);
      }
    });
  for (auto& t : senders)
    t.join();
  // Waiting for the full total first makes the snapshot below complete. A lost message shows up
  // here as a time-out.
  ASSERT_TRUE(WaitUntil([&] { return looper->Count() == kSenders * kEach; }))
    << "only " << looper->Count() << " messages handled";
  auto seen = looper->Seen();
  // Only the order within one sender is checked, since posts of different senders may interleave
  // freely. Sender 3, for example, must show 0, 1, 2 up to 1499.
  for (int s = 0; s < kSenders; s++) {
    ASSERT_EQ(seen[s].size(), size_t(kEach)) << "sender " << s;
    for (int i = 0; i < kEach; i++)
      ASSERT_EQ(seen[s][size_t(i)], i) << "sender " << s << " out of order";
  }
  EXPECT_FALSE(looper->fBroken) << "a message was handled without the lock or current message";
  QuitFromHere(looper);
}

TEST(Looper, PostCopiesTheMessage)
{
  auto* looper = new RecordingLooper;
  BMessage message(kWork);
  message.AddInt32("sender", 1);
  message.AddInt32("seq", 5);
  // The looper is not running yet, so the message stays queued and the change to 6 below surely
  // comes before it is handled. Seeing 6 at the end would mean that the queue shares the caller's
  // message.
  ASSERT_EQ(looper->PostMessage(&message), B_OK);
  message.ReplaceInt32("seq", 6);
  looper->Run();
  ASSERT_TRUE(WaitUntil([&] { return looper->Count() == 1; }));
  EXPECT_EQ(looper->Seen()[1][0], 5);
  QuitFromHere(looper);
}

TEST(Looper, LockIsRecursiveAndOthersTimeOutWhileAMessageIsHandled)
{
  auto* looper = new RecordingLooper;
  looper->Run();
  ASSERT_TRUE(looper->Lock());
  ASSERT_TRUE(looper->Lock());
  EXPECT_EQ(looper->CountLocks(), 2);
  // Needs a second thread, because this one would simply lock a third time. The time-out is in
  // microseconds, so the wait lasts 20 ms.
  std::thread other([&] { EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT); });
  other.join();
  // One Unlock for each Lock: after the first the count is still 1 and other threads stay shut
  // out.
  looper->Unlock();
  looper->Unlock();
  EXPECT_FALSE(looper->IsLocked());

  // While a handler runs (lock held by the looper thread), a handler's
  // LockLooperWithTimeout gives up in time.
  CountingHandler handler("h");
  looper->Lock();
  looper->AddHandler(&handler);
  looper->Unlock();
  BMessage busy(kWork);
  busy.AddInt32("sender", 0);
  looper->PostMessage(&busy);
  // Keep the looper busy by holding its lock from a helper thread.
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    looper->Lock();
    holding = true;
    WaitUntil([&] { return release.load(); });
    looper->Unlock();
  });
  // Without this wait the handler might get the lock before the holder does, and the expected
  // time-out would not come.
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }));
  bigtime_t start = system_time();
  EXPECT_EQ(handler.LockLooperWithTimeout(1000), B_TIMED_OUT);
  // The bound of two seconds is loose against the requested 1 ms, so that a loaded machine does
  // not fail the test.
  EXPECT_LT(system_time() - start, 2000000);
  release = true;
  holder.join();
  // Allows a full second, as the looper thread may take the lock first to handle the busy message.
  ASSERT_EQ(handler.LockLooperWithTimeout(1000000), B_OK);
  EXPECT_EQ(handler.Looper(), looper);
  handler.UnlockLooper();
  looper->Lock();
  // Detaches the handler for the next check, which expects a bad value rather than a time-out, and
  // keeps the looper from holding a pointer to this stack object.
  looper->RemoveHandler(&handler);
  looper->Unlock();
  EXPECT_EQ(handler.LockLooperWithTimeout(1000), B_BAD_VALUE) << "a handler without looper cannot lock it";
  QuitFromHere(looper);
}

TEST(Looper, QuitFromAnotherThreadEndsTheThreadAndDeletes)
{
  struct Row {
    const char* what;
    bigtime_t sleep;  // how long the message being handled sleeps unlocked
  } rows[] = {{"idle looper", 0}, {"looper sleeping unlocked in a handler", 100000}};
  for (auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&deleted);
    thread_id thread = looper->Run();
    if (row.sleep) {
      BMessage sleep(kSleep);
      sleep.AddInt32("us", int32(row.sleep));
      looper->PostMessage(&sleep);
      // An empty queue shows that the message was taken out. The extra 10 ms lets the handler
      // reach its unlocked sleep, so Quit arrives with most of the 100 ms still to go.
      ASSERT_TRUE(WaitUntil([&] { return looper->CountQueuedMessages() == 0; }));
      snooze(10000);
    }
    // Made while the looper lives, so that the checks after the quit show how an existing
    // messenger reports a dead target.
    BMessenger messenger(looper);
    EXPECT_TRUE(messenger.IsValid());
    std::thread quitter([&] { QuitFromHere(looper); });
    quitter.join();  // Quit returns only once the looper is gone
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(thread_is_alive(thread));
    EXPECT_EQ(BLooper::LooperForThread(thread), nullptr);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(kWork), B_BAD_PORT_ID);
    EXPECT_FALSE(messenger.LockTarget());
  }
}

TEST(Looper, QuitRequestedDecidesAndQuitOnItsOwnThreadDeletes)
{
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  thread_id thread = looper->Run();
  // Set before the request is sent, so the looper cannot read the old value.
  looper->fAllowQuit = false;
  BMessenger messenger(looper);
  messenger.SendMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(WaitUntil([&] { return looper->fQuitAsked.load() == 1; }));
  // Gives a wrongly accepted quit time to delete the looper before the flag is checked.
  snooze(10000);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(messenger.IsValid());
  looper->fAllowQuit = true;
  messenger.SendMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(WaitUntil([&] { return deleted.load(); })) << "B_QUIT_REQUESTED did not end the looper";
  // The destructor sets the flag while the looper's thread is still running it, so the end of the
  // thread has to be awaited separately.
  ASSERT_TRUE(WaitUntil([&] { return !thread_is_alive(thread); }));
  EXPECT_FALSE(messenger.IsValid());
}

TEST(Looper, WaitersForTheLockOfAQuittingLooperFailInsteadOfHanging)
{
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  looper->Run();
  CountingHandler handler("h");
  looper->Lock();
  looper->AddHandler(&handler);
  // The starting value 1 means no answer yet and differs from B_OK.
  std::atomic<status_t> result{1};
  std::thread waiter([&] { result = handler.LockLooperWithTimeout(B_INFINITE_TIMEOUT); });
  // Time for the waiter to block on the lock held here. If it came later, it would find the looper
  // already gone instead of being woken by the quit.
  snooze(20000);
  looper->Quit();  // lock held by this thread
  waiter.join();
  EXPECT_TRUE(deleted);
  EXPECT_NE(result.load(), B_OK);
  EXPECT_EQ(handler.Looper(), nullptr);
}

namespace {

constexpr uint32 kQuitOnceWaitedFor = four_char_code("qwwf");
// Several, so that some of them wake only after the looper's memory went.
constexpr int kWaiters = 8;

// Handles one message by waiting until another thread waits for its lock,
// then quitting itself: the looper is deleted under that waiter.
class SelfQuittingLooper : public BLooper {
public:
  explicit SelfQuittingLooper(std::atomic<bool>* deleted) : BLooper("self quitter"), fDeleted(deleted) {}
  // Writes without a null check, so unlike RecordingLooper this class requires a flag.
  ~SelfQuittingLooper() override { *fDeleted = true; }
  void MessageReceived(BMessage* message) override
  {
    if (message->what != kQuitOnceWaitedFor)
      return BLooper::MessageReceived(message);
    // Tells the test that this thread now holds the lock, so waiters started from here on must
    // block.
    fHandling = true;
    // Held once by this thread; the other requests are the waiters'.
    EXPECT_TRUE(WaitUntil([&] { return CountLockRequests() >= 1 + kWaiters; }));
    // Has to stay the last statement, as no member may be touched once the looper is deleted.
    Quit();
  }
  std::atomic<bool> fHandling{false};

private:
  std::atomic<bool>* fDeleted;
};

// Calls a looper that may be gone, as code that kept its pointer does. The
// call itself is not checked by the sanitizers, only what Lock then does.
__attribute__((no_sanitize("address", "vptr"))) bool LockPerhapsGone(BLooper* looper)
{
  return looper->Lock();
}

__attribute__((no_sanitize("address", "vptr"))) status_t LockPerhapsGone(BLooper* looper, bigtime_t timeout)
{
  return looper->LockWithTimeout(timeout);
}

}  // namespace

TEST(Looper, AThreadWaitingInLockWhileTheLooperDeletesItselfFailsSafely)
{
  // The waiters sleep on the looper's lock while the looper frees itself;
  // repeated, as a waiter may wake before or after the memory goes.
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE(round);
    std::atomic<bool> deleted{false};
    auto* looper = new SelfQuittingLooper(&deleted);
    looper->Run();
    looper->PostMessage(kQuitOnceWaitedFor);
    // Reading fHandling is sound here: the looper stays alive until it counts eight waiters, and
    // those start only after this wait. The count it needs is 9, its own lock plus eight requests.
    ASSERT_TRUE(WaitUntil([&] { return looper->fHandling.load(); }));
    std::atomic<int> locked{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; i++)
      waiters.emplace_back([&] { locked += LockPerhapsGone(looper) ? 1 : 0; });
    for (auto& waiter : waiters)
      waiter.join();
    // The looper's thread holds the lock from before the first waiter starts until the deletion,
    // so no waiter can have won it.
    EXPECT_EQ(locked.load(), 0) << "Lock succeeded on a looper that quit";
    EXPECT_TRUE(deleted);
  }
}

TEST(Looper, LockOnALooperThatIsAlreadyGoneFails)
{
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted);
  thread_id thread = looper->Run();
  looper->PostMessage(B_QUIT_REQUESTED);
  // Both conditions are needed: the flag alone is set while the destructor is still at work.
  ASSERT_TRUE(WaitUntil([&] { return deleted.load() && !thread_is_alive(thread); }));
  // From here the pointer is stale. The plain, the limited and the unlimited form must each report
  // failure instead of waiting for a lock that nobody will release.
  EXPECT_FALSE(LockPerhapsGone(looper));
  EXPECT_NE(LockPerhapsGone(looper, 1000), B_OK);
  EXPECT_NE(LockPerhapsGone(looper, B_INFINITE_TIMEOUT), B_OK);
}

TEST(Looper, LockTimeOutsNearTheEndOfTheClockWaitInsteadOfFailingAtOnce)
{
  auto* looper = new RecordingLooper;
  looper->Run();
  CountingHandler handler("h");
  looper->Lock();
  looper->AddHandler(&handler);
  BMessenger messenger(&handler);
  // Each way of locking with a time-out far beyond any wait; the lock is
  // held by this thread, so the attempt may only end when it is released.
  struct Row {
    const char* what;
    std::function<status_t(bigtime_t)> lock;
    std::function<void()> unlock;
  } rows[] = {
    {"BLooper::LockWithTimeout", [&](bigtime_t t) { return looper->LockWithTimeout(t); }, [&] { looper->Unlock(); }},
    {"BHandler::LockLooperWithTimeout", [&](bigtime_t t) { return handler.LockLooperWithTimeout(t); },
     [&] { handler.UnlockLooper(); }},
    {"BMessenger::LockTargetWithTimeout", [&](bigtime_t t) { return messenger.LockTargetWithTimeout(t); },
     [&] { looper->Unlock(); }},
  };
  for (auto& row : rows) {
    // The first two overflow if a current time is added to them late enough on the clock or
    // carelessly scaled. The last is the smallest value that exceeds the infinite one when
    // multiplied by 1000, as in a change from microseconds to nanoseconds: with a limit of 9999 it
    // would be 10, and 10 times 1000 is 10000.
    for (bigtime_t timeout : {B_INFINITE_TIMEOUT - 1, B_INFINITE_TIMEOUT / 2, B_INFINITE_TIMEOUT / 1000 + 1}) {
      SCOPED_TRACE(std::string(row.what) + " " + std::to_string(timeout));
      std::atomic<status_t> result{1};
      std::thread other([&] {
        result = row.lock(timeout);
        // The thread that got the lock must also release it, or the Lock below would wait forever.
        if (result == B_OK)
          row.unlock();
      });
      // One request is this thread's own lock, the second is the attempt. A result other than 1
      // ends the wait early, so an attempt that fails at once is reported below.
      ASSERT_TRUE(WaitUntil([&] { return looper->CountLockRequests() >= 2 || result != 1; }));
      snooze(20000);
      EXPECT_EQ(result.load(), 1) << "the wait ended at once";
      looper->Unlock();
      other.join();
      EXPECT_EQ(result.load(), B_OK);
      // Restores the state each pass starts from, and after the last pass gives Quit the lock it
      // needs.
      looper->Lock();
    }
  }
  looper->RemoveHandler(&handler);
  looper->Quit();
}

TEST(Looper, TargetsHandlersAndRefusesForeignOnes)
{
  auto* looper = new RecordingLooper;
  auto* other = new RecordingLooper;
  CountingHandler mine("mine"), foreign("foreign"), preferred("preferred");
  looper->AddHandler(&mine);
  looper->AddHandler(&preferred);
  other->AddHandler(&foreign);
  looper->SetPreferredHandler(&preferred);
  EXPECT_EQ(looper->PostMessage(kWork, &mine), B_OK);
  // The handler belongs to the other looper, so the post is refused and nothing is queued for it.
  EXPECT_EQ(looper->PostMessage(kWork, &foreign), B_MISMATCHED_VALUES);
  BMessage work(kWork);
  EXPECT_EQ(looper->PostMessage(&work, nullptr), B_OK);  // the preferred handler
  EXPECT_EQ(BMessenger(&mine).SendMessage(kWork), B_OK);
  status_t status;
  BMessenger wrong(&foreign, looper, &status);
  EXPECT_EQ(status, B_MISMATCHED_VALUES);
  EXPECT_FALSE(wrong.IsValid());

  // A handler removed before its message is dispatched is not called.
  CountingHandler gone("gone");
  // The looper does not run yet, so the message is certainly still queued when its handler is
  // removed.
  looper->AddHandler(&gone);
  looper->PostMessage(kWork, &gone);
  looper->RemoveHandler(&gone);

  looper->Run();
  // Two for the first handler, one from the direct post and one through the messenger, and one for
  // the preferred handler.
  ASSERT_TRUE(WaitUntil([&] { return mine.fCount == 2 && preferred.fCount == 1; }));
  // Leaves time for a wrong delivery to show before the zero counts are checked.
  snooze(20000);
  EXPECT_EQ(gone.fCount, 0);
  EXPECT_EQ(foreign.fCount, 0);
  QuitFromHere(looper);
  EXPECT_EQ(mine.Looper(), nullptr) << "handlers outlive their looper, detached";
  QuitFromHere(other);
}

TEST(Looper, UnrunLooperQueuesAndAFullQueueRefuses)
{
  std::atomic<bool> deleted{false};
  auto* looper = new RecordingLooper(&deleted, 3);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(looper->PostMessage(kWork), B_OK);
  // The capacity is 3, so the fourth post comes back with an error instead of waiting for room,
  // and the queue length stays 3.
  EXPECT_EQ(looper->PostMessage(kWork), B_WOULD_BLOCK);
  EXPECT_EQ(looper->CountQueuedMessages(), 3);
  EXPECT_TRUE(looper->Lock()) << "a looper that was never run can still be locked";
  looper->Unlock();
  looper->Run();
  ASSERT_TRUE(WaitUntil([&] { return looper->Count() == 3; }));
  // A looper can be run once. The second call reports an error and leaves the running thread
  // alone.
  EXPECT_EQ(looper->Run(), B_BAD_THREAD_STATE);
  QuitFromHere(looper);

  // Quitting a looper that never ran deletes it at once.
  deleted = false;
  auto* idle = new RecordingLooper(&deleted);
  // Left in the queue on purpose: deletion must also cope with messages that were never handled.
  idle->PostMessage(kWork);
  QuitFromHere(idle);
  EXPECT_TRUE(deleted);
}

TEST(Looper, AutolockLocksTheLooper)
{
  auto* looper = new RecordingLooper;
  {
    // The guard holds the lock until the end of the block, which the check after the block
    // confirms.
    BAutolock lock(looper);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(looper->IsLocked());
  }
  EXPECT_FALSE(looper->IsLocked());
  QuitFromHere(looper);
}

TEST(Invoker, SendsACopyOfItsMessageToItsTarget)
{
  auto* looper = new RecordingLooper;
  CountingHandler target("target");
  looper->AddHandler(&target);
  looper->Run();
  BInvoker invoker(new BMessage(kWork), &target);
  EXPECT_EQ(invoker.Command(), kWork);
  EXPECT_EQ(invoker.Target(), &target);
  EXPECT_EQ(invoker.Invoke(), B_OK);
  // Invoking twice shows that the stored message survives being sent.
  EXPECT_EQ(invoker.Invoke(), B_OK);
  ASSERT_TRUE(WaitUntil([&] { return target.fCount == 2; }));
  // With no stored message and none passed in, Invoke has nothing to send.
  invoker.SetMessage(nullptr);
  EXPECT_EQ(invoker.Invoke(), B_BAD_VALUE);
  // No handler and no preferred one, so the looper itself receives the message. Its count becomes
  // 1, since the two earlier messages went to the handler.
  EXPECT_EQ(invoker.SetTarget(nullptr, looper), B_OK);
  BMessage other(kWork);
  other.AddInt32("sender", 9);
  EXPECT_EQ(invoker.Invoke(&other), B_OK);
  ASSERT_TRUE(WaitUntil([&] { return looper->Count() == 1; }));
  QuitFromHere(looper);
  // The invoker still has its target set, and sending must report the dead looper instead of
  // reaching for it.
  EXPECT_EQ(invoker.Invoke(&other), B_BAD_PORT_ID);
}
