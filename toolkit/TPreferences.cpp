#include "toolkit/TPreferences.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/storage/BDirectory.h"
#include "platform/storage/BFile.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"
#include "platform/support/BAutolock.h"

TPreferences* gPrefs = nullptr;

namespace {

// Hands on at most a fixed number of bytes, then reports the end, so that a
// header claiming a huge body cannot make the reader go on.
class BoundedReader : public BDataIO {
public:
  BoundedReader(BDataIO* source, size_t limit) : fSource(source), fLeft(limit) {}
  ssize_t Read(void* buffer, size_t size) override
  {
    if (size > fLeft)
      size = fLeft;
    if (size == 0)
      return 0;
    ssize_t n = fSource->Read(buffer, size);
    if (n > 0)
      fLeft -= size_t(n);
    return n;
  }
  ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

private:
  BDataIO* fSource;
  size_t fLeft;
};

// The regular file a settings link leads to, when it may be written through:
// every link on the way and the file itself belong to the running user.
// "" when the settings path is no link, or the link must be replaced.
std::string OwnLinkTarget(const std::string& settings)
{
  struct stat st;
  if (lstat(settings.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return "";
  std::string path = settings;
  for (int hop = 0; hop < 32; hop++) {
    if (lstat(path.c_str(), &st) != 0)
      return "";  // dangling: following it would create a file wherever it points
    if (!S_ISLNK(st.st_mode))
      return S_ISREG(st.st_mode) && st.st_uid == geteuid() ? path : "";
    if (st.st_uid != geteuid())
      return "";
    std::vector<char> text(4096);
    ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n <= 0 || size_t(n) >= text.size())
      return "";
    std::string next(text.data(), size_t(n));
    if (next[0] != '/') {
      std::string folder, leaf;
      split_path(path, &folder, &leaf);
      next = join_path(folder, next);
    }
    path = next;
  }
  return "";
}

bool IsOwnRegularFile(int dirFd, const std::string& leaf)
{
  struct stat st;
  return fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == geteuid();
}

// Temporary files are named "<leaf>.tmp-<pid>-<counter>"; the writer holds
// an exclusive lock on its file until it has been renamed or removed.
constexpr const char* kTempInfix = ".tmp-";

int CreateTemporary(int dirFd, const std::string& leaf, std::string* name)
{
  static std::atomic<uint32> counter{0};
  for (int attempt = 0; attempt < 64; attempt++) {
    *name = leaf + kTempInfix + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = openat(dirFd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      flock(fd, LOCK_EX);
      // Exactly 0600 whatever the umask: the settings name folders and
      // files of the user, nobody else's business.
      fchmod(fd, 0600);
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

// The writing process of a temporary file's name, or 0 when the name is
// not one of ours.
pid_t TemporaryWriter(const std::string& name, const std::string& leaf)
{
  std::string prefix = leaf + kTempInfix;
  if (name.compare(0, prefix.size(), prefix) != 0)
    return 0;
  const char* p = name.c_str() + prefix.size();
  char* end = nullptr;
  errno = 0;
  long pid = std::strtol(p, &end, 10);
  if (end == p || *end != '-' || errno != 0 || pid <= 0 || pid > 0x7fffffff || !isdigit(uint8(p[0])))
    return 0;
  const char* counter = end + 1;
  if (*counter == '\0')
    return 0;
  for (const char* c = counter; *c; c++)
    if (!isdigit(uint8(*c)))
      return 0;
  return pid_t(pid);
}

// Removes the temporary files that writers killed during a write left
// beside leaf. A file whose writer still lives, or that is still locked
// (its writer may live in another pid namespace), is left alone.
void RemoveLeftovers(int dirFd, const std::string& leaf)
{
  int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0)
    return;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    close(listFd);
    return;
  }
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    pid_t writer = TemporaryWriter(name, leaf);
    if (writer == 0)
      continue;
    if (writer != getpid() && (kill(writer, 0) == 0 || errno == EPERM))
      continue;
    stale.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : stale) {
    int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
      continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirFd, name.c_str(), 0);
    close(fd);
  }
}

status_t WriteAll(int fd, const char* data, size_t size)
{
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return status_from_errno(errno);
    data += n;
    size -= size_t(n);
  }
  return B_OK;
}

}  // namespace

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
  fStatus = ReadFile();
  // A file that is no flattened message leaves the message as it was:
  // empty, and still the settings store.
  what = kPrefsCode;
}

