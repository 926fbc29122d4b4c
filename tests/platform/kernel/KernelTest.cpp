// Kernel services: clock, threads, semaphores; and the support kit's lock
// and list, which rest on them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/OS.h"
#include "platform/support/BAutolock.h"
#include "platform/support/BList.h"
#include "platform/support/BLocker.h"
#include "tests/support/WaitUntil.h"

using testwait::WaitUntil;

TEST(Clock, SystemTimeIsMonotonicAndSnoozeSleepsAtLeastAsAsked)
{
  bigtime_t a = system_time();
  ASSERT_EQ(snooze(20000), B_OK);
  bigtime_t b = system_time();
  // The lower bound is exact, since a sleep may not end early; the upper one is loose, 5 s for 20
  // ms, so that a busy machine does not fail the test.
  EXPECT_GE(b - a, 20000);
  EXPECT_LT(b - a, 5000000);
  // Zero and negative times count as already over and succeed.
  EXPECT_EQ(snooze(0), B_OK);
  EXPECT_EQ(snooze(-5), B_OK);
}

TEST(Threads, FindThreadIsStablePerThreadAndDistinctAcrossThreads)
{
  thread_id self = find_thread(nullptr);
  EXPECT_GT(self, 0);
  EXPECT_EQ(find_thread(nullptr), self);
  // Sized before any thread starts, because each thread keeps a reference to its own element and a
  // growing vector would move them.
  std::vector<thread_id> ids(8);
  std::vector<std::thread> threads;
  for (auto& id : ids)
    threads.emplace_back([&id] {
      id = find_thread(nullptr);
      EXPECT_EQ(find_thread(nullptr), id);
    });
  for (auto& t : threads)
    t.join();
  // Some threads may have ended before others began, so 9 distinct ids also means that an ended
  // thread's id was not handed out again meanwhile.
  std::set<thread_id> unique(ids.begin(), ids.end());
  unique.insert(self);
  EXPECT_EQ(unique.size(), ids.size() + 1);
}

