#pragma once

// Kernel services: the clock, sleeping, threads and counted semaphores.
//
// Thread ids are small positive numbers handed out by this layer; every
// thread (also one this layer did not start, such as the main thread) gets
// its id on first use and keeps it for its life. Semaphore ids are never
// reused, so a stale id reliably answers B_BAD_SEM_ID.

#include "platform/support/SupportDefs.h"

typedef int32 thread_id;
typedef int32 sem_id;
typedef int32 team_id;
typedef int32 port_id;

typedef status_t (*thread_func)(void* data);

enum {
  B_LOW_PRIORITY = 5,
  B_NORMAL_PRIORITY = 10,
  B_DISPLAY_PRIORITY = 15,
  B_URGENT_DISPLAY_PRIORITY = 20,
  B_REAL_TIME_DISPLAY_PRIORITY = 100,
  B_URGENT_PRIORITY = 110,
  B_REAL_TIME_PRIORITY = 120,
};

// Flags of acquire_sem_etc and release_sem_etc.
enum : uint32 {
  B_CAN_INTERRUPT = 0x01,
  B_DO_NOT_RESCHEDULE = 0x02,
  B_RELATIVE_TIMEOUT = 0x08,
  B_TIMEOUT = B_RELATIVE_TIMEOUT,
  B_ABSOLUTE_TIMEOUT = 0x10,
};

inline constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;
inline constexpr int32 B_OS_NAME_LENGTH = 32;

// Monotonic microseconds since an arbitrary point before the program began.
bigtime_t system_time();
// Sleeps at least the given microseconds (for good when that is beyond
// what the clock counts); B_OK.
status_t snooze(bigtime_t microseconds);
// Sleeps until system_time() reaches the given time.
status_t snooze_until(bigtime_t time);

// find_thread(NULL) is the calling thread's id; with a name, the id of a
// thread started by spawn_thread under that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);
// A new thread, suspended until resume_thread. The name is copied.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits until the thread has ended and gives its function's result.
// B_BAD_THREAD_ID for an unknown id or a thread that has already ended; a
// thread may not wait for itself (B_DONT_DO_THAT). A thread that was never
// resumed is resumed first.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// Tells whether a thread started by spawn_thread is still running.
bool thread_is_alive(thread_id thread);

// Counted, named semaphores. acquire blocks while the count is below the
// asked count; release adds to it and wakes waiters. delete_sem wakes every
// waiter with B_BAD_SEM_ID, and every later call on the id fails with it.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// With B_RELATIVE_TIMEOUT the wait ends after timeout microseconds with
// B_TIMED_OUT (B_WOULD_BLOCK when timeout is 0 and the count is short);
// with B_ABSOLUTE_TIMEOUT at that system_time(). A deadline too far for the
// clock to name (beyond about 292 years) never comes.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);
