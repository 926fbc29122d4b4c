/*
 * Turns a path, a ref or an entry into an absolute path string with a status. Text goes through
 * the three-argument SetTo, which joins, makes absolute and optionally normalizes; refs and Append
 * feed into it, while an entry's full path is taken over as it is. Each SetTo clears the old value
 * first, so a failure leaves the path empty and the error in fStatus.
 */
#include "platform/storage/BPath.h"

#include <cstring>

#include "platform/storage/BEntry.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/entry_ref.h"

BPath::BPath() : fStatus(B_NO_INIT) {}

BPath::BPath(const char* dir, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
  SetTo(dir, leaf, normalize);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT)
{
  SetTo(ref);
}

BPath::BPath(const BEntry* entry) : fStatus(B_NO_INIT)
{
  SetTo(entry);
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
  Unset();
  if (path == nullptr || path[0] == '\0')
    return fStatus = B_BAD_VALUE;
  if (leaf != nullptr && leaf[0] == '/')
    return fStatus = B_BAD_VALUE;

  std::string joined = path;
  if (leaf != nullptr && leaf[0] != '\0')
    joined += std::string("/") + leaf;
  std::string absolute;
  status_t status = absolute_path(joined.c_str(), &absolute);
  if (status != B_OK)
    return fStatus = status;

  if (normalize) {
    // Linked folders are followed when they exist, so ".." means the same
    // as it does to the system; otherwise the path is cleaned by its text.
    std::string resolved;
    // Any failure here falls back to the text, so normalize cannot by itself make SetTo fail.
    if (resolve_folder(absolute, &resolved) == B_OK)
      absolute = std::move(resolved);
    else
      absolute = lexical_normalize(absolute);
  }
  fPath = std::move(absolute);
  return fStatus = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
  Unset();
  if (ref == nullptr || ref->directory.empty() || ref->directory[0] != '/' || ref->name.empty()
      || ref->name.find('/') != std::string::npos)
    return fStatus = B_BAD_VALUE;
  return SetTo(ref->directory.c_str(), ref->name.c_str(), false);
}

status_t BPath::SetTo(const BEntry* entry)
{
  Unset();
  if (entry == nullptr)
    return fStatus = B_BAD_VALUE;
  if (entry->InitCheck() != B_OK)
    return fStatus = entry->InitCheck();
  fPath = entry->FullPath();
  return fStatus = B_OK;
}

void BPath::Unset()
{
  fPath.clear();
  fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
  if (fStatus != B_OK)
    return fStatus;
  if (path == nullptr || path[0] == '/')
    return B_BAD_VALUE;
  if (path[0] == '\0')
    return B_OK;
  // SetTo clears fPath before it reads its arguments, so it needs a copy. If it fails the old path
  // is gone, whereas the refusals above leave it untouched.
  std::string base = fPath;
  return SetTo(base.c_str(), path, normalize);
}

status_t BPath::GetParent(BPath* parent) const
{
  if (parent == nullptr)
    return B_BAD_VALUE;
  if (fStatus != B_OK) {
    parent->Unset();
    return fStatus;
  }
  if (fPath == "/") {
    parent->Unset();
    return parent->fStatus = B_ENTRY_NOT_FOUND;
  }
  // The split goes into locals first, so parent may be this very object.
  std::string folder, leaf;
  split_path(fPath, &folder, &leaf);
  parent->fPath = folder;
  return parent->fStatus = B_OK;
}

const char* BPath::Path() const
{
  return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
  if (fStatus != B_OK)
    return nullptr;
  // In "/a/b" the last slash is at 2 and the leaf starts at 3; for "/" the answer is an empty
  // string, not NULL.
  size_t slash = fPath.rfind('/');
  return fPath.c_str() + slash + 1;
}

bool BPath::operator==(const BPath& other) const
{
  // Two uninitialised paths are equal whatever their error codes.
  if (fStatus != B_OK || other.fStatus != B_OK)
    return fStatus != B_OK && other.fStatus != B_OK;
  return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
  // The argument is compared byte for byte without being cleaned: "/a/" does not equal a stored
  // "/a".
  if (fStatus != B_OK || path == nullptr)
    return fStatus != B_OK && path == nullptr;
  return fPath == path;
}
