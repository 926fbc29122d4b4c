#include "toolkit/TPreferences.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BFile.h"
#include "platform/storage/FileUtils.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"
#include "platform/support/BAutolock.h"

TPreferences* gPrefs = nullptr;

TPreferences::TPreferences(const char* filename) : BMessage(kPrefsCode), fStatus(B_OK)
{
  status_t status = find_directory(B_COMMON_SETTINGS_DIRECTORY, &fPath, false);
  if (status != B_OK) {
    fStatus = status;
    return;
  }
  status = fPath.Append(filename);
  if (status != B_OK) {
    fPath.Unset();
    fStatus = status;
    return;
  }
  BFile file;
  status = file.SetTo(fPath.Path(), B_READ_ONLY);
  if (status != B_OK) {
    fStatus = status;
    return;
  }
  fStatus = Unflatten(&file);
  // A file that is no flattened message leaves the message as it was:
  // empty, and still the settings store.
  what = kPrefsCode;
}

TPreferences::~TPreferences()
{
  WriteFile();
}

status_t TPreferences::WriteFile() const
{
  if (fPath.InitCheck() != B_OK)
    return fPath.InitCheck();

  // A settings file that is a link (kept in a dotfiles folder, say) stays
  // one: the link's target is what gets replaced.
  std::string target = fPath.Path();
  if (char* real = realpath(target.c_str(), nullptr)) {
    target = real;
    free(real);
  }
  std::string folder, leaf;
  split_path(target, &folder, &leaf);
  status_t status = create_directory(folder.c_str(), 0700);
  if (status != B_OK)
    return status;

  std::string temp;
  int fd = create_temporary_beside(target, &temp);
  if (fd < 0)
    return status_from_errno(errno);
  // The new file keeps the old one's permissions.
  struct stat old;
  if (stat(target.c_str(), &old) == 0)
    fchmod(fd, old.st_mode & 07777);
  close(fd);

  BFile file;
  status = file.SetTo(temp.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
  if (status == B_OK)
    status = Flatten(&file);
  if (status == B_OK)
    status = file.Sync();
  file.Unset();
  if (status == B_OK && rename(temp.c_str(), target.c_str()) != 0)
    status = status_from_errno(errno);
  if (status != B_OK) {
    unlink(temp.c_str());
    return status;
  }
  // The rename itself reaches the disk once the folder is synced.
  BDirectory dir(folder.c_str());
  if (dir.InitCheck() == B_OK)
    fsync(dir.FileDescriptor());
  return B_OK;
}

status_t TPreferences::InitCheck()
{
  BAutolock hold(fLock);
  return fStatus;
}

// Every setter: replace the value at index 0 when the key exists with this
// type, else add it; adding to a key of another type fails with B_BAD_TYPE
// and leaves the stored value alone.
#define ZIV_PREFS_SETTER(Kind, Type)                       \
  status_t TPreferences::Set##Kind(const char* name, Type value) \
  {                                                        \
    BAutolock hold(fLock);                                 \
    if (Has##Kind(name, 0))                                \
      return Replace##Kind(name, 0, value);                \
    return Add##Kind(name, value);                         \
  }

#define ZIV_PREFS_GETTER(Kind, Type)                        \
  status_t TPreferences::Get##Kind(const char* name, Type* value) \
  {                                                         \
    BAutolock hold(fLock);                                  \
    return Find##Kind(name, value);                         \
  }

ZIV_PREFS_SETTER(Bool, bool)
ZIV_PREFS_SETTER(Int8, int8)
ZIV_PREFS_SETTER(Int16, int16)
ZIV_PREFS_SETTER(Int32, int32)
ZIV_PREFS_SETTER(Int64, int64)
ZIV_PREFS_SETTER(Float, float)
ZIV_PREFS_SETTER(Double, double)
ZIV_PREFS_SETTER(String, const char*)
ZIV_PREFS_SETTER(Point, BPoint)
ZIV_PREFS_SETTER(Rect, BRect)

ZIV_PREFS_GETTER(Bool, bool)
ZIV_PREFS_GETTER(Int8, int8)
ZIV_PREFS_GETTER(Int16, int16)
ZIV_PREFS_GETTER(Int32, int32)
ZIV_PREFS_GETTER(Int64, int64)
ZIV_PREFS_GETTER(Float, float)
ZIV_PREFS_GETTER(Double, double)
ZIV_PREFS_GETTER(String, const char*)
ZIV_PREFS_GETTER(Point, BPoint)
ZIV_PREFS_GETTER(Rect, BRect)

#undef ZIV_PREFS_SETTER
#undef ZIV_PREFS_GETTER
