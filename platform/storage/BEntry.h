#pragma once

// A named place in the file system: a folder and a leaf name. The folder
// must exist; the leaf need not (an abstract entry answers Exists() false,
// as a file about to be created does). The folder's path is resolved when
// the entry is set, so GetPath always gives an absolute path free of ".",
// ".." and linked folders. Without traverse, a link at the leaf stays the
// entry itself; with traverse the entry becomes the link's final target.

#include <string>
#include <sys/stat.h>

#include "platform/storage/StorageDefs.h"
#include "platform/storage/entry_ref.h"
#include "platform/support/SupportDefs.h"

class BPath;
class BDirectory;

class BEntry {
public:
  BEntry();
  explicit BEntry(const char* path, bool traverse = false);
  explicit BEntry(const entry_ref* ref, bool traverse = false);
  BEntry(const BDirectory* dir, const char* path, bool traverse = false);
  BEntry(const BEntry& other) = default;
  BEntry& operator=(const BEntry& other) = default;
  ~BEntry() = default;

  status_t SetTo(const char* path, bool traverse = false);
  status_t SetTo(const entry_ref* ref, bool traverse = false);
  // path is taken relative to dir unless it is absolute.
  status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
  void Unset();
  status_t InitCheck() const { return fStatus; }

  bool Exists() const;
  bool IsFile() const;       // a regular file (a link is not followed)
  bool IsDirectory() const;  // a folder (a link is not followed)
  bool IsSymLink() const;
  status_t GetStat(struct stat* st) const;  // lstat of the entry

  status_t GetPath(BPath* path) const;
  status_t GetRef(entry_ref* ref) const;
  // name must hold B_FILE_NAME_LENGTH bytes.
  status_t GetName(char* name) const;
  status_t GetParent(BEntry* parent) const;

  // Removes the file, link or empty folder; the entry stays set (abstract).
  status_t Remove();
  // Renames within the same folder, or moves when newName is a path.
  // Refuses to replace an existing entry unless clobber is true.
  status_t Rename(const char* newName, bool clobber = false);

  bool operator==(const BEntry& other) const;
  bool operator!=(const BEntry& other) const { return !(*this == other); }

  // The full path; empty when not initialised. For the rest of the kit.
  const std::string& FullPath() const { return fPath; }

private:
  std::string fPath;
  status_t fStatus;
};
