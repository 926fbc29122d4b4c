#include "platform/app/LaunchServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/app/AppDefs.h"

namespace {

constexpr char kWireMagic[4] = {'Z', 'v', 'S', 'L'};
constexpr uint32 kMaxWireLength = 1 << 20;
constexpr bigtime_t kIoDeadline = 2000000;

// A folder only this user can enter: owned by us, no access for others,
// not a symbolic link.
bool IsPrivateFolder(const std::string& path, bool allowGroupOther)
{
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return false;
  return allowGroupOther || (st.st_mode & 077) == 0;
}

std::string RuntimeFolder()
{
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder is the user's by definition; still it must be ours
  // and absolute, or someone else could listen in our place.
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime, false))
    return runtime;
  char fallback[64];
  std::snprintf(fallback, sizeof(fallback), "/tmp/ziv-%u", unsigned(getuid()));
  if (mkdir(fallback, 0700) != 0 && errno != EEXIST)
    return "";
  return IsPrivateFolder(fallback, false) ? fallback : "";
}

bool WaitFor(int fd, short events, bigtime_t deadline)
{
  for (;;) {
    bigtime_t left = deadline - system_time();
    if (left <= 0)
      return false;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, int(left / 1000) + 1);
    if (n > 0)
      return (p.revents & events) != 0;
    if (n < 0 && errno != EINTR)
      return false;
  }
}

bool ReadAll(int fd, void* buffer, size_t size, bigtime_t deadline)
{
  char* out = static_cast<char*>(buffer);
  while (size > 0) {
    if (!WaitFor(fd, POLLIN, deadline))
      return false;
    ssize_t n = read(fd, out, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    out += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteAll(int fd, const void* buffer, size_t size, bigtime_t deadline)
{
  const char* in = static_cast<const char*>(buffer);
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, deadline))
      return false;
    ssize_t n = send(fd, in, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    in += n;
    size -= size_t(n);
  }
  return true;
}

bool PeerIsSameUser(int fd)
{
  ucred cred{};
  socklen_t length = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred))
    return false;
  return cred.uid == getuid();
}

bool FillAddress(const std::string& path, sockaddr_un* address)
{
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path))
    return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A ref a running instance may act on: an absolute folder and a plain leaf.
bool RefIsPlausible(const entry_ref& ref)
{
  return !ref.directory.empty() && ref.directory[0] == '/' && !ref.name.empty() &&
         ref.name.find('/') == std::string::npos && ref.name != "." && ref.name != ".." &&
         ref.directory.find('\0') == std::string::npos && ref.name.find('\0') == std::string::npos;
}

}  // namespace

std::string LaunchServer::SocketPath(const std::string& signature)
{
  std::string folder = RuntimeFolder();
  if (folder.empty())
    return "";
  std::string name = "ziv-";
  for (char c : signature) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '-' || c == '_';
    name += plain ? c : '_';
  }
  // Signatures that differ only in replaced characters, or that are too
  // long for a socket address, are told apart by a hash.
  uint64 hash = 1469598103934665603ull;
  for (char c : signature)
    hash = (hash ^ uint8(c)) * 1099511628211ull;
  char suffix[24];
  std::snprintf(suffix, sizeof(suffix), "-%08x.sock", unsigned(hash & 0xffffffffu));
  if (folder.size() + 1 + name.size() + std::strlen(suffix) + 6 > sizeof(sockaddr_un::sun_path))
    name = "ziv";
  return folder + "/" + name + suffix;
}

LaunchServer::LaunchServer(const std::string& signature) : fPath(SocketPath(signature)) {}

