#pragma once

// An open folder: creating files and folders in it, and walking its
// entries ("." and ".." are skipped). Paths given to its calls are relative
// to the folder unless they are absolute.

#include <dirent.h>

#include "platform/storage/BNode.h"

class BFile;
class BPath;

class BDirectory : public BNode {
public:
  BDirectory();
  explicit BDirectory(const char* path);
  explicit BDirectory(const entry_ref* ref);
  explicit BDirectory(const BEntry* entry);
  ~BDirectory() override;

  status_t SetTo(const char* path);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  void Unset() override;

  // The folder's own entry.
  status_t GetEntry(BEntry* entry) const;
  bool Contains(const char* path) const;

  // Creates (or, unless failIfExists, truncates) a file opened read-write.
  // file may be NULL when only the file is wanted.
  status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
  // Creates a folder (mode 0777 less the umask); B_FILE_EXISTS when present.
  status_t CreateDirectory(const char* path, BDirectory* dir);

  // Iteration in the order the file system gives. Each call returns the next
  // entry, or B_ENTRY_NOT_FOUND at the end.
  status_t GetNextEntry(BEntry* entry, bool traverse = false);
  status_t GetNextRef(entry_ref* ref);
  status_t Rewind();
  int32 CountEntries() const;

private:
  status_t OpenFolder(const std::string& path);
  status_t NextName(std::string* name);

  DIR* fDir;
};

// Creates a folder and every missing folder above it.
status_t create_directory(const char* path, mode_t mode);
