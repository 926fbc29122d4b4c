#pragma once

// Names a file system entry by the absolute path of its folder and its leaf
// name. The entry need not exist. Messages carry refs (field type
// B_REF_TYPE); BEntry turns them into paths.

#include <string>

struct entry_ref {
  std::string directory;  // absolute folder path, without a trailing '/' (except "/")
  std::string name;       // leaf name, no '/'

  entry_ref() = default;
  entry_ref(std::string dir, std::string leaf) : directory(std::move(dir)), name(std::move(leaf)) {}

  bool operator==(const entry_ref& o) const = default;
};