LaunchServer::~LaunchServer()
{
  if (fThread.joinable()) {
    char byte = 0;
    (void)!write(fWakePipe[1], &byte, 1);
    fThread.join();
  }
  for (int fd : fWakePipe)
    if (fd >= 0)
      close(fd);
  if (fListenFd >= 0) {
    close(fListenFd);
    // Remove the socket only if it is still the one this process bound.
    struct stat st;
    if (lstat(fPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == fInode)
      unlink(fPath.c_str());
  }
}

LaunchServer::Result LaunchServer::Claim(const BMessage& refs)
{
  sockaddr_un address;
  if (fPath.empty() || !FillAddress(fPath, &address))
    return kUnavailable;

  // Two instances starting at once must not both think they are first:
  // the check and the bind happen under a lock on a file beside the socket.
  std::string lockPath = fPath + ".lock";
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0)
    return kUnavailable;
  while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }

  Result result = kUnavailable;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    result = HandOver(fd, refs) ? kHandedOver : kUnavailable;
    close(fd);
  } else {
    if (fd >= 0)
      close(fd);
    // Nobody listens: whatever lies there is left by a dead instance.
    unlink(fPath.c_str());
    fListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct stat st;
    if (fListenFd >= 0 && bind(fListenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        chmod(fPath.c_str(), 0600) == 0 && listen(fListenFd, 16) == 0 && lstat(fPath.c_str(), &st) == 0 &&
        pipe2(fWakePipe, O_CLOEXEC) == 0) {
      fInode = st.st_ino;
      result = kFirstInstance;
    } else {
      if (fListenFd >= 0)
        close(fListenFd);
      fListenFd = -1;
    }
  }
  close(lockFd);
  return result;
}

bool LaunchServer::HandOver(int fd, const BMessage& refs)
{
  // Documents go only to an instance of this same user.
  if (!PeerIsSameUser(fd))
    return false;
  ssize_t size = refs.FlattenedSize();
  if (size < 0 || size_t(size) > kMaxWireLength)
    return false;
  std::vector<char> wire(8 + size_t(size));
  std::memcpy(wire.data(), kWireMagic, 4);
  for (int i = 0; i < 4; i++)
    wire[4 + size_t(i)] = char((uint32(size) >> (8 * i)) & 0xff);
  if (refs.Flatten(wire.data() + 8, size) != B_OK)
    return false;
  bigtime_t deadline = system_time() + kIoDeadline;
  char answer = 0;
  return WriteAll(fd, wire.data(), wire.size(), deadline) && ReadAll(fd, &answer, 1, deadline) && answer == 1;
}

void LaunchServer::Serve(BMessenger target)
{
  if (fListenFd < 0 || fThread.joinable())
    return;
  fTarget = target;
  fThread = std::thread([this] { ServeLoop(); });
}

void LaunchServer::ServeLoop()
{
  for (;;) {
    pollfd fds[2] = {{fListenFd, POLLIN, 0}, {fWakePipe[0], POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[1].revents)
      return;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(fListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        HandleConnection(fd);
        close(fd);
      }
    }
  }
}

void LaunchServer::HandleConnection(int fd)
{
  if (!PeerIsSameUser(fd))
    return;
  bigtime_t deadline = system_time() + kIoDeadline;
  char header[8];
  char refuse = 0;
  if (!ReadAll(fd, header, sizeof(header), deadline))
    return;
  uint32 length = 0;
  for (int i = 0; i < 4; i++)
    length |= uint32(uint8(header[4 + i])) << (8 * i);
  if (std::memcmp(header, kWireMagic, 4) != 0 || length > kMaxWireLength) {
    WriteAll(fd, &refuse, 1, deadline);
    return;
  }
  std::vector<char> body(length);
  if (!ReadAll(fd, body.data(), body.size(), deadline))
    return;
  BMessage received;
  if (received.Unflatten(body.data(), ssize_t(body.size())) != B_OK || received.what != B_REFS_RECEIVED) {
    WriteAll(fd, &refuse, 1, deadline);
    return;
  }
  // Pass on the refs only, and only those that name a plausible file.
  BMessage refs(B_REFS_RECEIVED);
  entry_ref ref;
  for (int32 i = 0; received.FindRef("refs", i, &ref) == B_OK; i++)
    if (RefIsPlausible(ref))
      refs.AddRef("refs", &ref);
  if (!refs.IsEmpty())
    fTarget.SendMessage(&refs);
  char accept = 1;
  WriteAll(fd, &accept, 1, deadline);
}