TPreferences::~TPreferences()
{
  WriteFile();
}

status_t TPreferences::ReadFile()
{
  BFile file;
  status_t status = file.SetTo(fPath.Path(), B_READ_ONLY);
  if (status != B_OK)
    return status;
  off_t size = 0;
  status = file.GetSize(&size);
  if (status != B_OK)
    return status;
  if (size > kMaxSettingsSize) {
    file.Unset();
    SetFileAside();
    return B_BAD_DATA;
  }
  // Bounded as well: the file may grow after its size was taken.
  BoundedReader reader(&file, size_t(kMaxSettingsSize));
  return Unflatten(&reader);
}

void TPreferences::SetFileAside()
{
  std::string path = fPath.Path();
  for (int n = 1; n <= 100; n++) {
    std::string aside = path + ".damaged";
    if (n > 1) {
      aside += '-';
      aside += std::to_string(n);
    }
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return;
    if (errno == EEXIST)
      continue;
    if (errno != EINVAL && errno != ENOSYS)
      break;
    // A file system without RENAME_NOREPLACE: look first.
    struct stat st;
    if (lstat(aside.c_str(), &st) == 0)
      continue;
    if (rename(path.c_str(), aside.c_str()) == 0)
      return;
    break;
  }
  // It could not be moved: then it must not be replaced either.
  fKeepFile = true;
}

status_t TPreferences::WriteFile() const
{
  if (fPath.InitCheck() != B_OK)
    return fPath.InitCheck();
  if (fKeepFile)
    return B_NOT_ALLOWED;

  std::string settings = fPath.Path();
  std::string folder, leaf;
  split_path(settings, &folder, &leaf);
  status_t status = create_directory(folder.c_str(), 0700);
  if (status != B_OK)
    return status;

  // A settings file that is a link (kept in a dotfiles folder, say) stays
  // one when it leads to the user's own file: that file is replaced. The
  // file is looked at again through the folder that is then written, so a
  // link swapped meanwhile is not followed.
  int dirFd = -1;
  std::string target = OwnLinkTarget(settings);
  if (!target.empty()) {
    std::string targetFolder, targetLeaf;
    split_path(target, &targetFolder, &targetLeaf);
    dirFd = open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0 && IsOwnRegularFile(dirFd, targetLeaf)) {
      leaf = targetLeaf;
    } else if (dirFd >= 0) {
      close(dirFd);
      dirFd = -1;
    }
  }
  if (dirFd < 0)
    dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0)
    return status_from_errno(errno);

  RemoveLeftovers(dirFd, leaf);

  std::vector<char> bytes;
  ssize_t size = FlattenedSize();
  if (size < 0)
    status = status_t(size);
  else {
    bytes.resize(size_t(size));
    status = Flatten(bytes.data(), size);
  }
  std::string temp;
  int fd = -1;
  if (status == B_OK) {
    fd = CreateTemporary(dirFd, leaf, &temp);
    if (fd < 0)
      status = status_from_errno(errno);
  }
  if (fd >= 0) {
    status = WriteAll(fd, bytes.data(), bytes.size());
    if (status == B_OK && fsync(fd) != 0)
      status = status_from_errno(errno);
    if (close(fd) != 0 && status == B_OK)
      status = status_from_errno(errno);
    if (status == B_OK && renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0)
      status = status_from_errno(errno);
    if (status != B_OK)
      unlinkat(dirFd, temp.c_str(), 0);
    else
      fsync(dirFd);  // the rename itself reaches the disk once the folder is synced
  }
  close(dirFd);
  return status;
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