TEST(Threads, SpawnedThreadWaitsForResumeAndGivesItsResult)
{
  // Static, so that the body can reach them without a capture; only a captureless lambda converts
  // to the function pointer spawn_thread takes. Being static they outlive a run, hence the reset
  // below.
  static std::atomic<bool> ran;
  static std::atomic<thread_id> seenId;
  ran = false;
  auto body = [](void* data) -> status_t {
    ran = true;
    seenId = find_thread(nullptr);
    return *static_cast<int*>(data);
  };
  int value = 42;
  thread_id id = spawn_thread(body, "worker", B_NORMAL_PRIORITY, &value);
  ASSERT_GT(id, 0);
  // The name can be looked up even before the thread is resumed.
  EXPECT_EQ(find_thread("worker"), id);
  snooze(20000);
  EXPECT_FALSE(ran) << "a spawned thread must wait for resume_thread";
  ASSERT_EQ(resume_thread(id), B_OK);
  status_t result = 0;
  ASSERT_EQ(wait_for_thread(id, &result), B_OK);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seenId.load(), id);
  // The first wait consumed the result, and with it the id: neither a second wait nor a resume
  // finds the thread.
  EXPECT_EQ(wait_for_thread(id, &result), B_BAD_THREAD_ID);
  EXPECT_EQ(resume_thread(id), B_BAD_THREAD_ID);
  EXPECT_EQ(spawn_thread(nullptr, "x", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
  // Waiting for oneself could never end, so it is refused instead of blocking.
  EXPECT_EQ(wait_for_thread(find_thread(nullptr), &result), B_DONT_DO_THAT);
}

TEST(Threads, AThreadThatEndedBeforeTheWaitStillGivesItsResultOnce)
{
  static std::atomic<bool> finished;
  finished = false;
  auto body = [](void*) -> status_t {
    finished = true;
    return 7;
  };
  thread_id id = spawn_thread(body, "quick", B_NORMAL_PRIORITY, nullptr);
  ASSERT_GT(id, 0);
  ASSERT_EQ(resume_thread(id), B_OK);
  // Polls rather than joins, so the thread is certainly over before wait_for_thread is first
  // called.
  while (thread_is_alive(id))
    snooze(1000);
  EXPECT_TRUE(finished);
  // The name goes when the thread ends, although its result can still be fetched by id.
  EXPECT_EQ(find_thread("quick"), B_NAME_NOT_FOUND);
  status_t result = 0;
  EXPECT_EQ(wait_for_thread(id, &result), B_OK);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(wait_for_thread(id, &result), B_BAD_THREAD_ID);
}

TEST(Threads, AnOldThreadThatEndsLastKeepsItsResultOverManyUnjoinedOnes)
{
  // Only so many unjoined results are kept; the ones dropped are those that
  // ended first, not those spawned first.
  static sem_id gate;
  // A count of 0 holds the old thread inside its body until release_sem below.
  gate = create_sem(0, "gate");
  auto slow = [](void*) -> status_t {
    acquire_sem(gate);
    return 9;
  };
  auto quick = [](void*) -> status_t { return 0; };
  thread_id old = spawn_thread(slow, "old", B_NORMAL_PRIORITY, nullptr);
  ASSERT_GT(old, 0);
  ASSERT_EQ(resume_thread(old), B_OK);
  std::vector<thread_id> many;
  // None of these is joined, so their results pile up past the number that is kept.
  for (int i = 0; i < 5000; i++) {
    thread_id id = spawn_thread(quick, "quick", B_NORMAL_PRIORITY, nullptr);
    ASSERT_GT(id, 0);
    ASSERT_EQ(resume_thread(id), B_OK);
    many.push_back(id);
  }
  // All the quick threads must be over before the gate opens; otherwise the old thread would not
  // be the last to end and the test would prove nothing about the order of dropping.
  for (thread_id id : many)
    while (thread_is_alive(id))
      snooze(100);
  release_sem(gate);
  while (thread_is_alive(old))
    snooze(1000);
  status_t result = 0;
  EXPECT_EQ(wait_for_thread(old, &result), B_OK);
  EXPECT_EQ(result, 9);
  EXPECT_EQ(wait_for_thread(many.front(), &result), B_BAD_THREAD_ID) << "the first to end is dropped";
  EXPECT_EQ(wait_for_thread(many.back(), &result), B_OK);
  delete_sem(gate);
}

TEST(Semaphores, CountsAcquiresAndReleases)
{
  // The count goes 2, 1, 0 with the two acquires, stays 0 when the third is refused, rises to 3
  // with the release and returns to 0 when three are taken at once.
  sem_id sem = create_sem(2, "counted");
  ASSERT_GT(sem, 0);
  EXPECT_EQ(acquire_sem(sem), B_OK);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
  // A relative time-out of 0 only tries, and its failure is B_WOULD_BLOCK, not B_TIMED_OUT.
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  EXPECT_EQ(release_sem_etc(sem, 3, 0), B_OK);
  int32 count = -1;
  EXPECT_EQ(get_sem_count(sem, &count), B_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(acquire_sem_etc(sem, 3, 0, 0), B_OK);
  EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
  EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(Semaphores, RelativeTimeoutGivesTimedOutAfterRoughlyTheTime)
{
  sem_id sem = create_sem(0, "ModalSem");
  bigtime_t start = system_time();
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 50000), B_TIMED_OUT);
  bigtime_t waited = system_time() - start;
  EXPECT_GE(waited, 50000);
  EXPECT_LT(waited, 3000000);
  // An absolute time-out is a point on the system_time clock, so the current time is added to the
  // 10 ms.
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, system_time() + 10000), B_TIMED_OUT);
  delete_sem(sem);
}

TEST(Semaphores, ReleaseWakesABlockedWaiter)
{
  sem_id sem = create_sem(0, "wake");
  // 1 marks a wait that has not returned: it is neither B_OK nor one of the negative error codes.
  std::atomic<status_t> result{1};
  std::thread waiter([&] { result = acquire_sem(sem); });
  // Gives the waiter time to block, so that the release has to wake it and is not merely found in
  // the count.
  snooze(10000);
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(release_sem(sem), B_OK);
  waiter.join();
  EXPECT_EQ(result.load(), B_OK);
  delete_sem(sem);
}

