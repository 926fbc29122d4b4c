#include "platform/app/LaunchServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/app/AppDefs.h"

namespace {

constexpr char kWireMagic[4] = {'Z', 'v', 'S', 'L'};
constexpr uint32 kMaxWireLength = 1 << 20;
constexpr const char* kDeadlineField = "_deadline";
constexpr const char* kTicketField = "_launch_ticket";
// A client waits this long for its answer; past it, it runs on its own.
constexpr bigtime_t kClientWait = 5000000;
// What the server takes a client without a deadline of its own to wait,
// and how long any client has to send its message.
constexpr bigtime_t kReadDeadline = 2000000;
// The server answers at the latest this long before the client's deadline,
// and queues nothing later, so an answer is never too late to count.
constexpr bigtime_t kAnswerMargin = 1000000;
// A client's deadline counts at most this far ahead.
constexpr bigtime_t kLongestWait = 60000000;
// Connections still sending, and connections in all (most wait for the
// application to take their documents, costing a descriptor each).
constexpr size_t kMaxReading = 32;
constexpr size_t kMaxOpen = 256;

// A folder only this user can enter: owned by us, no access for others,
// not a symbolic link.
bool IsPrivateFolder(const std::string& path)
{
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return false;
  return (st.st_mode & 077) == 0;
}

std::string RuntimeFolder()
{
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder is the user's by definition; still it must be ours
  // and absolute, or someone else could listen in our place.
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
    return runtime;
  const char* temp = std::getenv("TMPDIR");
  if (temp == nullptr || temp[0] != '/')
    temp = "/tmp";
  std::string fallback = std::string(temp) + "/ziv-" + std::to_string(getuid());
  if ((mkdir(fallback.c_str(), 0700) == 0 || errno == EEXIST) && IsPrivateFolder(fallback))
    return fallback;
  // Anyone can plant this name in a shared folder first; the user should
  // learn why documents open in new windows of their own.
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    std::fprintf(stderr, "%s: single launch is off: %s is not a private folder of this user\n",
                 program_invocation_short_name, fallback.c_str());
  return "";
}

// Waits for events on fd until deadline; at the deadline it looks once
// more, so an answer that came while this thread was not running counts.
bool WaitFor(int fd, short events, bigtime_t deadline)
{
  for (;;) {
    bigtime_t left = deadline - system_time();
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, left > 0 ? int(left / 1000) + 1 : 0);
    if (n > 0)
      return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n < 0 && errno != EINTR)
      return false;
    if (n == 0 && left <= 0)
      return false;
  }
}

// Both return the bytes moved: less than size when the deadline passed or
// the peer ended.
size_t ReadAll(int fd, void* buffer, size_t size, bigtime_t deadline)
{
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (!WaitFor(fd, POLLIN, deadline))
      break;
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      break;
    done += size_t(n);
  }
  return done;
}

