#pragma once

// What a file panel lists of a folder, and in which order; private to the
// panel (BFilePanel) and its window.
//
// Names are bytes: an entry keeps its real name for the refs it is sent
// in, and a label for the screen that is always valid UTF-8 (bytes that
// are not UTF-8 become U+FFFD, a line break a return arrow and other
// control characters U+FFFD too), so no name can break the list's text.

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class BRefFilter;

struct PanelEntry {
  std::string name;     // the real leaf name, byte for byte
  std::string label;    // what the list shows
  bool folder = false;  // a folder or a link to one: the user can go in
  bool link = false;    // a symbolic link (to whatever)
};

namespace panel_entries {

// Reads the entries of folder: hidden ones (a leading '.') are left out,
// entries that are not folders are kept only when filter (may be NULL)
// accepts them, and the rest is sorted (SortEntries). The folder's own
// failure (missing, unreadable) is returned with no entries.
status_t ReadFolder(const std::string& folder, BRefFilter* filter, std::vector<PanelEntry>* entries);

// The folder a panel shows for path: the path itself when it is a folder,
// else its nearest existing folder above; relative paths count from the
// working directory. Links are resolved. "/" when nothing better exists.
std::string NearestFolder(const std::string& path);

// Folders first, then by CompareNames.
void SortEntries(std::vector<PanelEntry>* entries);

// The order a person expects: letters without regard to case, runs of
// digits by their value ("img2" before "img10"); names that compare equal
// that way are ordered by their bytes, so the order is total. Negative,
// zero or positive, as strcmp.
int CompareNames(const std::string& a, const std::string& b);

// The screen form of a name (see above).
std::string Label(const std::string& name);

}  // namespace panel_entries
