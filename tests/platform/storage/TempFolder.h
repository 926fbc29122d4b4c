#pragma once

// A fresh folder per test, removed afterwards. It lies below the test's
// output folder in the build tree (ZIV_TEST_OUTPUT) when that is set, so it
// sits on the same file system as the build, where user extended attributes
// work; otherwise below $TMPDIR or /tmp.

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/storage/BDirectory.h"

class TempFolder {
public:
  TempFolder() : TempFolder(getenv("ZIV_TEST_OUTPUT")) {}

  // A folder under base (TMPDIR or /tmp when base is no absolute path).
  explicit TempFolder(const char* base)
  {
    if (base == nullptr || base[0] != '/')
      base = getenv("TMPDIR");
    if (base == nullptr || base[0] != '/')
      base = "/tmp";
    create_directory(base, 0755);
    std::string pattern = std::string(base) + "/storage-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr)
      fPath = pattern;
  }

  ~TempFolder()
  {
    if (!fPath.empty()) {
      // Folders made unreadable by a test are opened up again first.
      nftw(fPath.c_str(), [](const char* p, const struct stat*, int type, struct FTW*) {
        if (type == FTW_D || type == FTW_DNR)
          chmod(p, 0700);
        return 0;
      }, 16, FTW_PHYS);
      nftw(fPath.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
        return remove(p);
      }, 16, FTW_DEPTH | FTW_PHYS);
    }
  }

  bool Valid() const { return !fPath.empty(); }
  const std::string& Path() const { return fPath; }
  std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

  // Writes a file with the given bytes; true on success.
  bool Write(const std::string& leaf, const std::string& bytes) const
  {
    int fd = open((*this / leaf).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
  }

  // Whether this folder's file system keeps user extended attributes.
  bool HasUserAttributes() const
  {
    std::string probe = *this / ".xattr-probe";
    if (!Write(".xattr-probe", ""))
      return false;
    bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    unlink(probe.c_str());
    return ok;
  }

private:
  std::string fPath;
};
