// The application object in this process, and single launch across real
// processes (the SingleLaunchApp helper).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/BApplication.h"
#include "platform/app/LaunchServer.h"
#include "tests/support/WaitUntil.h"

namespace {

// A private runtime folder per test, so that no real instance and no other
// test shares the sockets.
class RuntimeFolder {
public:
  RuntimeFolder()
  {
    char pattern[] = "/tmp/ziv-app-test-XXXXXX";
    fPath = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", fPath.c_str(), 1);
  }
  ~RuntimeFolder() { std::system(("rm -rf '" + fPath + "'").c_str()); }
  std::string File(const std::string& name)
  {
    std::string path = fPath + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }
  const std::string& Path() const { return fPath; }

private:
  std::string fPath;
};

std::string UniqueSignature(const char* what)
{
  return std::string("application/x-vnd.ziv-test-") + what + "-" + std::to_string(getpid());
}

class QuitWhenReady : public BApplication {
public:
  explicit QuitWhenReady(const char* signature) : BApplication(signature, &fStatus) {}
  void ReadyToRun() override
  {
    fReadyThread = find_thread(nullptr);
    fLooperOfThread = LooperForThread(fReadyThread);
    PostMessage(B_QUIT_REQUESTED);
  }
  status_t fStatus;  // written by the base constructor: no initializer here
  thread_id fReadyThread = -1;
  BLooper* fLooperOfThread = nullptr;
};

// Stands in for a window: a looper registered with the application that
// unregisters as it goes.
class FakeWindow : public BLooper {
public:
  FakeWindow(std::atomic<int>* alive, bigtime_t closeDelay) : BLooper("window"), fAlive(alive), fDelay(closeDelay)
  {
    (*fAlive)++;
    be_app->RegisterWindow(reinterpret_cast<BWindow*>(this), this);
  }
  ~FakeWindow() override
  {
    be_app->UnregisterWindow(reinterpret_cast<BWindow*>(this));
    (*fAlive)--;
  }
  bool QuitRequested() override
  {
    snooze(fDelay);
    return true;
  }

private:
  std::atomic<int>* fAlive;
  bigtime_t fDelay;
};

}  // namespace

TEST(Application, RunDeliversReadyToRunOnTheCallingThreadAndQuitEndsIt)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("run");
  QuitWhenReady app(signature.c_str());
  ASSERT_EQ(app.fStatus, B_OK);
  EXPECT_EQ(be_app, &app);
  EXPECT_TRUE(be_app_messenger.IsValid());
  EXPECT_TRUE(app.IsLaunching());
  thread_id result = app.Run();
  EXPECT_EQ(result, find_thread(nullptr));
  EXPECT_EQ(app.fReadyThread, find_thread(nullptr));
  EXPECT_EQ(app.fLooperOfThread, &app);
  EXPECT_FALSE(app.IsLaunching());

  app_info info;
  ASSERT_EQ(app.GetAppInfo(&info), B_OK);
  EXPECT_STREQ(info.signature, signature.c_str());
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  EXPECT_EQ(info.ref.directory + "/" + info.ref.name, exe);
  EXPECT_EQ(info.team, getpid());
}

TEST(Application, QuitRequestedClosesEveryWindowBeforeRunReturns)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("windows");
  QuitWhenReady app(signature.c_str());
  ASSERT_EQ(app.fStatus, B_OK);
  std::atomic<int> alive{0};
  for (bigtime_t delay : {0, 50000, 10000})
    (new FakeWindow(&alive, delay))->Run();
  EXPECT_EQ(app.CountWindows(), 3);
  EXPECT_NE(app.WindowAt(0), nullptr);
  EXPECT_EQ(app.WindowAt(3), nullptr);
  app.Run();
  EXPECT_EQ(alive.load(), 0) << "Run returned while windows were still open";
  EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, QuitFromAnotherThreadEndsRun)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("quit");
  status_t status;
  BApplication app(signature.c_str(), &status);
  ASSERT_EQ(status, B_OK);
  std::thread quitter([&] {
    snooze(20000);
    be_app->Quit();
  });
  app.Run();
  quitter.join();
}

