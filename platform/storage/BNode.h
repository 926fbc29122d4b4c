#pragma once

// An open file system node (file or folder) and its attributes. The node is
// held as a file descriptor, so it stays the same node when its entry is
// renamed. Attributes are Linux extended attributes in the "user."
// namespace; a node may carry them only on file systems that support them
// (B_NOT_SUPPORTED elsewhere). Opening a node never blocks, not even on a
// named pipe, and a node is never opened for writing.

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/storage/entry_ref.h"
#include "platform/support/SupportDefs.h"

class BEntry;
class BDirectory;

class BNode {
public:
  BNode();
  explicit BNode(const char* path);
  explicit BNode(const entry_ref* ref);
  explicit BNode(const BEntry* entry);
  BNode(const BNode&) = delete;
  BNode& operator=(const BNode&) = delete;
  virtual ~BNode();

  // Links are followed: a node is always the target.
  status_t SetTo(const char* path);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  virtual void Unset();
  status_t InitCheck() const { return fStatus; }

  status_t GetStat(struct stat* st) const;

  // Attributes. name is the attribute's name without the "user." prefix.
  // ReadAttr gives the bytes read, or a negative status (B_ENTRY_NOT_FOUND
  // when the node has no such attribute, B_BUFFER_OVERFLOW when it does not
  // fit). WriteAttr replaces the whole value.
  ssize_t ReadAttr(const char* name, void* buffer, size_t size) const;
  ssize_t WriteAttr(const char* name, const void* buffer, size_t size);
  status_t RemoveAttr(const char* name);

  // The descriptor, for the rest of the kit; -1 when not initialised.
  int FileDescriptor() const { return fFd; }
  // The path the node was opened by.
  const std::string& NodePath() const { return fPath; }

protected:
  // Takes ownership of an open descriptor.
  void AdoptDescriptor(int fd, const std::string& path);
  void SetStatus(status_t status) { fStatus = status; }

private:
  int fFd;
  std::string fPath;
  status_t fStatus;
};
