#pragma once

// Test pictures made by other programs (ImageMagick's convert,
// opj_compress, ...), as users get them: a bitmap is written as PNG by our
// own writer into a private folder, the tool turns it into the format, and
// the file's bytes come back.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/interface/BBitmap.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/support/PictureFiles.h"

extern char** environ;

namespace translation_test {

// Runs a program of the system's (in /usr/bin, where Debian puts it, else
// found on PATH, which some tests change) with the arguments, no shell,
// its output thrown away; true when it exits with status 0.
inline bool RunTool(const char* file, std::vector<std::string> args) {
  std::string path = std::string("/usr/bin/") + file;
  if (access(path.c_str(), X_OK) == 0)
    file = path.c_str();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(file));
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawnp(&pid, file, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::vector<uint8> ReadBytes(const std::string& path) {
  std::vector<uint8> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    return data;
  for (int c; (c = std::fgetc(f)) != EOF;)
    data.push_back(uint8(c));
  std::fclose(f);
  return data;
}

// A folder of this process's own, removed with it.
class ToolFolder {
public:
  ToolFolder() {
    char pattern[] = "/tmp/ziv-tool-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
      fPath = pattern;
  }
  ~ToolFolder() {
    std::error_code ignored;
    if (!fPath.empty())
      std::filesystem::remove_all(fPath, ignored);
  }
  std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

  // bitmap as a PNG file "in.png", then tool with args, where "IN" and
  // "OUT" stand for that file and for out (a leaf); out's bytes, empty
  // when the tool failed.
  std::vector<uint8> Make(BBitmap* bitmap, const char* tool, std::vector<std::string> args, const std::string& out) {
    std::string in = *this / "in.png", to = *this / out;
    std::filesystem::remove(to);
    if (!picturetest::WriteBitmapFile(bitmap, B_PNG_FORMAT, in))
      return {};
    for (std::string& a : args)
      a = a == "IN" ? in : a == "OUT" ? to : a;
    if (!RunTool(tool, args))
      return {};
    return ReadBytes(to);
  }

private:
  std::string fPath;
};

}  // namespace translation_test