namespace {

// Runs the application, ending it from outside when Run has not returned by
// the deadline, so that a hang fails the test instead of the whole run.
bool RunReturnsByItself(BApplication& app, bigtime_t deadline = 10000000)
{
  std::atomic<bool> returned{false}, forced{false};
  std::thread watchdog([&] {
    if (!testwait::WaitUntil([&] { return returned.load(); }, deadline)) {
      forced = true;
      app.Quit();
    }
  });
  app.Run();
  returned = true;
  watchdog.join();
  return !forced;
}

// A window that decides as told, counting how often it was asked.
class ObedientWindow : public FakeWindow {
public:
  ObedientWindow(std::atomic<int>* alive, bool allow) : FakeWindow(alive, 0), fAllow(allow) {}
  bool QuitRequested() override
  {
    // Decided before it counts as asked: a test changes its mind once it
    // sees the count.
    bool allow = fAllow;
    fAsked++;
    return allow;
  }
  std::atomic<bool> fAllow;
  std::atomic<int> fAsked{0};
};

constexpr uint32 kPing = four_char_code("ping");

class CountingApp : public BApplication {
public:
  explicit CountingApp(const char* signature) : BApplication(signature, &fStatus) {}
  void MessageReceived(BMessage* message) override
  {
    if (message->what == kPing)
      fPings++;
    else
      BApplication::MessageReceived(message);
  }
  status_t fStatus;  // written by the base constructor: no initializer here
  std::atomic<int> fPings{0};
};

}  // namespace

TEST(Application, QuitClosesWindowsThatNeverRan)
{
  // Windows are built before they are shown (panels, dialogs); one that was
  // never shown has no thread to answer a quit request.
  RuntimeFolder folder;
  std::string signature = UniqueSignature("unshown");
  QuitWhenReady app(signature.c_str());
  ASSERT_EQ(app.fStatus, B_OK);
  std::atomic<int> alive{0};
  new ObedientWindow(&alive, true);
  new ObedientWindow(&alive, true);
  (new FakeWindow(&alive, 0))->Run();
  EXPECT_TRUE(RunReturnsByItself(app)) << "Run did not return while an unshown window existed";
  EXPECT_EQ(alive.load(), 0);
  EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, AnUnshownWindowThatRefusesKeepsTheApplicationRunning)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("unshown-refuses");
  CountingApp app(signature.c_str());
  ASSERT_EQ(app.fStatus, B_OK);
  std::atomic<int> alive{0};
  auto* window = new ObedientWindow(&alive, false);
  std::atomic<bool> stillRunning{false};
  std::thread driver([&] {
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    bool asked = testwait::WaitUntil([&] { return window->fAsked.load() == 1; });
    be_app_messenger.SendMessage(kPing);
    stillRunning = asked && testwait::WaitUntil([&] { return app.fPings.load() == 1; });
    window->fAllow = true;
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
  });
  EXPECT_TRUE(RunReturnsByItself(app));
  driver.join();
  EXPECT_TRUE(stillRunning) << "the refused quit ended the application";
  EXPECT_EQ(alive.load(), 0);
}

