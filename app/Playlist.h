#pragma once

// Playlist files: plain text, one absolute picture path a line, each line
// ended by a line feed; bytes are kept as they are. The file's type
// (gListMimeType) is what marks it as a playlist.
//
// Reading ends a line at a carriage return or a line feed, so files edited
// on other systems (CR LF) read the same; empty lines add nothing. A line
// may be as long as the system's longest path; a longer one cannot be a
// path and is skipped whole, never split into several entries. A last line
// without a line end still counts (a file edited by hand often lacks it).
// A line holding a NUL byte cannot name a file and is skipped; every other
// byte, 0xFF included, is part of the path.
//
// Writing never leaves a half-written playlist: the text goes to a new file
// beside the old one, which replaces it in one step (rename) only when all
// was written and typed. A link is followed, so the file it points to is
// the one replaced.

#include <string>
#include <vector>

class BList;

// The longest line taken as a path, in bytes (PATH_MAX less its NUL).
inline constexpr size_t kMaxPlaylistLine = 4095;

// Appends the file's lines to lines. False when it cannot be opened or is
// not a regular file; a read error part way keeps the lines read so far.
bool ReadPlaylist(const char* path, std::vector<std::string>* lines);

// Writes the texts of paths (BStringItem*), in order, to path and gives
// the file the MIME type type. A path holding a line break cannot be
// written (it would read back as two). On failure the old file (if any) is
// kept, nothing new is left behind, and reason says why.
bool WritePlaylist(const char* path, const BList& paths, const char* type, std::string* reason);
