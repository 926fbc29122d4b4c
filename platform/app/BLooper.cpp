#include "platform/app/BLooper.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/app/BApplication.h"
#include "platform/app/LooperList.h"

// The looper list --------------------------------------------------------

namespace {

std::atomic<int32> gNextToken{1};

// Never destroyed: loopers may still run while static objects go away at
// exit.
std::unordered_map<int32, BLooper*>& Loopers()
{
  static auto* loopers = new std::unordered_map<int32, BLooper*>;
  return *loopers;
}

// The same loopers by address.
std::unordered_set<const BLooper*>& LooperAddresses()
{
  static auto* addresses = new std::unordered_set<const BLooper*>;
  return *addresses;
}

}  // namespace

std::mutex& looper_list::Mutex()
{
  static auto* mutex = new std::mutex;
  return *mutex;
}

int32 looper_list::NewToken()
{
  return gNextToken.fetch_add(1);
}

void looper_list::Add(BLooper* looper)
{
  Loopers()[looper->LooperToken()] = looper;
  LooperAddresses().insert(looper);
}

void looper_list::Remove(BLooper* looper)
{
  Loopers().erase(looper->LooperToken());
  LooperAddresses().erase(looper);
}

bool looper_list::Contains(const BLooper* looper)
{
  return LooperAddresses().count(looper) != 0;
}

BLooper* looper_list::ByToken(int32 looperToken)
{
  auto it = Loopers().find(looperToken);
  return it == Loopers().end() ? nullptr : it->second;
}

BLooper* looper_list::ByThread(thread_id thread)
{
  if (thread < 0)
    return nullptr;
  for (auto& [token, looper] : Loopers())
    if (looper->Thread() == thread)
      return looper;
  return nullptr;
}

// BLooper ----------------------------------------------------------------

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
  : BHandler(name),
    fLock(std::make_shared<BLocker>(name ? name : "looper")),
    fCapacity(portCapacity > 0 ? portCapacity : B_LOOPER_PORT_DEFAULT_CAPACITY),
    fPriority(priority),
    fLooperToken(looper_list::NewToken())
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  fLooper = this;
  fHandlers.push_back(this);
  looper_list::Add(this);
}

BLooper::~BLooper()
{
  {
    // From here on no messenger finds this looper and no handler points to
    // it.
    std::lock_guard<std::mutex> guard(looper_list::Mutex());
    looper_list::Remove(this);
    for (BHandler* handler : fHandlers)
      handler->fLooper = nullptr;
    fHandlers.clear();
    fPreferred = nullptr;
  }
  fLock->Invalidate();
  std::deque<QueuedMessage> queue;
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    queue.swap(fQueue);
  }
  for (auto& queued : queue)
    delete queued.message;
}

thread_id BLooper::Run()
{
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (fRunning)
      return B_BAD_THREAD_STATE;
    fRunning = true;
  }
  thread_id thread = spawn_thread(ThreadEntry, Name()[0] ? Name() : "looper", fPriority, this);
  if (thread < 0) {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    fRunning = false;
    return thread;
  }
  fThread = thread;
  resume_thread(thread);
  return thread;
}

status_t BLooper::ThreadEntry(void* looper)
{
  static_cast<BLooper*>(looper)->Loop(true);
  return B_OK;
}

void BLooper::RunLoopOnCallingThread()
{
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    fRunning = true;
  }
  fThread = find_thread(nullptr);
  Loop(false);
  fThread = -1;
}