TEST(Application, AQuitThatAWindowRefusedIsForgottenAndTheNextIsAskedAfresh)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("refused");
  CountingApp app(signature.c_str());
  ASSERT_EQ(app.fStatus, B_OK);
  std::atomic<int> alive{0};
  auto* refusing = new ObedientWindow(&alive, false);
  refusing->Run();
  BMessenger refusingWindow(refusing);
  bool stayedAfterClose = false, askedAgain = false;
  std::thread driver([&] {
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    if (!testwait::WaitUntil([&] { return refusing->fAsked.load() == 1; })) {
      be_app->Quit();
      return;
    }
    // The user then closes that window alone: the quit it refused is over,
    // so the application goes on (and serves messages) without windows.
    refusing->fAllow = true;
    refusingWindow.SendMessage(B_QUIT_REQUESTED);
    testwait::WaitUntil([&] { return alive.load() == 0; });
    be_app_messenger.SendMessage(kPing);
    stayedAfterClose = testwait::WaitUntil([&] { return app.fPings.load() == 1; });
    if (!stayedAfterClose)
      return;
    // A new window refuses once, then agrees when asked again.
    auto* second = new ObedientWindow(&alive, false);
    second->Run();
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    if (!testwait::WaitUntil([&] { return second->fAsked.load() == 1; })) {
      be_app->Quit();
      return;
    }
    second->fAllow = true;
    be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    askedAgain = testwait::WaitUntil([&] { return alive.load() == 0; });
  });
  EXPECT_TRUE(RunReturnsByItself(app));
  driver.join();
  EXPECT_TRUE(stayedAfterClose) << "closing the window that refused ended the application";
  EXPECT_TRUE(askedAgain) << "the second quit request did not close the window";
  EXPECT_EQ(alive.load(), 0);
}

// Single launch with real processes ----------------------------------------

namespace {

struct Child {
  pid_t pid = -1;
  int in = -1;   // its stdin
  int out = -1;  // its stdout
  int err = -1;  // its stderr
  std::string buffered;

  // The next line of output, or "" after the deadline.
  std::string ReadLine(bigtime_t timeout = 10000000)
  {
    bigtime_t end = system_time() + timeout;
    for (;;) {
      size_t newline = buffered.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffered.substr(0, newline);
        buffered.erase(0, newline + 1);
        return line;
      }
      bigtime_t left = end - system_time();
      if (left <= 0)
        return "";
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, int(left / 1000) + 1) <= 0)
        continue;
      char chunk[256];
      ssize_t n = read(out, chunk, sizeof(chunk));
      if (n <= 0)
        return "";
      buffered.append(chunk, size_t(n));
    }
  }

  // Reads lines until one equals line; false after the deadline.
  bool SkipTo(const std::string& line, bigtime_t timeout = 30000000)
  {
    bigtime_t end = system_time() + timeout;
    for (;;) {
      bigtime_t left = end - system_time();
      if (left <= 0)
        return false;
      if (ReadLine(left) == line)
        return true;
    }
  }

  // Everything it wrote on stderr, once it has ended.
  std::string Errors()
  {
    std::string all;
    char chunk[256];
    ssize_t n;
    while ((n = read(err, chunk, sizeof(chunk))) > 0)
      all.append(chunk, size_t(n));
    return all;
  }

  // The exit status, or -1 when the process did not end in time.
  int Wait(bigtime_t timeout = 10000000)
  {
    bigtime_t end = system_time() + timeout;
    for (;;) {
      int status;
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (system_time() > end)
        return -1;
      snooze(2000);
    }
  }

  ~Child()
  {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (int fd : {in, out, err})
      if (fd >= 0)
        close(fd);
  }
};

