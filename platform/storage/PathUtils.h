#pragma once

// Path string routines shared by BPath and BEntry. They work on bytes: a
// path may hold any byte but NUL, and is never interpreted as text.

#include <string>

#include "platform/support/SupportDefs.h"

// Makes path absolute against the working directory and drops duplicate
// and trailing slashes. B_BAD_VALUE for an empty path.
status_t absolute_path(const char* path, std::string* out);
// Resolves "." and ".." lexically in an absolute path ("/.." is "/").
std::string lexical_normalize(const std::string& absolute);
// Resolves the folder part of an absolute path through the file system
// (realpath), keeping the leaf as written; a leaf of "." or ".." is resolved
// too. Fails with the system's status when the folder does not exist.
status_t resolve_folder(const std::string& absolute, std::string* out);
// Splits an absolute, slash-clean path into folder and leaf. "/" has the
// folder "/" and an empty leaf.
void split_path(const std::string& absolute, std::string* folder, std::string* leaf);
// Joins folder and leaf with one slash.
std::string join_path(const std::string& folder, const std::string& leaf);
