#pragma once

// Decides which entries a file panel lists. The panel asks Filter about
// each entry of the folder it shows that is not a folder: folders are
// always listed, so the user can still move through the tree whatever the
// filter says. Filter runs on the panel's window thread, while the panel
// window is locked; the filter must outlive the panel that uses it.

#include <sys/stat.h>

#include "platform/storage/entry_ref.h"

class BNode;

class BRefFilter {
public:
  virtual ~BRefFilter() = default;

  // ref names the entry, node is it opened (links followed; check
  // InitCheck, a dangling link has no node), st its lstat, and mimeType
  // the type the node reports (its stored type, else the sniffed one; ""
  // when none). True lists the entry.
  virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) = 0;
};
