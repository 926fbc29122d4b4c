// Kernel services on POSIX threads and the C++ clock.
//
// Threads: every thread gets a thread_local id on first use. spawn_thread
// keeps a record per thread (start gate, result, done flag) in a registry
// until the thread ends. Then its result is kept until one waiter has taken
// it, so a thread that ends before anyone waits can still be joined; after
// that, and for threads long gone (only the latest kEndedKept to end are kept),
// waiting gives B_BAD_THREAD_ID.
//
// Semaphores: a registry maps ids to shared records, so a thread blocked in
// acquire keeps its record alive while delete_sem marks it deleted, removes
// it from the registry and wakes everyone.

#include "platform/kernel/OS.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/Deadline.h"

namespace {

std::atomic<thread_id> gNextThreadId{1};
thread_local thread_id tCurrentThread = -1;

struct ThreadRecord {
  std::mutex mutex;
  std::condition_variable changed;
  thread_func func = nullptr;
  void* data = nullptr;
  std::string name;
  thread_id id = -1;
  bool resumed = false;
  bool done = false;
  status_t result = B_OK;
};

std::mutex gThreadsMutex;
std::map<thread_id, std::shared_ptr<ThreadRecord>>& Threads()
{
  static auto* threads = new std::map<thread_id, std::shared_ptr<ThreadRecord>>;
  return *threads;
}

// Results of ended threads nobody has waited for yet. Threads end in another
// order than they were spawned, so the ids are also listed in the order they
// ended and the one that ended first is dropped when the list is full.
constexpr size_t kEndedKept = 4096;
class EndedThreads {
public:
  void Add(thread_id id, status_t result)
  {
    fOrder.push_back(id);
    fResults[id] = {result, std::prev(fOrder.end())};
    if (fResults.size() > kEndedKept)
      Take(fOrder.front(), nullptr);
  }
  // Removes the entry; false if there is none.
  bool Take(thread_id id, status_t* result)
  {
    auto it = fResults.find(id);
    if (it == fResults.end())
      return false;
    if (result)
      *result = it->second.result;
    fOrder.erase(it->second.place);
    fResults.erase(it);
    return true;
  }

private:
  struct Entry {
    status_t result;
    std::list<thread_id>::iterator place;
  };
  std::list<thread_id> fOrder;
  std::map<thread_id, Entry> fResults;
};

EndedThreads& Ended()
{
  static auto* ended = new EndedThreads;
  return *ended;
}

std::shared_ptr<ThreadRecord> FindThreadRecord(thread_id id)
{
  std::lock_guard<std::mutex> guard(gThreadsMutex);
  auto it = Threads().find(id);
  return it == Threads().end() ? nullptr : it->second;
}

void* ThreadMain(void* arg)
{
  // The registry holds a reference too; this one keeps the record while the
  // thread runs even if the registry drops it.
  std::shared_ptr<ThreadRecord> record(*static_cast<std::shared_ptr<ThreadRecord>*>(arg));
  delete static_cast<std::shared_ptr<ThreadRecord>*>(arg);
  tCurrentThread = record->id;
  {
    std::unique_lock<std::mutex> lock(record->mutex);
    record->changed.wait(lock, [&] { return record->resumed; });
  }
  status_t result = record->func(record->data);
  {
    std::lock_guard<std::mutex> guard(gThreadsMutex);
    std::lock_guard<std::mutex> lock(record->mutex);
    record->result = result;
    record->done = true;
    Threads().erase(record->id);
    Ended().Add(record->id, result);
  }
  record->changed.notify_all();
  return nullptr;
}

struct Semaphore {
  std::mutex mutex;
  std::condition_variable changed;
  int32 count = 0;
  bool deleted = false;
  std::string name;
};

std::mutex gSemsMutex;
sem_id gNextSem = 1;
std::map<sem_id, std::shared_ptr<Semaphore>>& Semaphores()
{
  static auto* sems = new std::map<sem_id, std::shared_ptr<Semaphore>>;
  return *sems;
}

std::shared_ptr<Semaphore> FindSem(sem_id id)
{
  std::lock_guard<std::mutex> guard(gSemsMutex);
  auto it = Semaphores().find(id);
  return it == Semaphores().end() ? nullptr : it->second;
}

}  // namespace

bigtime_t system_time()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(
           std::chrono::steady_clock::now().time_since_epoch())
    .count();
}

status_t snooze(bigtime_t microseconds)
{
  if (microseconds <= 0)
    return B_OK;
  return snooze_until(deadline::After(microseconds));
}

status_t snooze_until(bigtime_t time)
{
  // nanosleep may wake early on a signal; sleep again for the rest.
  for (;;) {
    // Compared before subtracting: a time far in the past must not wrap.
    bigtime_t now = system_time();
    if (time <= now)
      return B_OK;
    bigtime_t left = time - now;
    timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>((left % 1000000) * 1000)};
    nanosleep(&ts, nullptr);
  }
}

thread_id find_thread(const char* name)
{
  if (name == nullptr) {
    if (tCurrentThread < 0)
      tCurrentThread = gNextThreadId.fetch_add(1);
    return tCurrentThread;
  }
  std::lock_guard<std::mutex> guard(gThreadsMutex);
  for (auto& [id, record] : Threads())
    if (record->name == name)
      return id;
  return B_NAME_NOT_FOUND;
}

