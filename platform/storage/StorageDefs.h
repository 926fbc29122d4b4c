#pragma once

// Limits, open modes and node kinds of the storage kit.
//
// Open modes combine one access mode with creation flags. The values are
// chosen so that B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE is 0x601, the
// mode callers use to rewrite a file whole.

#include "platform/support/SupportDefs.h"

inline constexpr int32 B_FILE_NAME_LENGTH = 256;   // a leaf name, with its NUL
inline constexpr int32 B_PATH_NAME_LENGTH = 1024;  // a whole path, with its NUL
inline constexpr int32 B_MIME_TYPE_LENGTH = 256;   // a MIME type, with its NUL
inline constexpr int32 B_ATTR_NAME_LENGTH = 256;

enum : uint32 {
  B_READ_ONLY = 0x0000,
  B_WRITE_ONLY = 0x0001,
  B_READ_WRITE = 0x0002,
  B_ACCESS_MODE_MASK = 0x0003,

  B_FAIL_IF_EXISTS = 0x0100,  // with B_CREATE_FILE: fail when the entry exists
  B_CREATE_FILE = 0x0200,     // create the file when it does not exist
  B_ERASE_FILE = 0x0400,      // truncate it to zero length
  B_OPEN_AT_END = 0x0800,     // every write appends
};

// Node kinds, for callers that filter directory entries.
enum node_flavor : uint32 {
  B_FILE_NODE = 0x01,
  B_SYMLINK_NODE = 0x02,
  B_DIRECTORY_NODE = 0x04,
  B_ANY_NODE = 0x07,
};