void BLooper::Loop(bool deleteOnQuit)
{
  thread_id self = find_thread(nullptr);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(fQueueMutex);
      fQueueChanged.wait(lock, [&] { return fQuitting || !fQueue.empty(); });
      if (fQuitting)
        return;
    }
    if (!fLock->Lock())
      return;
    QueuedMessage next;
    {
      std::lock_guard<std::mutex> lock(fQueueMutex);
      if (fQuitting) {
        // Another thread quit the looper while this one waited for the
        // lock; that thread deletes the object once this one has ended.
        fLock->UnlockFully();
        return;
      }
      if (fQueue.empty()) {
        fLock->Unlock();
        continue;
      }
      next = fQueue.front();
      fQueue.pop_front();
    }
    BHandler* target = ResolveTarget(next.handlerToken);
    fCurrentMessage = next.message;
    if (target)
      DispatchMessage(next.message, target);
    delete fCurrentMessage;
    fCurrentMessage = nullptr;

    bool quitting;
    bool quitBySelf;
    {
      std::lock_guard<std::mutex> lock(fQueueMutex);
      quitting = fQuitting;
      quitBySelf = fQuitter == self;
    }
    if (quitting) {
      // Quit was asked during the message: by this very thread (then the
      // object goes now), or by another thread that took the lock while the
      // handler had given it up, e.g. during a sleep (then that thread waits
      // for this one to end and deletes the object).
      if (quitBySelf && deleteOnQuit) {
        delete this;
        return;
      }
      fLock->UnlockFully();
      return;
    }
    fLock->Unlock();
  }
}

BHandler* BLooper::ResolveTarget(int32 handlerToken)
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  if (handlerToken == -1)
    return fPreferred ? fPreferred : this;
  for (BHandler* handler : fHandlers)
    if (handler->fToken == handlerToken)
      return handler;
  // The handler went away after the message was posted.
  return nullptr;
}

void BLooper::Quit()
{
  thread_id self = find_thread(nullptr);
  if (!fLock->IsLocked())
    fLock->Lock();
  bool running;
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (!fQuitting) {
      fQuitting = true;
      fQuitter = self;
    }
    running = fRunning;
    fQueueChanged.notify_all();
  }
  if (!running) {
    delete this;
    return;
  }
  if (fThread == self)
    return;  // the loop deletes the object when the current message is done
  QuitFromOtherThread();
}

void BLooper::QuitFromOtherThread()
{
  thread_id thread = fThread;
  // Nobody but the looper thread may win the lock from now on: whoever got
  // it would hold a looper that is about to be deleted.
  fLock->ReserveFor(thread);
  fLock->UnlockFully();
  // B_BAD_THREAD_ID means the thread has already ended; either way it no
  // longer touches the object.
  wait_for_thread(thread, nullptr);
  delete this;
}

bool BLooper::HasRun() const
{
  std::lock_guard<std::mutex> lock(fQueueMutex);
  return fRunning;
}

bool BLooper::IsQuitting() const
{
  std::lock_guard<std::mutex> lock(fQueueMutex);
  return fQuitting;
}

bool BLooper::QuitRequested()
{
  return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
  if (message == nullptr || handler == nullptr)
    return;
  if (message->what == B_QUIT_REQUESTED && handler == this) {
    if (QuitRequested()) {
      Quit();
      return;
    }
    // The application waits for its windows to quit; a refusal ends that.
    int32 round;
    if (message->FindInt32(kQuitRoundField, &round) == B_OK) {
      BMessage refused(kQuitRefused);
      refused.AddInt32(kQuitRoundField, round);
      be_app_messenger.SendMessage(&refused);
    }
    return;
  }
  handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
  BHandler::MessageReceived(message);
}

status_t BLooper::Enqueue(BMessage* message, int32 handlerToken, bool atFront, bool pastLimit)
{
  {
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (fQuitting) {
      delete message;
      return B_BAD_PORT_ID;
    }
    if (!atFront && !pastLimit && int32(fQueue.size()) >= fCapacity) {
      delete message;
      return B_WOULD_BLOCK;
    }
    if (atFront)
      fQueue.push_front({message, handlerToken});
    else
      fQueue.push_back({message, handlerToken});
    // Signalled under the lock: once it is released the looper may handle
    // the message, quit and free this condition variable.
    fQueueChanged.notify_one();
  }
  return B_OK;
}

status_t BLooper::TargetTokenFor(BHandler* handler, bool usePreferred, int32* token)
{
  if (handler == nullptr) {
    *token = usePreferred ? -1 : Token();
    return B_OK;
  }
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  if (handler->fLooper != this)
    return B_MISMATCHED_VALUES;
  *token = handler->fToken;
  return B_OK;
}