bool WriteAll(int fd, const void* buffer, size_t size, bigtime_t deadline)
{
  const char* in = static_cast<const char*>(buffer);
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, deadline))
      return false;
    ssize_t n = send(fd, in, size, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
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

struct LaunchServer::Connection {
  int fd = -1;
  bigtime_t readDeadline = 0;  // the whole message must have come by then
  std::vector<char> data;      // what has come so far
  size_t want = 8;             // bytes expected in all (the header first)
  int64 ticket = 0;            // set once queued for the target
  bigtime_t answerBy = 0;      // accepted then at the latest, while queued
  bool done = false;           // answered or dropped: to be closed
};

LaunchServer::LaunchServer(const std::string& signature) : fPath(SocketPath(signature)) {}

LaunchServer::~LaunchServer()
{
  Stop();
  {
    std::lock_guard<std::mutex> lock(fMutex);
    Release();
    CloseFinished();
  }
  for (int fd : fWakePipe)
    if (fd >= 0)
      close(fd);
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
  // A running instance that refuses may be ending: it gives the socket up
  // before it refuses, so a second try can find the place free.
  for (int attempt = 0; attempt < 2; attempt++) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      break;
    // Connecting waits while the instance's backlog is full, but not for
    // ever: an instance that hangs must not hang every later launch.
    timeval wait{time_t(kClientWait / 1000000), 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      HandOverResult handed = HandOver(fd, refs);
      close(fd);
      if (handed == kAccepted)
        result = kHandedOver;
      if (handed != kRefused)
        break;
      continue;
    }
    int error = errno;
    close(fd);
    if (error != ECONNREFUSED && error != ENOENT)
      break;  // someone listens but cannot be reached now
    // Nobody listens: whatever lies there is left by a dead instance.
    unlink(fPath.c_str());
    fListenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat st;
    if (fListenFd >= 0 && bind(fListenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        chmod(fPath.c_str(), 0600) == 0 && listen(fListenFd, 128) == 0 && lstat(fPath.c_str(), &st) == 0 &&
        pipe2(fWakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
      fInode = st.st_ino;
      result = kFirstInstance;
    } else {
      if (fListenFd >= 0)
        close(fListenFd);
      fListenFd = -1;
    }
    break;
  }
  close(lockFd);
  return result;
}

LaunchServer::HandOverResult LaunchServer::HandOver(int fd, const BMessage& refs)
{
  // Documents go only to an instance of this same user.
  if (!PeerIsSameUser(fd))
    return kNoAnswer;
  bigtime_t deadline = system_time() + kClientWait;
  BMessage message(refs);
  message.RemoveName(kDeadlineField);
  message.AddInt64(kDeadlineField, deadline);
  ssize_t size = message.FlattenedSize();
  if (size < 0 || size_t(size) > kMaxWireLength)
    return kNoAnswer;
  std::vector<char> wire(8 + size_t(size));
  std::memcpy(wire.data(), kWireMagic, 4);
  for (int i = 0; i < 4; i++)
    wire[4 + size_t(i)] = char((uint32(size) >> (8 * i)) & 0xff);
  if (message.Flatten(wire.data() + 8, size) != B_OK)
    return kNoAnswer;
  char answer = 0;
  if (!WriteAll(fd, wire.data(), wire.size(), deadline))
    return system_time() < deadline ? kRefused : kNoAnswer;
  if (ReadAll(fd, &answer, 1, deadline) == 1)
    return answer == 1 ? kAccepted : kRefused;
  // Closed without an answer: an instance that went away meanwhile.
  return system_time() < deadline ? kRefused : kNoAnswer;
}

void LaunchServer::Serve(BMessenger target)
{
  if (fListenFd < 0 || fThread.joinable())
    return;
  fTarget = target;
  fThread = std::thread([this] { ServeLoop(); });
}

void LaunchServer::Stop()
{
  {
    std::lock_guard<std::mutex> lock(fMutex);
    fStopping = true;
  }
  if (fThread.joinable()) {
    char byte = 0;
    (void)!write(fWakePipe[1], &byte, 1);
    fThread.join();
  }
}

bool LaunchServer::Deliver(BMessage* message)
{
  int64 ticket = 0;
  if (message == nullptr || message->FindInt64(kTicketField, &ticket) != B_OK)
    return true;  // not a hand-over
  message->RemoveName(kTicketField);
  std::lock_guard<std::mutex> lock(fMutex);
  if (fAcceptedTickets.erase(ticket) > 0)
    return true;
  for (auto& connection : fConnections) {
    if (connection->ticket == ticket && !connection->done) {
      Answer(*connection, true);
      // The serving thread closes it.
      char byte = 0;
      (void)!write(fWakePipe[1], &byte, 1);
      return true;
    }
  }
  return false;
}

void LaunchServer::ServeLoop()
{
  std::vector<pollfd> fds;
  std::vector<Connection*> polled;
  for (;;) {
    bigtime_t wake = B_INFINITE_TIMEOUT;
    fds.clear();
    polled.clear();
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (fStopping) {
        Release();
        CloseFinished();
        return;
      }
      fds.push_back({fWakePipe[0], POLLIN, 0});
      size_t reading = 0;
      for (auto& connection : fConnections) {
        bool queued = connection->ticket != 0;
        reading += queued ? 0 : 1;
        // A queued connection is watched only for its client hanging up.
        fds.push_back({connection->fd, short(queued ? 0 : POLLIN), 0});
        polled.push_back(connection.get());
        bigtime_t due = queued ? connection->answerBy : connection->readDeadline;
        wake = std::min(wake, due);
      }
      bool room = reading < kMaxReading && fConnections.size() < kMaxOpen;
      if (fListenFd >= 0 && room && system_time() >= fAcceptPausedUntil)
        fds.push_back({fListenFd, POLLIN, 0});
      else if (fListenFd >= 0 && room)
        wake = std::min(wake, fAcceptPausedUntil);
    }
    int timeout = -1;
    if (wake != B_INFINITE_TIMEOUT) {
      bigtime_t left = wake - system_time();
      timeout = left > 0 ? int(std::min<bigtime_t>(left / 1000 + 1, 60000)) : 0;
    }
    int n = poll(fds.data(), nfds_t(fds.size()), timeout);
    if (n < 0 && errno != EINTR)
      return;

    std::lock_guard<std::mutex> lock(fMutex);
    if (fds[0].revents) {
      char drain[64];
      while (read(fWakePipe[0], drain, sizeof(drain)) > 0) {
      }
    }
    if (fStopping) {
      Release();
      CloseFinished();
      return;
    }
    for (size_t i = 0; i < polled.size(); i++) {
      Connection& connection = *polled[i];
      short events = fds[1 + i].revents;
      if (connection.done || events == 0)
        continue;
      if (connection.ticket == 0)
        ReadFrom(connection);
      else if (events & (POLLHUP | POLLERR))
        connection.done = true;  // its client gave up: never delivered
    }
    if (fListenFd >= 0 && fds.size() > 1 + polled.size() && (fds.back().revents & POLLIN))
      Accept();

    bigtime_t now = system_time();
    for (auto& connection : fConnections) {
      if (connection->done)
        continue;
      if (connection->ticket != 0 && now >= connection->answerBy) {
        // Still queued for a busy application: it will come.
        fAcceptedTickets.insert(connection->ticket);
        Answer(*connection, true);
      } else if (connection->ticket == 0 && now >= connection->readDeadline) {
        connection->done = true;
      }
    }
    CloseFinished();
    if (fListenFd < 0)
      return;  // given up after the target had quit
  }
}

void LaunchServer::Accept()
{
  size_t reading = 0;
  for (auto& connection : fConnections)
    reading += connection->ticket == 0 ? 1 : 0;
  while (reading < kMaxReading && fConnections.size() < kMaxOpen) {
    int fd = accept4(fListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors, the connection stays pending; polling for it at
      // once again would only spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        fAcceptPausedUntil = system_time() + 100000;
      return;
    }
    if (!PeerIsSameUser(fd)) {
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->readDeadline = system_time() + kReadDeadline;
    fConnections.push_back(std::move(connection));
    reading++;
  }
}

void LaunchServer::ReadFrom(Connection& connection)
{
  for (;;) {
    size_t have = connection.data.size();
    connection.data.resize(connection.want);
    ssize_t n = read(connection.fd, connection.data.data() + have, connection.want - have);
    if (n < 0) {
      connection.data.resize(have);
      if (errno != EAGAIN && errno != EINTR)
        connection.done = true;
      return;
    }
    if (n == 0) {
      // Ended before the message was whole.
      connection.data.resize(have);
      connection.done = true;
      return;
    }
    connection.data.resize(have + size_t(n));
    if (connection.data.size() < connection.want)
      continue;
    if (connection.want == 8) {
      uint32 length = 0;
      for (int i = 0; i < 4; i++)
        length |= uint32(uint8(connection.data[4 + size_t(i)])) << (8 * i);
      if (std::memcmp(connection.data.data(), kWireMagic, 4) != 0 || length > kMaxWireLength) {
        Answer(connection, false);
        return;
      }
      connection.want = 8 + length;
      if (length > 0)
        continue;
    }
    Queue(connection);
    return;
  }
}

void LaunchServer::Queue(Connection& connection)
{
  BMessage received;
  if (received.Unflatten(connection.data.data() + 8, ssize_t(connection.data.size() - 8)) != B_OK ||
      received.what != B_REFS_RECEIVED) {
    Answer(connection, false);
    return;
  }
  connection.data = std::vector<char>();
  bigtime_t now = system_time();
  bigtime_t deadline = connection.readDeadline;
  int64 asked;
  if (received.FindInt64(kDeadlineField, &asked) == B_OK)
    deadline = std::min<bigtime_t>(asked, now + kLongestWait);
  if (now >= deadline - kAnswerMargin) {
    // The client would give up before an answer could reach it.
    Answer(connection, false);
    return;
  }
  // Pass on the refs only, and only those that name a plausible file.
  BMessage refs(B_REFS_RECEIVED);
  entry_ref ref;
  for (int32 i = 0; received.FindRef("refs", i, &ref) == B_OK; i++)
    if (RefIsPlausible(ref))
      refs.AddRef("refs", &ref);
  if (refs.IsEmpty()) {
    Answer(connection, true);
    return;
  }
  int64 ticket = fNextTicket++;
  refs.AddInt64(kTicketField, ticket);
  status_t status = fTarget.SendMessage(&refs);
  if (status == B_OK) {
    connection.ticket = ticket;
    connection.answerBy = deadline - kAnswerMargin;
    return;
  }
  if (status != B_WOULD_BLOCK) {
    // The application has quit: the place goes to whoever comes next.
    Release();
    return;
  }
  Answer(connection, false);
}

void LaunchServer::Release()
{
  if (fListenFd >= 0) {
    // Remove the socket only if it is still the one this process bound.
    struct stat st;
    if (lstat(fPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == fInode)
      unlink(fPath.c_str());
    close(fListenFd);
    fListenFd = -1;
  }
  // Closed by CloseFinished: the serving loop may still hold pointers.
  for (auto& connection : fConnections)
    if (!connection->done)
      Answer(*connection, false);
}

void LaunchServer::CloseFinished()
{
  std::erase_if(fConnections, [](const std::unique_ptr<Connection>& connection) {
    if (connection->done)
      close(connection->fd);
    return connection->done;
  });
}

void LaunchServer::Answer(Connection& connection, bool accepted)
{
  char byte = accepted ? 1 : 0;
  // One byte into an empty socket buffer: it does not block.
  (void)!send(connection.fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  connection.done = true;
}