// Starts the test application; environment entries "NAME=value" are set,
// a bare "NAME" is removed.
void Launch(Child* child, const std::string& signature, std::vector<std::string> args,
            const std::vector<std::string>& environment = {})
{
  int inFds[2], outFds[2], errFds[2];
  ASSERT_EQ(pipe2(inFds, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(outFds, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(errFds, O_CLOEXEC), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(inFds[0], 0);
    dup2(outFds[1], 1);
    dup2(errFds[1], 2);
    setenv("ZIV_TEST_SIGNATURE", signature.c_str(), 1);
    for (const std::string& entry : environment) {
      size_t equals = entry.find('=');
      if (equals == std::string::npos)
        unsetenv(entry.c_str());
      else
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SINGLE_LAUNCH_APP));
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(SINGLE_LAUNCH_APP, argv.data());
    _exit(127);
  }
  close(inFds[0]);
  close(outFds[1]);
  close(errFds[1]);
  child->pid = pid;
  child->in = inFds[1];
  child->out = outFds[0];
  child->err = errFds[0];
}

// Ends a running instance: a later launch hands it a file named "quit",
// on which the test program quits.
void QuitInstance(Child* app, RuntimeFolder& folder, const std::string& signature)
{
  std::string quit = folder.File("quit");
  Child closer;
  Launch(&closer, signature, {quit});
  EXPECT_EQ(closer.Wait(), 0);
  EXPECT_EQ(app->ReadLine(), "refs " + quit);
  EXPECT_EQ(app->Wait(), 0);
}

// Sends raw bytes to the running instance; returns its one-byte answer, or
// -1 when it closed the connection without one.
int SendRaw(const std::string& socketPath, const std::string& bytes)
{
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -2;
  }
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  char answer;
  pollfd p{fd, POLLIN, 0};
  int result = -1;
  if (poll(&p, 1, 5000) > 0 && read(fd, &answer, 1) == 1)
    result = answer;
  close(fd);
  return result;
}

// The wire form of a hand-over of paths; deadline 0 sends none.
std::string HandOverBytes(const std::vector<std::string>& paths, bigtime_t deadline)
{
  BMessage refs(B_REFS_RECEIVED);
  for (const std::string& path : paths) {
    entry_ref ref(path.substr(0, path.rfind('/')), path.substr(path.rfind('/') + 1));
    refs.AddRef("refs", &ref);
  }
  if (deadline != 0)
    refs.AddInt64("_deadline", deadline);
  std::vector<char> flat(static_cast<size_t>(refs.FlattenedSize()));
  refs.Flatten(flat.data(), ssize_t(flat.size()));
  uint32 size = uint32(flat.size());
  std::string bytes = "ZvSL";
  for (int i = 0; i < 4; i++)
    bytes += char((size >> (8 * i)) & 0xff);
  return bytes + std::string(flat.begin(), flat.end());
}

// Many clients at once, each connected and its bytes sent at once; their
// answers are collected later (1 accepted, 0 refused, -1 closed without an
// answer, -2 none yet).
class Clients {
public:
  explicit Clients(std::string socketPath) : fSocketPath(std::move(socketPath)) {}
  ~Clients()
  {
    for (auto& c : fClients)
      if (c.fd >= 0)
        close(c.fd);
  }

