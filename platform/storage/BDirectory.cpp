/*
 * Opens a folder, walks its entries and creates files and folders in it. The SetTo overloads turn
 * their argument into a path and meet in OpenFolder, which hands the open descriptor to BNode.
 * That descriptor serves the calls relative to the folder, while iteration uses fDir, a separate
 * stream opened at the first request. GetNextEntry and GetNextRef both draw from NextName, so they
 * share one position and can be mixed. create_directory stands apart and works on paths alone.
 */
#include "platform/storage/BDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/PathUtils.h"
#include "platform/storage/PosixStatus.h"

BDirectory::BDirectory() : fDir(nullptr) {}

// fDir must be null before SetTo runs, since SetTo starts with Unset, which closes any stream fDir
// points to.
BDirectory::BDirectory(const char* path) : fDir(nullptr)
{
  SetTo(path);
}

BDirectory::BDirectory(const entry_ref* ref) : fDir(nullptr)
{
  SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) : fDir(nullptr)
{
  SetTo(entry);
}

BDirectory::~BDirectory()
{
  if (fDir != nullptr)
    closedir(fDir);
}

status_t BDirectory::OpenFolder(const std::string& path)
{
  // O_DIRECTORY makes the open itself fail on anything but a folder, so no separate check is
  // needed. O_CLOEXEC keeps the descriptor out of programs started later.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    status_t status = status_from_errno(errno);
    SetStatus(status);
    return status;
  }
  AdoptDescriptor(fd, path);
  return B_OK;
}

status_t BDirectory::SetTo(const char* path)
{
  Unset();
  std::string absolute;
  status_t status = absolute_path(path, &absolute);
  if (status != B_OK) {
    SetStatus(status);
    return status;
  }
  return OpenFolder(absolute);
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
  Unset();
  // Traverses, so a ref to a link opens the folder the link leads to and the node's path is that
  // of the target.
  BEntry entry(ref, true);
  if (entry.InitCheck() != B_OK) {
    SetStatus(entry.InitCheck());
    return entry.InitCheck();
  }
  return OpenFolder(entry.FullPath());
}

status_t BDirectory::SetTo(const BEntry* entry)
{
  Unset();
  if (entry == nullptr || entry->InitCheck() != B_OK) {
    status_t status = entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
    SetStatus(status);
    return status;
  }
  return OpenFolder(entry->FullPath());
}

void BDirectory::Unset()
{
  if (fDir != nullptr)
    closedir(fDir);
  // Cleared so that the next walk opens a stream on the new folder and the destructor does not
  // close the old one twice.
  fDir = nullptr;
  BNode::Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
  if (entry == nullptr)
    return B_BAD_VALUE;
  if (InitCheck() != B_OK)
    return InitCheck();
  return entry->SetTo(NodePath().c_str());
}

bool BDirectory::Contains(const char* path) const
{
  if (InitCheck() != B_OK || path == nullptr || path[0] == '\0')
    return false;
  struct stat st;
  // A link counts as contained even when its target is gone. An absolute path makes fstatat ignore
  // the descriptor, so it is looked up wherever it points. Any failure, such as a denied search,
  // reads as false.
  return fstatat(FileDescriptor(), path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  uint32 mode = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE;
  if (failIfExists)
    mode |= B_FAIL_IF_EXISTS;
  BFile local;
  BFile* target = file != nullptr ? file : &local;
  return target->SetTo(this, path, mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  if (path == nullptr || path[0] == '\0')
    return B_BAD_VALUE;
  // Makes one level only: a missing folder in the middle of path is an error here, unlike in
  // create_directory.
  if (mkdirat(FileDescriptor(), path, 0777) != 0)
    return status_from_errno(errno);
  if (dir == nullptr)
    return B_OK;
  // SetTo knows nothing of this folder, so a relative path is joined to the folder's own first. If
  // opening then fails, the error is returned although the new folder stays on disk.
  std::string full = path[0] == '/' ? std::string(path) : join_path(NodePath(), path);
  return dir->SetTo(full.c_str());
}

status_t BDirectory::NextName(std::string* name)
{
  if (InitCheck() != B_OK)
    return InitCheck();
  if (fDir == nullptr) {
    // The stream gets its own descriptor: closedir closes it.
    int fd = openat(FileDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return status_from_errno(errno);
    fDir = fdopendir(fd);
    if (fDir == nullptr) {
      // The status is taken before close, which may change errno. A failed fdopendir leaves the
      // descriptor with the caller, so it has to be closed here.
      status_t status = status_from_errno(errno);
      close(fd);
      return status;
    }
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on every pass because calls in between may set it.
    errno = 0;
    struct dirent* item = readdir(fDir);
    if (item == nullptr)
      return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
    std::string leaf = item->d_name;
    if (leaf == "." || leaf == "..")
      continue;
    *name = std::move(leaf);
    return B_OK;
  }
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
  if (entry == nullptr)
    return B_BAD_VALUE;
  std::string name;
  status_t status = NextName(&name);
  if (status != B_OK)
    return status;
  return entry->SetTo(join_path(NodePath(), name).c_str(), traverse);
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
  if (ref == nullptr)
    return B_BAD_VALUE;
  std::string name;
  status_t status = NextName(&name);
  if (status != B_OK)
    return status;
  // Set without traverse, so a link yields a ref to the link itself.
  BEntry entry(join_path(NodePath(), name).c_str());
  return entry.GetRef(ref);
}

status_t BDirectory::Rewind()
{
  if (InitCheck() != B_OK)
    return InitCheck();
  // With no stream open yet there is nothing to rewind; the first NextName starts at the beginning
  // anyway.
  if (fDir != nullptr)
    rewinddir(fDir);
  return B_OK;
}

int32 BDirectory::CountEntries() const
{
  if (InitCheck() != B_OK)
    return InitCheck();
  // Counts on a stream of its own, so a walk in progress keeps its place. The folder is opened
  // anew because a duplicated descriptor would share its read position with the original.
  int fd = openat(FileDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return status_from_errno(errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return B_ERROR;
  }
  int32 count = 0;
  while (struct dirent* item = readdir(dir)) {
    std::string leaf = item->d_name;
    if (leaf != "." && leaf != "..")
      ++count;
  }
  closedir(dir);
  return count;
}

status_t create_directory(const char* path, mode_t mode)
{
  std::string absolute;
  status_t status = absolute_path(path, &absolute);
  if (status != B_OK)
    return status;
  // Each level in turn; an existing folder is fine, an existing file is not.
  size_t pos = 1;
  // The search starts behind the leading slash. For "/a/b" the first pass finds the slash at 2 and
  // makes "/a"; the second finds none, makes "/a/b" and stops. Levels already made stay when a
  // later one fails.
  for (;;) {
    size_t slash = absolute.find('/', pos);
    std::string level = slash == std::string::npos ? absolute : absolute.substr(0, slash);
    if (mkdir(level.c_str(), mode) != 0 && errno != EEXIST)
      return status_from_errno(errno);
    if (slash == std::string::npos)
      break;
    pos = slash + 1;
  }
  // EEXIST is also what mkdir reports for a file. One in the middle makes the next level fail, but
  // one at the end is only noticed here. stat follows links, so a link to a folder passes.
  struct stat st;
  if (stat(absolute.c_str(), &st) != 0)
    return status_from_errno(errno);
  return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}