status_t BLooper::PostMessage(uint32 command)
{
  BMessage message(command);
  return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
  if (message == nullptr)
    return B_BAD_VALUE;
  return Enqueue(new BMessage(*message), Token());
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
  BMessage message(command);
  return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler*)
{
  if (message == nullptr)
    return B_BAD_VALUE;
  int32 token;
  status_t status = TargetTokenFor(handler, true, &token);
  if (status != B_OK)
    return status;
  return Enqueue(new BMessage(*message), token);
}

status_t BLooper::PostMessagePastLimit(BMessage* message)
{
  if (message == nullptr)
    return B_BAD_VALUE;
  return Enqueue(new BMessage(*message), Token(), false, true);
}

void BLooper::VisitQueuedMessages(const std::function<bool(BMessage* message)>& visit)
{
  std::lock_guard<std::mutex> lock(fQueueMutex);
  for (auto it = fQueue.rbegin(); it != fQueue.rend(); ++it)
    if (it->handlerToken == Token() && !visit(it->message))
      return;
}

BMessage* BLooper::DetachCurrentMessage()
{
  BMessage* message = fCurrentMessage;
  fCurrentMessage = nullptr;
  return message;
}

bool BLooper::IsMessageWaiting() const
{
  std::lock_guard<std::mutex> lock(fQueueMutex);
  return !fQueue.empty();
}

int32 BLooper::CountQueuedMessages() const
{
  std::lock_guard<std::mutex> lock(fQueueMutex);
  return int32(fQueue.size());
}

void BLooper::AddHandler(BHandler* handler)
{
  if (handler == nullptr)
    return;
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  if (handler->fLooper == this)
    return;
  if (BLooper* old = handler->fLooper) {
    auto& list = old->fHandlers;
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
    if (old->fPreferred == handler)
      old->fPreferred = nullptr;
  }
  handler->fLooper = this;
  fHandlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
  if (handler == nullptr || handler == this)
    return false;
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
  if (it == fHandlers.end())
    return false;
  fHandlers.erase(it);
  handler->fLooper = nullptr;
  if (fPreferred == handler)
    fPreferred = nullptr;
  return true;
}

int32 BLooper::CountHandlers() const
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  if (index < 0 || size_t(index) >= fHandlers.size())
    return nullptr;
  return fHandlers[size_t(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
  return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  if (handler && handler->fLooper != this)
    return;
  fPreferred = handler;
}

bool BLooper::Lock()
{
  return LockAt(this, B_INFINITE_TIMEOUT) == B_OK;
}

void BLooper::Unlock()
{
  fLock->Unlock();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
  return LockAt(this, timeout);
}

status_t BLooper::LockAt(const BLooper* looper, bigtime_t timeout)
{
  // Static, so that nothing of a looper that may be gone is read before the
  // list says it lives; its destructor leaves the list under the same mutex
  // before anything is freed. The copy keeps the lock alive for a thread
  // that waits in it while the looper is deleted: the deletion invalidates
  // the lock, and the wait fails.
  std::shared_ptr<BLocker> lock;
  {
    std::lock_guard<std::mutex> guard(looper_list::Mutex());
    if (!looper_list::Contains(looper))
      return B_BAD_VALUE;
    lock = looper->fLock;
  }
  return lock->LockWithTimeout(timeout);
}

bool BLooper::IsLocked() const
{
  return fLock->IsLocked();
}

thread_id BLooper::LockingThread() const
{
  return fLock->LockingThread();
}

int32 BLooper::CountLocks() const
{
  return fLock->CountLocks();
}

int32 BLooper::CountLockRequests() const
{
  return fLock->CountLockRequests();
}

thread_id BLooper::Thread() const
{
  return fThread;
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
  std::lock_guard<std::mutex> guard(looper_list::Mutex());
  return looper_list::ByThread(thread);
}