  // Index of the new client; sends bytes (all of them, or none).
  size_t Add(const std::string& bytes)
  {
    Client client;
    client.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, fSocketPath.c_str(), sizeof(address.sun_path) - 1);
    if (connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(client.fd);
      client.fd = -1;
      client.answer = -1;
    } else if (!bytes.empty()) {
      send(client.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    fClients.push_back(client);
    return fClients.size() - 1;
  }

  // Hangs up, as a client does that has given up.
  void HangUp(size_t index)
  {
    close(fClients[index].fd);
    fClients[index].fd = -1;
  }

  // Waits until count answers (of any kind) have come, or the deadline.
  void Collect(size_t count, bigtime_t timeout = 30000000)
  {
    bigtime_t end = system_time() + timeout;
    while (Answered() < count && system_time() < end) {
      std::vector<pollfd> fds;
      std::vector<size_t> which;
      for (size_t i = 0; i < fClients.size(); i++) {
        if (fClients[i].fd >= 0 && fClients[i].answer == -2) {
          fds.push_back({fClients[i].fd, POLLIN, 0});
          which.push_back(i);
        }
      }
      if (fds.empty() || poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
        continue;
      for (size_t k = 0; k < fds.size(); k++) {
        if (fds[k].revents == 0)
          continue;
        char answer;
        fClients[which[k]].answer = read(fds[k].fd, &answer, 1) == 1 ? answer : -1;
      }
    }
  }

  int Answer(size_t index) const { return fClients[index].answer; }
  size_t Answered() const
  {
    return size_t(std::count_if(fClients.begin(), fClients.end(), [](const Client& c) { return c.answer != -2; }));
  }
  size_t CountAnswers(int answer) const
  {
    return size_t(
      std::count_if(fClients.begin(), fClients.end(), [answer](const Client& c) { return c.answer == answer; }));
  }

private:
  struct Client {
    int fd = -1;
    int answer = -2;
  };
  std::string fSocketPath;
  std::vector<Client> fClients;
};

// Keeps the instance's thread busy with a hand-over of a file "hold", until
// Release.
void Hold(Child* app, RuntimeFolder& folder, const std::string& signature)
{
  std::string hold = folder.File("hold");
  Child holder;
  Launch(&holder, signature, {hold});
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(app->ReadLine(), "refs " + hold);
  EXPECT_EQ(app->ReadLine(), "queued 0");
}

void Release(Child* app)
{
  ASSERT_EQ(write(app->in, "\n", 1), 1);
}

// The refs lines an instance printed until it ended, each counted.
std::map<std::string, int> RefsUntilDone(Child* app)
{
  std::map<std::string, int> seen;
  for (std::string line = app->ReadLine(); !line.empty() && line != "done"; line = app->ReadLine())
    if (line.rfind("refs ", 0) == 0)
      seen[line.substr(5)]++;
  return seen;
}

// Ends a running instance with a hand-over of "quit" and returns the refs
// lines it printed until then, each counted.
std::map<std::string, int> QuitAndCollect(Child* app, RuntimeFolder& folder, const std::string& signature)
{
  std::string quit = folder.File("quit");
  Child closer;
  Launch(&closer, signature, {quit});
  EXPECT_EQ(closer.Wait(), 0);
  std::map<std::string, int> seen = RefsUntilDone(app);
  EXPECT_EQ(app->Wait(), 0);
  EXPECT_EQ(seen[quit], 1);
  return seen;
}

}  // namespace

TEST(SingleLaunch, SecondLaunchHandsItsDocumentsToTheRunningInstanceAndExits)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("single");
  std::string a = folder.File("first picture.jpg");
  std::string b = folder.File("b \"quoted\".png");
  std::string c = folder.File("c");

  Child first;
  Launch(&first, signature, {a});
  EXPECT_EQ(first.ReadLine(), "refs " + a) << "command-line refs come before ReadyToRun";
  EXPECT_EQ(first.ReadLine(), "ready");

  Child second;
  Launch(&second, signature, {b, c, "--not-a-file"});
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.ReadLine(1000000), "") << "the second launch must not run";
  EXPECT_EQ(first.ReadLine(), "refs " + b + " " + c);

  // Malformed input on the socket is refused and leaves the instance well.
  std::string socketPath = LaunchServer::SocketPath(signature);
  std::string hugeLength("ZvSL\xff\xff\xff\xff", 8);
  std::string garbageBody = std::string("ZvSL\x05\0\0\0", 8) + "hello";
  BMessage wrongCode(four_char_code("evil"));
  std::vector<char> flat(static_cast<size_t>(wrongCode.FlattenedSize()));
  wrongCode.Flatten(flat.data(), ssize_t(flat.size()));
  std::string wrongWhat = std::string("ZvSL") + char(flat.size()) + std::string(3, '\0') +
                          std::string(flat.begin(), flat.end());
  struct Row {
    const char* what;
    std::string bytes;
    int answer;
  } rows[] = {
    {"bad magic", "HELLO WORLD", 0},
    {"huge length", hugeLength, 0},
    {"truncated body", std::string("ZvSL\x40\0\0\0", 8) + "abc", -1},
    {"garbage message", garbageBody, 0},
    {"another message code", wrongWhat, 0},
    {"nothing at all", "", -1},
  };
  for (auto& row : rows)
    EXPECT_EQ(SendRaw(socketPath, row.bytes), row.answer) << row.what;

  std::string quit = folder.File("quit");
  Child third;
  Launch(&third, signature, {quit});
  EXPECT_EQ(third.Wait(), 0);
  EXPECT_EQ(first.ReadLine(), "refs " + quit);
  EXPECT_EQ(first.ReadLine(), "done");
  EXPECT_EQ(first.Wait(), 0);
}