thread_id spawn_thread(thread_func func, const char* name, int32 /*priority*/, void* data)
{
  if (func == nullptr)
    return B_BAD_VALUE;
  auto record = std::make_shared<ThreadRecord>();
  record->func = func;
  record->data = data;
  record->name = name ? name : "";
  record->id = gNextThreadId.fetch_add(1);
  {
    std::lock_guard<std::mutex> guard(gThreadsMutex);
    Threads()[record->id] = record;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  auto* arg = new std::shared_ptr<ThreadRecord>(record);
  int error = pthread_create(&handle, &attr, ThreadMain, arg);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    delete arg;
    std::lock_guard<std::mutex> guard(gThreadsMutex);
    Threads().erase(record->id);
    return B_NO_MORE_THREADS;
  }
  if (!record->name.empty()) {
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(handle, record->name.substr(0, 15).c_str());
  }
  return record->id;
}

status_t resume_thread(thread_id thread)
{
  auto record = FindThreadRecord(thread);
  if (!record)
    return B_BAD_THREAD_ID;
  {
    std::lock_guard<std::mutex> lock(record->mutex);
    if (record->resumed)
      return B_BAD_THREAD_STATE;
    record->resumed = true;
  }
  record->changed.notify_all();
  return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
  if (thread == find_thread(nullptr))
    return B_DONT_DO_THAT;
  std::shared_ptr<ThreadRecord> record;
  {
    // One look under the registry lock: the thread is either still known
    // or its result has been moved to the ended list.
    std::lock_guard<std::mutex> guard(gThreadsMutex);
    auto it = Threads().find(thread);
    if (it != Threads().end()) {
      record = it->second;
    } else {
      return Ended().Take(thread, exitValue) ? B_OK : B_BAD_THREAD_ID;
    }
  }
  status_t result;
  {
    std::unique_lock<std::mutex> lock(record->mutex);
    // A thread that was never resumed would never end: start it, as the
    // platform does.
    if (!record->resumed) {
      record->resumed = true;
      record->changed.notify_all();
    }
    record->changed.wait(lock, [&] { return record->done; });
    result = record->result;
  }
  {
    // Joined: later waits get B_BAD_THREAD_ID.
    std::lock_guard<std::mutex> guard(gThreadsMutex);
    Ended().Take(thread, nullptr);
  }
  if (exitValue)
    *exitValue = result;
  return B_OK;
}

bool thread_is_alive(thread_id thread)
{
  return FindThreadRecord(thread) != nullptr;
}

sem_id create_sem(int32 count, const char* name)
{
  if (count < 0)
    return B_BAD_VALUE;
  auto sem = std::make_shared<Semaphore>();
  sem->count = count;
  sem->name = name ? name : "";
  std::lock_guard<std::mutex> guard(gSemsMutex);
  if (gNextSem == INT32_MAX)
    return B_NO_MORE_SEMS;
  sem_id id = gNextSem++;
  Semaphores()[id] = std::move(sem);
  return id;
}

status_t delete_sem(sem_id id)
{
  std::shared_ptr<Semaphore> sem;
  {
    std::lock_guard<std::mutex> guard(gSemsMutex);
    auto it = Semaphores().find(id);
    if (it == Semaphores().end())
      return B_BAD_SEM_ID;
    sem = std::move(it->second);
    Semaphores().erase(it);
  }
  {
    std::lock_guard<std::mutex> lock(sem->mutex);
    sem->deleted = true;
  }
  sem->changed.notify_all();
  return B_OK;
}

status_t acquire_sem(sem_id id)
{
  return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
  if (count < 1)
    return B_BAD_VALUE;
  auto sem = FindSem(id);
  if (!sem)
    return B_BAD_SEM_ID;
  bool timed = (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0 && timeout != B_INFINITE_TIMEOUT;
  bigtime_t until = 0;
  if (timed)
    until = (flags & B_RELATIVE_TIMEOUT) ? deadline::After(timeout) : timeout;
  std::unique_lock<std::mutex> lock(sem->mutex);
  auto ready = [&] { return sem->deleted || sem->count >= count; };
  if (!timed) {
    sem->changed.wait(lock, ready);
  } else if (!ready()) {
    if ((flags & B_RELATIVE_TIMEOUT) && timeout <= 0)
      return B_WOULD_BLOCK;
    if (!sem->changed.wait_until(lock, deadline::TimePoint(until), ready))
      return B_TIMED_OUT;
  }
  if (sem->deleted)
    return B_BAD_SEM_ID;
  sem->count -= count;
  return B_OK;
}

status_t release_sem(sem_id id)
{
  return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 /*flags*/)
{
  if (count < 1)
    return B_BAD_VALUE;
  auto sem = FindSem(id);
  if (!sem)
    return B_BAD_SEM_ID;
  {
    std::lock_guard<std::mutex> lock(sem->mutex);
    if (sem->deleted)
      return B_BAD_SEM_ID;
    if (sem->count > INT32_MAX - count)
      return B_BAD_VALUE;
    sem->count += count;
  }
  sem->changed.notify_all();
  return B_OK;
}

status_t get_sem_count(sem_id id, int32* count)
{
  if (count == nullptr)
    return B_BAD_VALUE;
  auto sem = FindSem(id);
  if (!sem)
    return B_BAD_SEM_ID;
  std::lock_guard<std::mutex> lock(sem->mutex);
  *count = sem->count;
  return B_OK;
}