TEST(Semaphores, DeletionWakesEveryWaiterWithBadSemId)
{
  // The modal dialog pattern: waiters only ever see the deletion.
  sem_id sem = create_sem(0, "ModalSem");
  constexpr int kWaiters = 6;
  std::atomic<int> woken{0};
  std::atomic<int> bad{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; i++)
    waiters.emplace_back([&, i] {
      // Odd waiters block without limit and even ones with a 60 s limit, so both ways of waiting
      // are covered; the limit is long enough that deletion, not time running out, should end the
      // wait.
      status_t s = i % 2 ? acquire_sem(sem) : acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 60000000);
      if (s == B_BAD_SEM_ID)
        bad++;
      woken++;
    });
  snooze(20000);
  EXPECT_EQ(woken.load(), 0);
  EXPECT_EQ(delete_sem(sem), B_OK);
  EXPECT_TRUE(WaitUntil([&] { return woken.load() == kWaiters; })) << "waiters not woken by delete_sem";
  for (auto& t : waiters)
    t.join();
  EXPECT_EQ(bad.load(), kWaiters);

  // Every later call on the id fails the same way.
  EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 1000), B_BAD_SEM_ID);
  EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
  EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
  int32 count;
  EXPECT_EQ(get_sem_count(sem, &count), B_BAD_SEM_ID);
  // Ids are not reused, so the stale id stays dead.
  sem_id next = create_sem(0, "next");
  EXPECT_NE(next, sem);
  delete_sem(next);
}

TEST(Locker, IsRecursivePerThreadAndTimesOutForOthers)
{
  BLocker locker("test");
  ASSERT_TRUE(locker.Lock());
  ASSERT_TRUE(locker.Lock());
  EXPECT_TRUE(locker.IsLocked());
  EXPECT_EQ(locker.CountLocks(), 2);
  EXPECT_EQ(locker.LockingThread(), find_thread(nullptr));

  std::thread other([&] {
    // IsLocked asks whether the calling thread is the holder, so it is false here while the main
    // thread has the lock.
    EXPECT_FALSE(locker.IsLocked());
    bigtime_t start = system_time();
    EXPECT_EQ(locker.LockWithTimeout(30000), B_TIMED_OUT);
    EXPECT_GE(system_time() - start, 30000);
    EXPECT_EQ(locker.LockWithTimeout(0), B_TIMED_OUT);
    locker.Unlock();  // not the holder: changes nothing
  });
  other.join();
  EXPECT_EQ(locker.CountLocks(), 2);

  // The count drops from 2 to 1, so the lock is still held and the next thread times out; only the
  // second Unlock frees it.
  locker.Unlock();
  std::thread stillHeld([&] { EXPECT_EQ(locker.LockWithTimeout(1000), B_TIMED_OUT); });
  stillHeld.join();
  locker.Unlock();
  std::thread free([&] {
    EXPECT_EQ(locker.LockWithTimeout(1000), B_OK);
    locker.Unlock();
  });
  free.join();
}

TEST(Locker, WaiterGetsTheLockWhenReleasedAndFailsWhenInvalidated)
{
  BLocker locker;
  locker.Lock();
  std::atomic<int> stage{0};
  std::thread waiter([&] {
    EXPECT_TRUE(locker.Lock());
    stage = 1;
    locker.Unlock();
  });
  snooze(10000);
  EXPECT_EQ(stage.load(), 0);
  locker.Unlock();
  waiter.join();
  EXPECT_EQ(stage.load(), 1);

  // The main thread holds the lock again, so the next waiter can return only through Invalidate.
  locker.Lock();
  std::atomic<status_t> result{1};
  std::thread blocked([&] { result = locker.LockWithTimeout(B_INFINITE_TIMEOUT); });
  snooze(10000);
  locker.Invalidate();
  blocked.join();
  // Only failure is required here, not a particular error code. Afterwards even a fresh Lock
  // fails.
  EXPECT_NE(result.load(), B_OK);
  EXPECT_FALSE(locker.Lock());
}