TEST(SingleLaunch, StaleSocketOfADeadInstanceIsReplaced)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("stale");
  std::string socketPath = LaunchServer::SocketPath(signature);
  ASSERT_EQ(socketPath.rfind(folder.Path(), 0), 0u) << socketPath;
  // A socket nobody listens on, as a killed instance leaves behind.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);

  Child app;
  Launch(&app, signature, {});
  EXPECT_EQ(app.ReadLine(), "ready") << "a stale socket kept the instance from starting";
  QuitInstance(&app, folder, signature);
  EXPECT_NE(access(socketPath.c_str(), F_OK), 0) << "the socket is removed when the instance ends";
}

TEST(SingleLaunch, CommandLinePathsBecomeRefsWhateverTheirSlashes)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("slashes");
  char* real = realpath(folder.Path().c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  std::string base = real;
  free(real);
  ASSERT_EQ(mkdir((base + "/pics").c_str(), 0755), 0);
  std::ofstream(base + "/pics/a.jpg") << "x";
  ASSERT_EQ(symlink("pics", (base + "/link").c_str()), 0);

  Child app;
  // A folder with a slash at the end, doubled slashes, "." and "..", a link
  // (kept as the link) and a link with a slash (its folder), and the root,
  // which is no ref and stays an argument.
  Launch(&app, signature,
         {base + "/pics/", "/" + base + "//pics//a.jpg", base + "/pics/.", base + "/pics/..", base + "/link",
          base + "/link/", "/"});
  EXPECT_EQ(app.ReadLine(), "refs " + base + "/pics " + base + "/pics/a.jpg " + base + "/pics " + base + " " +
                                base + "/link " + base + "/pics");
  EXPECT_EQ(app.ReadLine(), "ready");
  QuitInstance(&app, folder, signature);
}

TEST(SingleLaunch, WhatAFullQueueCannotTakeIsRefusedAndTheLaunchRunsByItself)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("full");
  std::string socketPath = LaunchServer::SocketPath(signature);
  Child app;
  Launch(&app, signature, {});
  ASSERT_EQ(app.ReadLine(), "ready");
  Hold(&app, folder, signature);

  // 300 hand-overs while the application is busy: its queue (200) fills.
  // Their clients wait long enough for the application to come back.
  constexpr size_t kHandOvers = 300;
  constexpr size_t kQueue = 200;
  Clients clients(socketPath);
  std::vector<std::string> docs;
  for (size_t i = 0; i < kHandOvers; i++) {
    docs.push_back(folder.Path() + "/doc-" + std::to_string(i));
    clients.Add(HandOverBytes({docs.back()}, system_time() + 60000000));
  }
  ASSERT_TRUE(app.SkipTo("queued " + std::to_string(kQueue)));
  clients.Collect(kHandOvers - kQueue);
  EXPECT_EQ(clients.CountAnswers(0), kHandOvers - kQueue) << "what the queue could not take must be refused";

  // A launch meanwhile is refused too, and runs as an instance of its own.
  std::string late = folder.File("late");
  Child second;
  Launch(&second, signature, {late});
  EXPECT_EQ(second.ReadLine(), "refs " + late);
  EXPECT_EQ(second.ReadLine(), "ready");

  Release(&app);
  clients.Collect(kHandOvers);
  std::map<std::string, int> seen = QuitAndCollect(&app, folder, signature);

  // Accepted means delivered once; refused means never.
  size_t accepted = 0;
  std::string lost, wrong;
  for (size_t i = 0; i < kHandOvers; i++) {
    int answer = clients.Answer(i);
    accepted += answer == 1 ? 1 : 0;
    int delivered = seen.count(docs[i]) ? seen[docs[i]] : 0;
    if (answer == 1 && delivered != 1)
      lost += " " + std::to_string(i);
    if (answer != 1 && (answer != 0 || delivered != 0))
      wrong += " " + std::to_string(i);
  }
  EXPECT_EQ(accepted, kQueue);
  EXPECT_EQ(lost, "") << "accepted, but not delivered once";
  EXPECT_EQ(wrong, "") << "not accepted, yet delivered or not refused";
  EXPECT_EQ(seen.count(late), 0u);
}

