/*
 * Keeps a place in the file system as one absolute path with a status. The other SetTo overloads
 * check their arguments, build a path and pass it to the one taking a path, which resolves it.
 * fPath is non-empty only while fStatus is B_OK. Nothing about the file itself is cached: each
 * query asks the file system again, so answers can change between calls. Remove and Rename act on
 * the disk, and only Rename changes the path.
 */
#include "platform/storage/BEntry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"
#include "platform/storage/StorageDefs.h"

BEntry::BEntry() : fStatus(B_NO_INIT) {}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT)
{
  SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT)
{
  SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) : fStatus(B_NO_INIT)
{
  SetTo(dir, path, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
  Unset();
  std::string absolute;
  status_t status = absolute_path(path, &absolute);
  if (status != B_OK)
    return fStatus = status;

  std::string resolved;
  if (traverse) {
    // Follow the whole chain of links. A dangling link cannot be followed;
    // the link itself stays the entry.
    char* real = realpath(absolute.c_str(), nullptr);
    // realpath also fails for a file that does not exist yet, so such a path goes on below and
    // becomes an abstract entry even with traverse.
    if (real != nullptr) {
      resolved = real;
      free(real);
      fPath = std::move(resolved);
      return fStatus = B_OK;
    }
  }
  status = resolve_folder(absolute, &resolved);
  if (status != B_OK)
    return fStatus = status;
  // An entry need not exist, but one inside a folder we may not search
  // cannot even be looked at.
  struct stat st;
  // Only a denied search is an error; a missing leaf passes, which is what allows abstract
  // entries.
  if (lstat(resolved.c_str(), &st) != 0 && errno == EACCES)
    return fStatus = B_PERMISSION_DENIED;
  fPath = std::move(resolved);
  return fStatus = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
  Unset();
  // A slash in the name would let the ref reach outside its folder's direct entries. The name "."
  // passes, as GetRef uses it for the root.
  if (ref == nullptr || ref->directory.empty() || ref->directory[0] != '/' || ref->name.empty()
      || ref->name.find('/') != std::string::npos)
    return fStatus = B_BAD_VALUE;
  return SetTo(join_path(ref->directory, ref->name).c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
  Unset();
  if (path == nullptr || path[0] == '\0')
    return fStatus = B_BAD_VALUE;
  // An absolute path does not need dir, so dir is checked only afterwards and may be null here.
  if (path[0] == '/')
    return SetTo(path, traverse);
  if (dir == nullptr || dir->InitCheck() != B_OK)
    return fStatus = B_BAD_VALUE;
  return SetTo(join_path(dir->NodePath(), path).c_str(), traverse);
}

void BEntry::Unset()
{
  fPath.clear();
  fStatus = B_NO_INIT;
}

status_t BEntry::GetStat(struct stat* st) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (st == nullptr)
    return B_BAD_VALUE;
  if (lstat(fPath.c_str(), st) != 0)
    return status_from_errno(errno);
  return B_OK;
}

bool BEntry::Exists() const
{
  // Every failure of GetStat reads as false, be it an unset entry, a missing file or a folder that
  // may not be searched. A dangling link does exist, because lstat looks at the link.
  struct stat st;
  return GetStat(&st) == B_OK;
}

bool BEntry::IsFile() const
{
  struct stat st;
  return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const
{
  struct stat st;
  return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const
{
  struct stat st;
  return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetPath(BPath* path) const
{
  if (path == nullptr)
    return B_BAD_VALUE;
  if (fStatus != B_OK) {
    // Emptied so the caller cannot go on with a path left from earlier use.
    path->Unset();
    return fStatus;
  }
  return path->SetTo(this);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
  if (ref == nullptr)
    return B_BAD_VALUE;
  if (fStatus != B_OK)
    return fStatus;
  if (fPath == "/") {
    // The root has no folder; it is named as "." inside itself.
    ref->directory = "/";
    ref->name = ".";
    return B_OK;
  }
  split_path(fPath, &ref->directory, &ref->name);
  return B_OK;
}

status_t BEntry::GetName(char* name) const
{
  if (name == nullptr)
    return B_BAD_VALUE;
  if (fStatus != B_OK)
    return fStatus;
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  if (fPath == "/")
    leaf = "/";
  // The name may have at most B_FILE_NAME_LENGTH - 1 bytes, since the copy below takes the NUL
  // along.
  if (leaf.size() >= static_cast<size_t>(B_FILE_NAME_LENGTH))
    return B_NAME_TOO_LONG;
  memcpy(name, leaf.c_str(), leaf.size() + 1);
  return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const
{
  if (parent == nullptr)
    return B_BAD_VALUE;
  if (fStatus != B_OK)
    return fStatus;
  if (fPath == "/")
    return B_ENTRY_NOT_FOUND;
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  // Set directly without SetTo: the folder of a resolved path is itself resolved. As folder is a
  // local copy, parent may be this same entry, and climbing that way ends with B_ENTRY_NOT_FOUND
  // at the root.
  parent->fPath = folder;
  parent->fStatus = B_OK;
  return B_OK;
}

status_t BEntry::Remove()
{
  if (fStatus != B_OK)
    return fStatus;
  // A link to a folder does not count as a folder here, so it goes to unlink and its target is
  // left alone. rmdir refuses a folder that still has entries.
  if (IsDirectory()) {
    if (rmdir(fPath.c_str()) != 0)
      return status_from_errno(errno);
  } else if (unlink(fPath.c_str()) != 0) {
    return status_from_errno(errno);
  }
  return B_OK;
}

status_t BEntry::Rename(const char* newName, bool clobber)
{
  if (fStatus != B_OK)
    return fStatus;
  if (newName == nullptr || newName[0] == '\0')
    return B_BAD_VALUE;
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  std::string target = newName[0] == '/' ? std::string(newName) : join_path(folder, newName);
  // Going through an entry resolves the new path the same way as fPath, so the comparison below
  // also matches other spellings of one place. It also requires the target's folder to exist.
  BEntry destination(target.c_str());
  if (destination.InitCheck() != B_OK)
    return destination.InitCheck();
  // Without this, renaming an entry to its own name would fail as already existing when clobber is
  // false.
  if (destination.fPath == fPath)
    return B_OK;
  if (!clobber) {
    // Linking the new name fails when it exists, so no other process can
    // slip a file in between a check and the rename.
    if (renameat2(AT_FDCWD, fPath.c_str(), AT_FDCWD, destination.fPath.c_str(), RENAME_NOREPLACE) != 0) {
      // These two codes can mean that the file system or the kernel does not support the flag, so
      // a plain rename is tried. EINVAL also comes from moving a folder into itself, which that
      // rename reports again. Other errors, an existing target among them, are final.
      if (errno != EINVAL && errno != ENOSYS)
        return status_from_errno(errno);
      if (destination.Exists())
        return B_FILE_EXISTS;
      if (rename(fPath.c_str(), destination.fPath.c_str()) != 0)
        return status_from_errno(errno);
    }
  } else if (rename(fPath.c_str(), destination.fPath.c_str()) != 0) {
    return status_from_errno(errno);
  }
  // Updated only after success, so a failed rename leaves the entry on its old path.
  fPath = destination.fPath;
  return B_OK;
}

bool BEntry::operator==(const BEntry& other) const
{
  // Two unset entries are equal even if their error codes differ; a set and an unset one are not.
  // Set entries compare by path, so two hard links to one file are different.
  if (fStatus != B_OK || other.fStatus != B_OK)
    return fStatus != B_OK && other.fStatus != B_OK;
  return fPath == other.fPath;
}
