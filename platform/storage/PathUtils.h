#pragma once

// Path string routines of the storage kit, behind BPath, BEntry, the file
// routines, the refs of dropped and launched files and the toolkit's
// settings store. They work on bytes: a path may hold any byte but NUL, and
// is never interpreted as text.

#include <string>

#include "platform/support/SupportDefs.h"

// Makes path absolute against the working directory and drops duplicate
// and trailing slashes. B_BAD_VALUE for an empty path; the system's status
// when the working directory cannot be had.
status_t absolute_path(const char* path, std::string* out);
// Resolves "." and ".." lexically in an absolute path ("/.." is "/").
std::string lexical_normalize(const std::string& absolute);
// Resolves the folder part of an absolute, slash-clean path through the
// file system (realpath), keeping the leaf as written; a leaf of "." or
// "..", and "/", are resolved whole. Fails with the system's status when
// the folder does not exist, B_NOT_A_DIRECTORY when it is no folder.
status_t resolve_folder(const std::string& absolute, std::string* out);
// Splits a path into folder and leaf by its text alone, the one rule
// wherever a path is split: the leaf is the last name, the folder what
// comes before it without the slashes that end it. Runs of slashes count
// as one and slashes at the end are ignored, so "/a//b/" is "/a" and "b",
// "//x" is "/" and "x". "/" (and "//") is the folder "/" with an empty
// leaf. A path without a folder lies in ".": "a" and "a/" are "." and "a",
// "" is "." and an empty leaf. "." and ".." are leaves like any other;
// nothing is resolved.
void split_path(const std::string& path, std::string* folder, std::string* leaf);
// Joins folder and leaf with a slash, unless folder ends in one; an empty
// leaf gives folder, an empty folder leaf.
std::string join_path(const std::string& folder, const std::string& leaf);