TEST(SingleLaunch, IdleConnectionsHoldUpNoLaunch)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("idle");
  Child app;
  Launch(&app, signature, {});
  ASSERT_EQ(app.ReadLine(), "ready");

  // Two clients of the same user that connect and say nothing.
  Clients idle(LaunchServer::SocketPath(signature));
  idle.Add("");
  idle.Add("");

  std::string doc = folder.File("doc");
  Child second;
  Launch(&second, signature, {doc});
  EXPECT_EQ(second.Wait(), 0) << "the second launch did not hand its document over";
  EXPECT_EQ(second.ReadLine(1000000), "");
  EXPECT_EQ(app.ReadLine(), "refs " + doc);

  // The idle ones are dropped without an answer in their own time.
  idle.Collect(2);
  EXPECT_EQ(idle.CountAnswers(-1), 2u);
  std::map<std::string, int> seen = QuitAndCollect(&app, folder, signature);
  EXPECT_EQ(seen.count(doc), 0u) << "the document came a second time";
}

TEST(SingleLaunch, AHandOverItsClientGaveUpOnIsNeverDelivered)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("given-up");
  Child app;
  Launch(&app, signature, {});
  ASSERT_EQ(app.ReadLine(), "ready");
  Clients clients(LaunchServer::SocketPath(signature));

  // Its client stops waiting before an answer could reach it.
  std::string tooLate = folder.Path() + "/too-late";
  size_t tooLateClient = clients.Add(HandOverBytes({tooLate}, system_time() + 300000));
  std::string gone = folder.Path() + "/already-gone";
  size_t goneClient = clients.Add(HandOverBytes({gone}, system_time() - 1000000));
  clients.Collect(2);
  EXPECT_EQ(clients.Answer(tooLateClient), 0);
  EXPECT_EQ(clients.Answer(goneClient), 0);

  // Its client hangs up while the application is busy.
  Hold(&app, folder, signature);
  std::string hungUp = folder.Path() + "/hung-up";
  size_t hungUpClient = clients.Add(HandOverBytes({hungUp}, system_time() + 60000000));
  ASSERT_TRUE(app.SkipTo("queued 1"));
  clients.HangUp(hungUpClient);
  // One that waits, queued behind it, shows when the application is past it.
  std::string waits = folder.Path() + "/waits";
  size_t waitsClient = clients.Add(HandOverBytes({waits}, system_time() + 60000000));
  ASSERT_TRUE(app.SkipTo("queued 2"));
  Release(&app);
  clients.Collect(3);
  EXPECT_EQ(clients.Answer(waitsClient), 1);

  std::map<std::string, int> seen = QuitAndCollect(&app, folder, signature);
  EXPECT_EQ(seen[waits], 1);
  for (const std::string& doc : {tooLate, gone, hungUp})
    EXPECT_EQ(seen.count(doc), 0u) << doc << " was delivered";
}

