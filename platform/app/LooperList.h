#pragma once

// The process-wide list of living loopers, private to the application kit.
// Its one mutex also guards which handler belongs to which looper, so that
// messengers and BHandler::LockLooper can check a target without racing a
// looper that is being deleted. Lock order: this mutex before a looper's
// queue mutex; never the other way.

#include <mutex>

#include "platform/kernel/OS.h"

class BLooper;

namespace looper_list {

std::mutex& Mutex();
// A fresh token for a handler or a looper; tokens are never reused.
int32 NewToken();
// The following need Mutex() held.
void Add(BLooper* looper);
void Remove(BLooper* looper);
BLooper* ByToken(int32 looperToken);
// Whether a looper lives at this address; the address is not read, so it
// may be that of a looper already freed.
bool Contains(const BLooper* looper);
BLooper* ByThread(thread_id thread);

}  // namespace looper_list
