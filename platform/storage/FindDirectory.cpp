/*
 * Maps directory constants to paths taken from environment variables, with fallbacks when these
 * are unset or relative. The settings and data fallbacks build on the home folder, so an empty
 * string from there travels up until find_directory turns it into B_ENTRY_NOT_FOUND. Failures met
 * before the final SetTo unset path, so no earlier value lingers in it.
 */
#include "platform/storage/FindDirectory.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BPath.h"

static std::string home_folder()
{
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return home;
  std::vector<char> buffer(16384);
  struct passwd record;
  struct passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no record and then leaves found null, so both are
  // tested. The record's strings live in buffer, which is why the result is returned as a copy.
  if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
      && found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

// An XDG base directory: the variable when it holds an absolute path, else
// the fallback below the home folder.
static std::string base_folder(const char* variable, const char* fallback)
{
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/')
    return value;
  std::string home = home_folder();
  if (home.empty())
    return std::string();
  return home + "/" + fallback;
}

status_t find_directory(directory_which which, BPath* path, bool create)
{
  if (path == nullptr)
    return B_BAD_VALUE;
  std::string folder;
  switch (which) {
    case B_USER_DIRECTORY: folder = home_folder(); break;
    case B_COMMON_SETTINGS_DIRECTORY:
    case B_USER_SETTINGS_DIRECTORY: folder = base_folder("XDG_CONFIG_HOME", ".config"); break;
    case B_USER_DATA_DIRECTORY: folder = base_folder("XDG_DATA_HOME", ".local/share"); break;
    case B_SYSTEM_TEMP_DIRECTORY: {
      const char* tmp = getenv("TMPDIR");
      folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
      break;
    }
    default: path->Unset(); return B_BAD_VALUE;
  }
  if (folder.empty()) {
    path->Unset();
    return B_ENTRY_NOT_FOUND;
  }
  if (create) {
    status_t status = create_directory(folder.c_str(), 0700);
    if (status != B_OK) {
      path->Unset();
      return status;
    }
  }
  return path->SetTo(folder.c_str());
}
