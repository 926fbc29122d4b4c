/*
 * Turns a path, an entry or a folder-relative name into an open POSIX descriptor and forwards
 * reads, writes, seeks and size changes to it. The SetTo overloads each drop the previous file
 * first, and those given an entry or an absolute path end in the overload that takes a plain path.
 * Open does the real work for all of them and records the access mode only once everything has
 * succeeded. The I/O methods start from the stored status, so on an object that is not open they
 * return that status instead of a count or position.
 */
#include "platform/storage/BFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"

BFile::BFile() : fMode(0) {}

BFile::BFile(const char* path, uint32 openMode) : fMode(0)
{
  // A constructor cannot return the outcome, so callers learn it from InitCheck.
  SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode) : fMode(0)
{
  SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : fMode(0)
{
  SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : fMode(0)
{
  SetTo(dir, path, openMode);
}

BFile::~BFile() = default;

status_t BFile::Open(int dirFd, const char* path, const std::string& shownPath, uint32 openMode)
{
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // The access mode is a value within a mask, not a set of independent bits. An unknown value is
  // refused before openat, so nothing is created or truncated.
  switch (openMode & B_ACCESS_MODE_MASK) {
    case B_READ_ONLY: flags |= O_RDONLY; break;
    case B_WRITE_ONLY: flags |= O_WRONLY; break;
    case B_READ_WRITE: flags |= O_RDWR; break;
    default: SetStatus(B_BAD_VALUE); return B_BAD_VALUE;
  }
  // B_FAIL_IF_EXISTS counts only together with B_CREATE_FILE, because O_EXCL without O_CREAT has
  // no defined meaning.
  if (openMode & B_CREATE_FILE) {
    flags |= O_CREAT;
    if (openMode & B_FAIL_IF_EXISTS)
      flags |= O_EXCL;
  }
  // Truncating is refused for a file opened read-only, as open(2) leaves it
  // unspecified.
  if (openMode & B_ERASE_FILE) {
    if ((openMode & B_ACCESS_MODE_MASK) == B_READ_ONLY) {
      SetStatus(B_BAD_VALUE);
      return B_BAD_VALUE;
    }
    flags |= O_TRUNC;
  }
  // With O_APPEND the kernel moves to the end before each write, so an earlier Seek does not
  // decide where Write puts its data.
  if (openMode & B_OPEN_AT_END)
    flags |= O_APPEND;

  // A folder cannot be opened for writing, so open(2) answers EISDIR; a pipe
  // opens at once thanks to O_NONBLOCK and is refused below before any read.
  int fd = openat(dirFd, path, flags, 0666);
  if (fd < 0) {
    status_t status = status_from_errno(errno);
    SetStatus(status);
    return status;
  }
  // The checks look at the open descriptor rather than the path, so they describe the very node
  // that was opened even if the name now points elsewhere. The last test also does work: for a
  // regular file it clears O_NONBLOCK, which was wanted only during the open.
  struct stat st;
  status_t status = B_OK;
  if (fstat(fd, &st) != 0)
    status = status_from_errno(errno);
  else if (S_ISDIR(st.st_mode))
    status = B_IS_A_DIRECTORY;
  else if (!S_ISREG(st.st_mode))
    status = B_NOT_ALLOWED;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    status = status_from_errno(errno);
  // The descriptor has not been handed to AdoptDescriptor yet, so it must be closed here or it
  // would leak.
  if (status != B_OK) {
    close(fd);
    SetStatus(status);
    return status;
  }
  AdoptDescriptor(fd, shownPath);
  fMode = openMode;
  return B_OK;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
  // The old file is given up before the new path is examined, so a failed SetTo leaves the object
  // without a file.
  Unset();
  std::string absolute;
  status_t status = absolute_path(path, &absolute);
  if (status != B_OK) {
    SetStatus(status);
    return status;
  }
  // The path is absolute, so openat ignores AT_FDCWD.
  return Open(AT_FDCWD, absolute.c_str(), absolute, openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
  Unset();
  BEntry entry(ref);
  if (entry.InitCheck() != B_OK) {
    SetStatus(entry.InitCheck());
    return entry.InitCheck();
  }
  return SetTo(&entry, openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
  Unset();
  if (entry == nullptr || entry->InitCheck() != B_OK) {
    status_t status = entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
    SetStatus(status);
    return status;
  }
  return SetTo(entry->FullPath().c_str(), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
  Unset();
  if (path == nullptr || path[0] == '\0') {
    SetStatus(B_BAD_VALUE);
    return B_BAD_VALUE;
  }
  // An absolute path is handled before dir is looked at, so dir may then be null or uninitialised.
  if (path[0] == '/')
    return SetTo(path, openMode);
  if (dir == nullptr || dir->InitCheck() != B_OK) {
    SetStatus(B_BAD_VALUE);
    return B_BAD_VALUE;
  }
  // The lookup goes through the folder's descriptor and so still works if the folder was renamed.
  // The joined path only serves as the recorded name.
  return Open(dir->FileDescriptor(), path, join_path(dir->NodePath(), path), openMode);
}

void BFile::Unset()
{
  BNode::Unset();
  fMode = 0;
}

bool BFile::IsReadable() const
{
  // fMode keeps the whole open mode, including the create and append bits, so it must be masked
  // before comparing. InitCheck is needed too, since the 0 left by Unset does not by itself tell
  // whether a file is open.
  uint32 access = fMode & B_ACCESS_MODE_MASK;
  return InitCheck() == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
  uint32 access = fMode & B_ACCESS_MODE_MASK;
  return InitCheck() == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  ssize_t n;
  // A signal that arrives before any data was moved is no failure, so the call is repeated. The
  // count may be smaller than size, and 0 means the end of the file for a nonzero size.
  do
    n = read(FileDescriptor(), buffer, size);
  while (n < 0 && errno == EINTR);
  return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  ssize_t n;
  // A short write is returned as it is; a caller that needs everything written must continue with
  // the rest.
  do
    n = write(FileDescriptor(), buffer, size);
  while (n < 0 && errno == EINTR);
  return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  if (position < 0)
    return B_BAD_VALUE;
  ssize_t n;
  // pread takes its own offset and leaves the position used by Read, Write and Seek alone.
  do
    n = pread(FileDescriptor(), buffer, size, position);
  while (n < 0 && errno == EINTR);
  return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  if (position < 0)
    return B_BAD_VALUE;
  ssize_t n;
  do
    n = pwrite(FileDescriptor(), buffer, size, position);
  while (n < 0 && errno == EINTR);
  return n < 0 ? status_from_errno(errno) : n;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
    return B_BAD_VALUE;
  // On a 100-byte file, Seek(-10, SEEK_END) returns 90. Going past the end is allowed and does not
  // grow the file by itself.
  off_t result = lseek(FileDescriptor(), position, static_cast<int>(seekMode));
  return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const
{
  if (InitCheck() != B_OK)
    return InitCheck();
  // Moving by 0 from the current position changes nothing and yields the offset.
  off_t result = lseek(FileDescriptor(), 0, SEEK_CUR);
  return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::SetSize(off_t size)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  if (size < 0)
    return B_BAD_VALUE;
  // Growing fills the new part with zero bytes. The file position stays put, even when shrinking
  // leaves it beyond the end.
  if (ftruncate(FileDescriptor(), size) != 0)
    return status_from_errno(errno);
  return B_OK;
}

status_t BFile::GetSize(off_t* size) const
{
  struct stat st;
  // The file's status comes before the argument check, so an unopened file reports its own error
  // even when size is null.
  status_t status = GetStat(&st);
  if (status != B_OK)
    return status;
  if (size == nullptr)
    return B_BAD_VALUE;
  *size = st.st_size;
  return B_OK;
}

status_t BFile::Sync()
{
  if (InitCheck() != B_OK)
    return InitCheck();
  if (fsync(FileDescriptor()) != 0)
    return status_from_errno(errno);
  return B_OK;
}
