#pragma once

// The places a file panel offers beside its list: the home folder, the
// pictures folder, the desktop and the root of the file system. The
// pictures and desktop folders are the user's own choice from the
// freedesktop user-dirs (xdg-user-dir, run without a shell); without one
// they are ~/Pictures and ~/Desktop. A place that does not exist is left
// out; home and the root are always there.

#include <string>
#include <vector>

struct PanelPlace {
  std::string label;
  std::string path;  // absolute
};

namespace panel_places {

std::vector<PanelPlace> Places();

// The user's folder for an xdg-user-dir name ("PICTURES", "DESKTOP"), or
// fallback (a name inside home) when none is set; "" when that is not an
// existing folder either.
std::string UserFolder(const char* xdgName, const char* fallback);

}  // namespace panel_places
