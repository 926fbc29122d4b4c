#pragma once

// An absolute path string. SetTo makes a relative path absolute against the
// working directory and drops duplicate and trailing slashes. With normalize,
// "." and ".." are resolved too, and links in the folders leading to the leaf
// (not the leaf itself) are followed when those folders exist. The path is
// handed to the system byte for byte: spaces, quotes, newlines and non-UTF-8
// bytes are kept as they are.
//
// A path that failed to initialise answers NULL from Path() and Leaf().

#include <string>

#include "platform/support/SupportDefs.h"

struct entry_ref;
class BEntry;

class BPath {
public:
  BPath();
  BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
  explicit BPath(const entry_ref* ref);
  explicit BPath(const BEntry* entry);
  BPath(const BPath& other) = default;
  BPath& operator=(const BPath& other) = default;
  ~BPath() = default;

  // leaf, when given, must be a relative path; it is appended to path.
  status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  void Unset();
  status_t InitCheck() const { return fStatus; }

  // Appends a relative path; an absolute one is refused with B_BAD_VALUE.
  status_t Append(const char* path, bool normalize = false);
  // The folder holding this path; B_ENTRY_NOT_FOUND for "/".
  status_t GetParent(BPath* parent) const;

  const char* Path() const;
  const char* Leaf() const;

  bool operator==(const BPath& other) const;
  bool operator==(const char* path) const;
  bool operator!=(const BPath& other) const { return !(*this == other); }

private:
  std::string fPath;
  status_t fStatus;
};