TEST(SingleLaunch, ALaunchDuringShutdownIsRefusedAndBecomesTheNextInstance)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("shutdown");
  std::string socketPath = LaunchServer::SocketPath(signature);
  Child app;
  Launch(&app, signature, {});
  ASSERT_EQ(app.ReadLine(), "ready");
  Hold(&app, folder, signature);

  // The application's loop ends with "quitnow"; what is queued behind it is
  // never handled, so it must not have been accepted: neither a launch nor
  // raw hand-overs.
  Clients clients(socketPath);
  std::string quitNow = folder.Path() + "/quitnow";
  clients.Add(HandOverBytes({quitNow}, system_time() + 60000000));
  ASSERT_TRUE(app.SkipTo("queued 1"));
  std::string doc = folder.File("doc");
  Child second;
  Launch(&second, signature, {doc});
  ASSERT_TRUE(app.SkipTo("queued 2"));
  std::vector<std::string> behind;
  for (int i = 0; i < 20; i++) {
    behind.push_back(folder.Path() + "/behind-" + std::to_string(i));
    clients.Add(HandOverBytes({behind.back()}, system_time() + 60000000));
  }
  ASSERT_TRUE(app.SkipTo("queued 22"));
  Release(&app);

  clients.Collect(21);
  EXPECT_EQ(clients.Answer(0), 1);
  EXPECT_EQ(clients.CountAnswers(0), 20u) << "hand-overs queued behind the end were not refused";
  EXPECT_EQ(app.ReadLine(), "refs " + quitNow);
  EXPECT_EQ(app.ReadLine(), "done");
  EXPECT_EQ(app.Wait(), 0);

  // The refused launch took the place of the instance that ended.
  EXPECT_EQ(second.ReadLine(), "refs " + doc);
  EXPECT_EQ(second.ReadLine(), "ready");
  std::string third = folder.File("third");
  Child thirdLaunch;
  Launch(&thirdLaunch, signature, {third});
  EXPECT_EQ(thirdLaunch.Wait(), 0);
  EXPECT_EQ(second.ReadLine(), "refs " + third);
  QuitAndCollect(&second, folder, signature);
}

TEST(SingleLaunch, AFallbackFolderThatIsNotPrivateIsReportedOnce)
{
  RuntimeFolder folder;
  std::string signature = UniqueSignature("fallback");
  // The fallback lies in TMPDIR when there is no runtime folder.
  std::string temp = folder.Path() + "/tmp";
  ASSERT_EQ(mkdir(temp.c_str(), 01777), 0);
  ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
  std::string planted = temp + "/ziv-" + std::to_string(getuid());
  std::vector<std::string> environment = {"XDG_RUNTIME_DIR", "TMPDIR=" + temp};

  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  std::vector<Case> cases = {
    {"open to everybody", [&] { mkdir(planted.c_str(), 0777); chmod(planted.c_str(), 0777); }},
    {"a link to a private folder", [&] { symlink(folder.Path().c_str(), planted.c_str()); }},
    {"a file", [&] { std::ofstream(planted) << "x"; }},
  };
  if (getuid() == 0)
    cases.push_back({"another user's", [&] { mkdir(planted.c_str(), 0700); chown(planted.c_str(), 65534, 65534); }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    Child app;
    Launch(&app, signature, {}, environment);
    EXPECT_EQ(app.ReadLine(), "ready") << "the program must still run";
    kill(app.pid, SIGTERM);
    app.Wait();
    std::string errors = app.Errors();
    EXPECT_NE(errors.find("single launch is off: " + planted + " is not a private folder"), std::string::npos)
      << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    std::system(("rm -rf '" + planted + "'").c_str());
  }

  // A folder of the user's own: no word, and single launch works.
  Child first;
  Launch(&first, signature, {}, environment);
  ASSERT_EQ(first.ReadLine(), "ready");
  std::string doc = folder.File("doc");
  Child second;
  Launch(&second, signature, {doc}, environment);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(first.ReadLine(), "refs " + doc);
  struct stat st;
  ASSERT_EQ(lstat(planted.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string quit = folder.File("quit");
  Child closer;
  Launch(&closer, signature, {quit}, environment);
  EXPECT_EQ(closer.Wait(), 0);
  EXPECT_EQ(first.ReadLine(), "refs " + quit);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(first.Errors(), "");
}
