#pragma once

// Well-known folders, mapped onto the freedesktop base directories.

#include "platform/support/SupportDefs.h"

class BPath;

enum directory_which : int32 {
  B_USER_DIRECTORY = 1000,             // $HOME
  B_COMMON_SETTINGS_DIRECTORY = 2010,  // $XDG_CONFIG_HOME, default ~/.config
  B_USER_SETTINGS_DIRECTORY = 2011,    // the same folder
  B_USER_DATA_DIRECTORY = 2020,        // $XDG_DATA_HOME, default ~/.local/share
  B_SYSTEM_TEMP_DIRECTORY = 2030,      // $TMPDIR, default /tmp
};

// Fills path with the folder; with create, the folder and any missing
// parents are made (mode 0700). A relative XDG variable is ignored, as the
// base directory convention asks. B_BAD_VALUE for an unknown constant,
// B_ENTRY_NOT_FOUND when no home folder can be found.
status_t find_directory(directory_which which, BPath* path, bool create = false);
