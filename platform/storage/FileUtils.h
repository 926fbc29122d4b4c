#pragma once

// Whole-file reads and atomic replacement, for the small files the kit owns
// (type database entries, icons) and the toolkit's settings, and the
// running of a helper program.

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

// Reads a regular file of at most maxSize bytes (B_BAD_DATA when larger).
status_t read_whole_file(const std::string& path, std::vector<uint8>* data, size_t maxSize);
// Replaces path with data: written to a new file in the same folder, synced,
// then renamed over the old one, so the old content stays whole until the
// new one is complete. Missing folders are created (mode 0755 less umask).
// *changed (may be NULL) tells whether anything was written: a file that
// already holds data is left alone.
status_t replace_file(const std::string& path, const void* data, size_t size, bool* changed);
// A unique name for a temporary file beside path; the file is created
// (mode 0666 less umask, O_EXCL) and its open descriptor returned, or -1.
int create_temporary_beside(const std::string& path, std::string* tempPath);
// Starts program with args and waits for it; its output goes nowhere.
// B_ENTRY_NOT_FOUND when the program is not installed.
status_t run_program(const char* program, const std::vector<std::string>& args);
// Starts program with args (found on PATH, no shell) and collects what it
// writes to its standard output, at most maxSize bytes. A program that has
// not finished within timeout is killed and B_TIMED_OUT returned; one that
// writes more than maxSize gives B_BAD_DATA; a failing exit status B_ERROR.
status_t read_program_output(const char* program, const std::vector<std::string>& args, std::string* output,
                             size_t maxSize, bigtime_t timeout);