TEST(Locker, AThreadThatWinsOrLosesTheLockMayDeleteItAtOnce)
{
  // The waiter deletes the locker as soon as it returns from Lock, as the
  // owner of a lock may; whoever woke it must not touch the locker after
  // that. ThreadSanitizer sees a signal sent after the release.
  struct Row {
    const char* what;
    // Whether the blocked Lock succeeds. It does when the lock is given up, and fails when the
    // main thread reserves it for itself or invalidates it.
    bool wins;
    std::function<void(BLocker&)> release;
  } rows[] = {
    {"Unlock", true, [](BLocker& l) { l.Unlock(); }},
    {"UnlockFully", true, [](BLocker& l) { l.UnlockFully(); }},
    {"ReserveFor another thread", false, [](BLocker& l) { l.ReserveFor(find_thread(nullptr)); }},
    {"Invalidate", false, [](BLocker& l) { l.Invalidate(); }},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Repeated because the race between waking the waiter and its delete depends on timing.
    for (int round = 0; round < 50; round++) {
      auto* locker = new BLocker("deleted by the waiter");
      locker->Lock();
      std::atomic<int> won{-1};
      std::thread waiter([&] {
        won = locker->Lock() ? 1 : 0;
        delete locker;
      });
      // One request is the holder's and the other the waiter's, so 2 means that the waiter is in
      // Lock. This must be polled before the release, after which the locker may be gone at any
      // moment.
      ASSERT_TRUE(WaitUntil([&] { return locker->CountLockRequests() == 2; }));
      row.release(*locker);
      waiter.join();
      EXPECT_EQ(won.load(), row.wins ? 1 : 0);
    }
  }
}

// Time-outs so long that adding them to the clock, or turning them into
// the nanoseconds of the C++ clock, overflows.
constexpr bigtime_t kFarTimeouts[] = {B_INFINITE_TIMEOUT - 1, B_INFINITE_TIMEOUT / 2, B_INFINITE_TIMEOUT / 1000 + 1};

TEST(Semaphores, TimeOutsNearTheEndOfTheClockWaitInsteadOfFailingAtOnce)
{
  for (uint32 flags : {uint32(B_RELATIVE_TIMEOUT), uint32(B_ABSOLUTE_TIMEOUT)}) {
    // The first value overflows when the current time is added; the last, multiplied by 1000,
    // lands just above B_INFINITE_TIMEOUT.
    for (bigtime_t timeout : kFarTimeouts) {
      SCOPED_TRACE((flags == B_RELATIVE_TIMEOUT ? "relative " : "absolute ") + std::to_string(timeout));
      sem_id sem = create_sem(0, "far");
      std::atomic<status_t> result{1};
      std::thread waiter([&] { result = acquire_sem_etc(sem, 1, flags, timeout); });
      snooze(20000);
      EXPECT_EQ(result.load(), 1) << "the wait ended at once";
      // The release shows that the wait was still live: it must end with B_OK rather than a
      // time-out.
      release_sem(sem);
      waiter.join();
      EXPECT_EQ(result.load(), B_OK);
      delete_sem(sem);
    }
  }
}

TEST(Locker, TimeOutsNearTheEndOfTheClockWaitInsteadOfFailingAtOnce)
{
  BLocker locker;
  for (bigtime_t timeout : kFarTimeouts) {
    SCOPED_TRACE(timeout);
    locker.Lock();
    std::atomic<status_t> result{1};
    std::thread waiter([&] {
      result = locker.LockWithTimeout(timeout);
      // Only a successful wait holds the lock, and it must be given back for the next round's
      // Lock.
      if (result == B_OK)
        locker.Unlock();
    });
    // The second condition ends the polling when the wait fails early, so that the check on result
    // below reports it.
    ASSERT_TRUE(WaitUntil([&] { return locker.CountLockRequests() == 2 || result != 1; }));
    snooze(20000);
    EXPECT_EQ(result.load(), 1) << "the wait ended at once";
    locker.Unlock();
    waiter.join();
    EXPECT_EQ(result.load(), B_OK);
  }
}

TEST(Clock, SnoozeForTheLongestTimesSleepsInsteadOfReturning)
{
  // Such a sleep never ends, so each sleeps in a child process that is
  // killed once it has been seen still sleeping. Its error output is kept:
  // an overflow the sanitizers report must fail the test too.
  for (bool until : {false, true}) {
    for (bigtime_t time : kFarTimeouts) {
      SCOPED_TRACE(std::string(until ? "snooze_until " : "snooze ") + std::to_string(time));
      int errors[2];
      // Non-blocking, because the sleeping child keeps the write end open and a plain read of an
      // empty pipe would hang the test.
      ASSERT_EQ(pipe2(errors, O_NONBLOCK), 0);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        until ? snooze_until(time) : snooze(time);
        // Leaves without running exit handlers or the rest of the tests in the child.
        _exit(0);
      }
      close(errors[1]);
      snooze(50000);
      int status = 0;
      // With WNOHANG, 0 means that the child is still running; its pid would mean that the sleep
      // returned.
      EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the sleep ended at once";
      char said[512] = {};
      // One byte is left unread, so the zero-filled buffer stays terminated when printed.
      ssize_t n = read(errors[0], said, sizeof(said) - 1);
      // An empty pipe gives -1 while the child lives; any text read is a report and fails the
      // test.
      EXPECT_LE(n, 0) << said;
      kill(child, SIGKILL);
      // Collects the killed child, so that no zombie is left behind for each round.
      waitpid(child, &status, 0);
      close(errors[0]);
    }
  }
}

