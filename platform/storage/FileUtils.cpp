/*
 * Moves whole files into and out of memory and runs helper programs to completion. A replacement
 * first reads the old content through the bounded reader, and only when the bytes differ goes on
 * to a temporary file beside the target and a rename over it. The two program runners follow one
 * pattern: build a null-terminated argument vector, spawn with the standard streams redirected,
 * then wait for the child. One of them also drains a pipe under a deadline before it waits.
 */
#include "platform/storage/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/OS.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"

extern char** environ;

status_t read_whole_file(const std::string& path, std::vector<uint8>* data, size_t maxSize)
{
  // O_NONBLOCK keeps open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one. Both are needed because the kind of file is known only
  // after fstat.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return status_from_errno(errno);
  struct stat st;
  status_t status = B_OK;
  // The checks go through the descriptor, so they describe the very file that is read even if the
  // path is renamed over meanwhile. When one fails, data is left as it was.
  if (fstat(fd, &st) != 0)
    status = status_from_errno(errno);
  else if (!S_ISREG(st.st_mode))
    status = B_NOT_ALLOWED;
  else if (static_cast<uint64>(st.st_size) > maxSize)
    status = B_BAD_DATA;
  if (status == B_OK) {
    // The buffer is fixed at the size fstat saw: a file that grows meanwhile is cut there, so
    // maxSize still holds, and one that shrinks ends the loop early and is trimmed by the resize.
    data->assign(static_cast<size_t>(st.st_size), 0);
    size_t filled = 0;
    while (filled < data->size()) {
      ssize_t n = read(fd, data->data() + filled, data->size() - filled);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        status = status_from_errno(errno);
        break;
      }
      if (n == 0)
        break;
      filled += static_cast<size_t>(n);
    }
    data->resize(filled);
  }
  close(fd);
  return status;
}

int create_temporary_beside(const std::string& path, std::string* tempPath)
{
  // The process id keeps programs apart, the counter threads; a file left
  // by a crash is stepped over by O_EXCL.
  static std::atomic<uint32> counter{0};
  // Each attempt draws a new counter value and so a new name. Errors other than EEXIST end the
  // search at once, with errno telling the caller why.
  for (int attempt = 0; attempt < 64; ++attempt) {
    char suffix[48];
    snprintf(suffix, sizeof(suffix), ".tmp-%d-%u", static_cast<int>(getpid()),
             static_cast<unsigned>(counter.fetch_add(1)));
    std::string candidate = path + suffix;
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      *tempPath = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

status_t replace_file(const std::string& path, const void* data, size_t size, bool* changed)
{
  if (changed != nullptr)
    *changed = false;
  std::vector<uint8> old;
  // The new size serves as the limit, so a longer old file is turned down before its content is
  // read. Any read failure, such as a missing file, just counts as different.
  if (read_whole_file(path, &old, size) == B_OK && old.size() == size
      && (size == 0 || memcmp(old.data(), data, size) == 0))
    return B_OK;

  std::string folder, leaf;
  split_path(path, &folder, &leaf);
  status_t status = create_directory(folder.c_str(), 0755);
  if (status != B_OK)
    return status;
  std::string temp;
  int fd = create_temporary_beside(path, &temp);
  if (fd < 0)
    return status_from_errno(errno);
  const uint8* bytes = static_cast<const uint8*>(data);
  size_t done = 0;
  // write may take fewer bytes than offered: if 4096 of 10000 are taken, the next round offers the
  // remaining 5904.
  while (done < size && status == B_OK) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      status = status_from_errno(errno);
    else
      done += static_cast<size_t>(n);
  }
  // The sync has to precede the rename, or a crash could leave the final name on content that
  // never reached the disk.
  if (status == B_OK && fsync(fd) != 0)
    status = status_from_errno(errno);
  // Closed whatever the status, so the descriptor does not leak; an error here counts only when no
  // earlier one is held.
  if (close(fd) != 0 && status == B_OK)
    status = status_from_errno(errno);
  if (status == B_OK && rename(temp.c_str(), path.c_str()) != 0)
    status = status_from_errno(errno);
  if (status != B_OK) {
    unlink(temp.c_str());
    return status;
  }
  if (changed != nullptr)
    *changed = true;
  return B_OK;
}

status_t run_program(const char* program, const std::vector<std::string>& args)
{
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must stay unchanged until the spawn has
  // returned.
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int error = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno.
  if (error != 0)
    return error == ENOENT ? B_ENTRY_NOT_FOUND : status_from_errno(error);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return status_from_errno(errno);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? B_OK : B_ERROR;
}

status_t read_program_output(const char* program, const std::vector<std::string>& args, std::string* output,
                             size_t maxSize, bigtime_t timeout)
{
  output->clear();
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // O_CLOEXEC keeps the pipe out of programs that other threads start meanwhile; the child's dup2
  // copy on standard output does not inherit the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0)
    return status_from_errno(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int error = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's writing end must go, or the read below would never see the end of the output.
  close(pipeFds[1]);
  if (error != 0) {
    close(pipeFds[0]);
    return error == ENOENT ? B_ENTRY_NOT_FOUND : status_from_errno(error);
  }

  status_t status = B_OK;
  // One deadline covers both reading and waiting, so a program that trickles output cannot extend
  // its time.
  bigtime_t end = system_time() + timeout;
  char buffer[4096];
  for (;;) {
    bigtime_t left = end - system_time();
    if (left <= 0) {
      status = B_TIMED_OUT;
      break;
    }
    struct pollfd p = {pipeFds[0], POLLIN, 0};
    // Microseconds are rounded up to poll's milliseconds: 1500 left waits 2. Rounding down would
    // give 0 in the last millisecond and spin.
    int ready = poll(&p, 1, static_cast<int>((left + 999) / 1000));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0) {
      status = status_from_errno(errno);
      break;
    }
    if (ready == 0)
      continue;
    ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;  // the end of its output (or an error: take what came)
    if (output->size() + static_cast<size_t>(n) > maxSize) {
      status = B_BAD_DATA;
      break;
    }
    output->append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  // A program cut short is killed, so the wait below cannot hang; one that
  // closed its output but lingers is given what is left of the time.
  if (status != B_OK)
    kill(child, SIGKILL);
  int exitStatus = 0;
  for (;;) {
    // While all is well the wait only looks, so the deadline can be checked; after a kill it
    // blocks until the child is reaped.
    pid_t done = waitpid(child, &exitStatus, status == B_OK ? WNOHANG : 0);
    if (done < 0 && errno == EINTR)
      continue;
    if (done != 0)
      break;
    if (system_time() >= end) {
      kill(child, SIGKILL);
      status = B_TIMED_OUT;
      continue;
    }
    snooze(1000);
  }
  if (status != B_OK) {
    output->clear();
    return status;
  }
  return WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0 ? B_OK : B_ERROR;
}
