#include "platform/storage/BRoster.h"

#include <cerrno>
#include <cstdint>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pthread.h>

#include "platform/storage/BEntry.h"
#include "platform/storage/PosixStatus.h"

extern char** environ;

static const BRoster sRoster;
const BRoster* be_roster = &sRoster;

static void* reap_child(void* data)
{
  pid_t child = static_cast<pid_t>(reinterpret_cast<intptr_t>(data));
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* team) const
{
  BEntry entry(ref);
  if (entry.InitCheck() != B_OK)
    return entry.InitCheck();
  struct stat st;
  if (stat(entry.FullPath().c_str(), &st) != 0)
    return status_from_errno(errno);

  // The path is always absolute, so it can never be taken for an option.
  std::string path = entry.FullPath();
  char program[] = "xdg-open";
  char* argv[] = {program, path.data(), nullptr};
  pid_t child = -1;
  int error = posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
  if (error != 0)
    return B_LAUNCH_FAILED;

  // xdg-open may run as long as the program it opens; waiting for it here
  // would block the caller's window, so a thread of its own reaps it.
  pthread_t reaper;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  void* data = reinterpret_cast<void*>(static_cast<intptr_t>(child));
  if (pthread_create(&reaper, &attributes, reap_child, data) != 0) {
    // Without a thread the child can only be collected if it is already
    // done; it is rare enough to leave it at that.
    waitpid(child, nullptr, WNOHANG);
  }
  pthread_attr_destroy(&attributes);
  if (team != nullptr)
    *team = static_cast<team_id>(child);
  return B_OK;
}