TEST(Autolock, UnlocksAtScopeEnd)
{
  BLocker locker;
  {
    BAutolock lock(locker);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(locker.IsLocked());
  }
  EXPECT_FALSE(locker.IsLocked());
  // The cast selects the pointer constructor; with no locker there is nothing to hold, and
  // IsLocked says so.
  BAutolock none(static_cast<BLocker*>(nullptr));
  EXPECT_FALSE(none.IsLocked());
}

TEST(List, KeepsOrderAndRefusesBadIndices)
{
  int a, b, c, d;
  BList list(20);
  EXPECT_TRUE(list.AddItem(&a));
  EXPECT_TRUE(list.AddItem(&c));
  // Inserting at 1 pushes c back, giving a, b, c.
  EXPECT_TRUE(list.AddItem(&b, 1));
  // With three items, index 4 would leave a gap, so it is refused, as is a negative one.
  EXPECT_FALSE(list.AddItem(&d, 4));
  EXPECT_FALSE(list.AddItem(&d, -1));
  ASSERT_EQ(list.CountItems(), 3);
  EXPECT_EQ(list.ItemAt(0), &a);
  EXPECT_EQ(list.ItemAt(1), &b);
  EXPECT_EQ(list.ItemAt(2), &c);
  EXPECT_EQ(list.ItemAt(3), nullptr);
  EXPECT_EQ(list.ItemAt(-1), nullptr);
  EXPECT_EQ(list.FirstItem(), &a);
  EXPECT_EQ(list.LastItem(), &c);
  EXPECT_EQ(list.IndexOf(&c), 2);
  EXPECT_EQ(list.IndexOf(&d), -1);

  BList copy(list);
  EXPECT_TRUE(copy == list);
  // The cast selects removal by index, since a bare 0 could also be read as a null item pointer.
  // Removal by index returns the item, removal by pointer a bool.
  EXPECT_EQ(list.RemoveItem(int32(0)), &a);
  EXPECT_EQ(list.RemoveItem(int32(7)), nullptr);
  EXPECT_FALSE(list.RemoveItem(&d));
  EXPECT_TRUE(list.RemoveItem(&c));
  EXPECT_EQ(list.CountItems(), 1);
  // The copy has its own array of pointers, so removals from the original do not reach it.
  EXPECT_EQ(copy.CountItems(), 3);

  // Adding a list to itself must read only the original three items, giving a, b, c, a, b, c.
  EXPECT_TRUE(copy.AddList(&copy));
  EXPECT_EQ(copy.CountItems(), 6);
  // Now c, b, c, a, b, a; moving item 0 to index 2 then gives b, c, c, a, b, a.
  EXPECT_TRUE(copy.SwapItems(0, 5));
  EXPECT_EQ(copy.ItemAt(0), &c);
  EXPECT_TRUE(copy.MoveItem(0, 2));
  EXPECT_EQ(copy.ItemAt(2), &c);
  EXPECT_FALSE(copy.MoveItem(0, 6));
  // The count is cut to what is there: five items go from index 1 on, and one stays.
  EXPECT_TRUE(copy.RemoveItems(1, 100));
  EXPECT_EQ(copy.CountItems(), 1);
  copy.MakeEmpty();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.FirstItem(), nullptr);
}

TEST(List, SortsWithAComparisonOfItemPointers)
{
  int values[] = {5, 1, 4, 2, 3};
  BList list;
  for (int& v : values)
    list.AddItem(&v);
  list.SortItems([](const void* x, const void* y) {
    // The comparison gets pointers to the list's slots, not the items themselves, hence the two
    // dereferences.
    int a = **static_cast<int* const*>(x);
    int b = **static_cast<int* const*>(y);
    // Subtraction suits these small values; far apart ints could overflow it.
    return a - b;
  });
  for (int32 i = 0; i < 5; i++)
    EXPECT_EQ(*static_cast<int*>(list.ItemAt(i)), i + 1);
}
