#include "app/Playlist.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/interface/BStringItem.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/support/BList.h"

namespace {

// Collects one line at a time from a stream of bytes.
class LineSplitter {
public:
  explicit LineSplitter(std::vector<std::string>* lines) : fLines(lines) {}

  void Feed(const char* data, size_t size) {
    const char* end = data + size;
    while (data < end) {
      const char* stop = data;
      while (stop < end && *stop != '\n' && *stop != '\r')
        stop++;
      Take(data, static_cast<size_t>(stop - data));
      if (stop == end)
        return;
      EndLine();
      data = stop + 1;
    }
  }
  void Finish() { EndLine(); }

private:
  void Take(const char* data, size_t size) {
    if (fTooLong)
      return;
    if (fLine.size() + size > kMaxPlaylistLine) {
      fTooLong = true;
      fLine.clear();
      return;
    }
    fLine.append(data, size);
  }
  void EndLine() {
    if (!fTooLong && !fLine.empty() && std::memchr(fLine.data(), '\0', fLine.size()) == nullptr)
      fLines->push_back(fLine);
    fLine.clear();
    fTooLong = false;
  }

  std::vector<std::string>* fLines;
  std::string fLine;
  bool fTooLong = false;
};

std::string Reason(int error) { return std::strerror(error); }

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a new, empty file in folder under a name nobody uses, with the
// mode a plain creation would give (0666 less the umask).
int CreateBeside(const std::string& folder, std::string* name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::minstd_rand random(seed());
  for (int attempt = 0; attempt < 100; attempt++) {
    std::string tail;
    for (int i = 0; i < 8; i++)
      tail += kLetters[random() % (sizeof(kLetters) - 1)];
    *name = folder + "/.zivezerez-" + tail;
    int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool ReadPlaylist(const char* path, std::vector<std::string>* lines) {
  if (path == nullptr || lines == nullptr)
    return false;
  // Non-blocking so that a named pipe can never hold the window up.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  LineSplitter splitter(lines);
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    splitter.Feed(buffer, static_cast<size_t>(n));
  }
  splitter.Finish();
  close(fd);
  return true;
}

bool WritePlaylist(const char* path, const BList& paths, const char* type, std::string* reason) {
  std::string ignored;
  if (reason == nullptr)
    reason = &ignored;
  if (path == nullptr || path[0] == '\0') {
    *reason = Reason(EINVAL);
    return false;
  }

  // Replacing a link's target, not the link, as writing through it would.
  BEntry target(path, true);
  BPath destination;
  if (target.InitCheck() != B_OK || target.GetPath(&destination) != B_OK)
    destination.SetTo(path);
  BPath folder;
  if (destination.InitCheck() != B_OK || destination.GetParent(&folder) != B_OK) {
    *reason = Reason(ENOENT);
    return false;
  }

  // A file the user may not write stays as it is, as opening it would.
  if (access(destination.Path(), F_OK) == 0 && access(destination.Path(), W_OK) != 0) {
    *reason = Reason(errno);
    return false;
  }

  std::string text;
  for (int32 i = 0; i < paths.CountItems(); i++) {
    auto* item = static_cast<BStringItem*>(paths.ItemAt(i));
    const char* entry = item != nullptr && item->Text() != nullptr ? item->Text() : "";
    // A line break in a name would read back as two entries.
    if (std::strpbrk(entry, "\r\n") != nullptr) {
      const char* slash = std::strrchr(entry, '/');
      *reason = std::string("the name of \"") + (slash != nullptr ? slash + 1 : entry) +
                "\" holds a line break, which a playlist cannot keep";
      return false;
    }
    text += entry;
    text += '\n';
  }

  std::string temp;
  int fd = CreateBeside(folder.Path(), &temp);
  if (fd < 0) {
    *reason = Reason(errno);
    return false;
  }
  auto fail = [&](const std::string& why) {
    if (fd >= 0)
      close(fd);
    unlink(temp.c_str());
    *reason = why;
    return false;
  };

  struct stat old;
  if (stat(destination.Path(), &old) == 0 && S_ISREG(old.st_mode))
    fchmod(fd, old.st_mode & 07777);
  if (!WriteAll(fd, text) || fsync(fd) != 0)
    return fail(Reason(errno));
  int closing = close(fd);
  fd = -1;
  if (closing != 0)
    return fail(Reason(errno));

  // Without its type the file would never be read as a playlist again.
  BNode node(temp.c_str());
  BNodeInfo info(&node);
  status_t typed = info.InitCheck() == B_OK ? info.SetType(type) : info.InitCheck();
  if (typed != B_OK)
    return fail(typed == B_NOT_SUPPORTED ? "the disk cannot store file types" : "its file type could not be stored");

  if (rename(temp.c_str(), destination.Path()) != 0)
    return fail(Reason(errno));
  // The new name is durable once the folder is written out.
  int dir = open(folder.Path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}
