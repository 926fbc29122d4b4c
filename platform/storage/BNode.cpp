/*
 * Opens a path read-only and keeps the descriptor, on which the stat and attribute calls then
 * work. The SetTo overloads narrow down to the path one: a ref becomes a BEntry, an entry gives
 * its full path, and that path is opened. Each drops the old node first, so after a failure no
 * descriptor is held and fStatus keeps the error. GetStat and the attribute calls return that
 * status while it is not B_OK.
 */
#include "platform/storage/BNode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/storage/BEntry.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"
#include "platform/storage/StorageDefs.h"

static bool attribute_name(const char* name, std::string* full)
{
  if (name == nullptr || name[0] == '\0')
    return false;
  *full = std::string("user.") + name;
  // The limit applies to the prefixed name: "mime_type" counts as the 14 characters of
  // "user.mime_type".
  return full->size() < static_cast<size_t>(B_ATTR_NAME_LENGTH);
}

BNode::BNode() : fFd(-1), fStatus(B_NO_INIT) {}

// Delegating sets fFd to -1 before SetTo runs; its Unset would otherwise close whatever number the
// field happened to hold.
BNode::BNode(const char* path) : BNode()
{
  SetTo(path);
}

BNode::BNode(const entry_ref* ref) : BNode()
{
  SetTo(ref);
}

BNode::BNode(const BEntry* entry) : BNode()
{
  SetTo(entry);
}

BNode::~BNode()
{
  // Not Unset(): a subclass's override must not run from here.
  if (fFd >= 0)
    close(fFd);
}

status_t BNode::SetTo(const char* path)
{
  Unset();
  std::string absolute;
  status_t status = absolute_path(path, &absolute);
  if (status != B_OK)
    return fStatus = status;
  // Non-blocking, so that a named pipe opens at once; nothing is read here.
  int fd = open(absolute.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return fStatus = status_from_errno(errno);
  AdoptDescriptor(fd, absolute);
  return fStatus = B_OK;
}

status_t BNode::SetTo(const entry_ref* ref)
{
  Unset();
  BEntry entry(ref);
  if (entry.InitCheck() != B_OK)
    return fStatus = entry.InitCheck();
  return SetTo(&entry);
}

status_t BNode::SetTo(const BEntry* entry)
{
  Unset();
  if (entry == nullptr)
    return fStatus = B_BAD_VALUE;
  if (entry->InitCheck() != B_OK)
    return fStatus = entry->InitCheck();
  return SetTo(entry->FullPath().c_str());
}

void BNode::Unset()
{
  if (fFd >= 0)
    close(fFd);
  fFd = -1;
  fPath.clear();
  fStatus = B_NO_INIT;
}

void BNode::AdoptDescriptor(int fd, const std::string& path)
{
  // Adopting the descriptor already held must not close it, or the node would keep a dead number.
  if (fFd >= 0 && fFd != fd)
    close(fFd);
  fFd = fd;
  fPath = path;
  fStatus = B_OK;
}

status_t BNode::GetStat(struct stat* st) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (st == nullptr)
    return B_BAD_VALUE;
  if (fstat(fFd, st) != 0)
    return status_from_errno(errno);
  return B_OK;
}

ssize_t BNode::ReadAttr(const char* name, void* buffer, size_t size) const
{
  if (fStatus != B_OK)
    return fStatus;
  std::string full;
  if (!attribute_name(name, &full) || (buffer == nullptr && size > 0))
    return B_BAD_VALUE;
  // With size 0 fgetxattr copies nothing and returns the value's length, so a null buffer with
  // size 0 asks how much room is needed.
  ssize_t n = fgetxattr(fFd, full.c_str(), buffer, size);
  if (n < 0)
    return status_from_errno(errno);
  return n;
}

ssize_t BNode::WriteAttr(const char* name, const void* buffer, size_t size)
{
  if (fStatus != B_OK)
    return fStatus;
  std::string full;
  if (!attribute_name(name, &full) || (buffer == nullptr && size > 0))
    return B_BAD_VALUE;
  // Flags of 0 create the attribute or replace an existing one.
  if (fsetxattr(fFd, full.c_str(), buffer, size, 0) != 0)
    return status_from_errno(errno);
  return static_cast<ssize_t>(size);
}

status_t BNode::RemoveAttr(const char* name)
{
  if (fStatus != B_OK)
    return fStatus;
  std::string full;
  if (!attribute_name(name, &full))
    return B_BAD_VALUE;
  if (fremovexattr(fFd, full.c_str()) != 0)
    return status_from_errno(errno);
  return B_OK;
}
