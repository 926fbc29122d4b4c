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

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
  int out = -1;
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
    if (out >= 0)
      close(out);
  }
};

void Launch(Child* child, const std::string& signature, std::vector<std::string> args)
{
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    setenv("ZIV_TEST_SIGNATURE", signature.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SINGLE_LAUNCH_APP));
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(SINGLE_LAUNCH_APP, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  child->pid = pid;
  child->out = pipeFds[0];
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
