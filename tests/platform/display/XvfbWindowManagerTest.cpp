// Showing windows under a real window manager (openbox on Xvfb), through
// the SDL2 backend: a titled window shown there must not leave the display
// thread asking the X server again and again where the window went. SDL's
// own move does that (a round trip every 10 ms for up to 100 ms) whenever
// the window manager has placed the window itself, which holds up every
// other window's frames meanwhile. The X server's RECORD extension counts
// the position questions (TranslateCoordinates requests) the program asks.
//
// The window side runs in a child process (see XvfbSession).

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;

namespace {

bool HaveOpenbox() { return access("/usr/bin/openbox", X_OK) == 0; }

// Counts the TranslateCoordinates requests of the clients that connect
// after it has started.
class PositionQuestions {
public:
  explicit PositionQuestions(const std::string& display)
    : fControl(XOpenDisplay(display.c_str())), fData(XOpenDisplay(display.c_str())) {
    if (fControl == nullptr || fData == nullptr)
      return;
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(fControl, &major, &minor))
      return;
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_TranslateCoords;
    range->core_requests.last = X_TranslateCoords;
    XRecordClientSpec clients = XRecordFutureClients;
    fContext = XRecordCreateContext(fControl, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(fControl, False);
    if (fContext == 0)
      return;
    fThread = std::thread([this] { XRecordEnableContext(fData, fContext, &PositionQuestions::Seen, XPointer(this)); });
  }
  ~PositionQuestions() {
    Stop();
    if (fContext != 0)
      XRecordFreeContext(fControl, fContext);
    if (fData != nullptr)
      XCloseDisplay(fData);
    if (fControl != nullptr)
      XCloseDisplay(fControl);
  }

  // Recording has begun (the server's start-of-data came).
  bool WaitStarted() {
    for (bigtime_t end = system_time() + 10000000; system_time() < end; snooze(10000))
      if (fStarted)
        return true;
    return false;
  }

  int Stop() {
    if (fThread.joinable()) {
      XRecordDisableContext(fControl, fContext);
      XSync(fControl, False);
      fThread.join();
    }
    return fCount;
  }

private:
  static void Seen(XPointer self, XRecordInterceptData* data) {
    auto* me = reinterpret_cast<PositionQuestions*>(self);
    if (data->category == XRecordStartOfData)
      me->fStarted = true;
    else if (data->category == XRecordFromClient)
      me->fCount++;
    XRecordFreeData(data);
  }

  Display* fControl;
  Display* fData;
  XRecordContext fContext = 0;
  std::thread fThread;
  std::atomic<bool> fStarted{false};
  std::atomic<int> fCount{0};
};

// The child: shows a titled window and waits until the display server has
// carried out the show and put the window's first frame up.
int ShowTitledWindow(const std::string&) {
  BWindow* w = new BWindow(BRect(100, 100, 299, 199), "managed", B_TITLED_WINDOW, 0);
  w->Show();
  display::DisplayServer& server = display::DisplayServer::Get();
  for (bigtime_t end = system_time() + 20000000; server.PresentCount() == 0; snooze(10000))
    if (system_time() > end)
      return 1;
  // Requests run in order on the display thread: the show is done.
  server.Sync();
  if (w->Lock())
    w->Quit();
  server.Sync();
  return 0;
}

}  // namespace

TEST(XvfbWindowManager, ShowingAManagedWindowDoesNotPollWhereItWent) {
  if (FindXvfb().empty() || !HaveOpenbox())
    GTEST_SKIP() << "Xvfb or openbox is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(640, 480)) << x.Error();
  Display* d = XOpenDisplay(x.DisplayName().c_str());
  ASSERT_NE(d, nullptr);
  pid_t wm = fork();
  if (wm == 0) {
    setenv("DISPLAY", x.DisplayName().c_str(), 1);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl("/usr/bin/openbox", "openbox", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(wm, 0);
  bool managed = false;
  for (bigtime_t end = system_time() + 20000000; !managed && system_time() < end; snooze(20000))
    managed = WindowManagerRuns(d);
  ASSERT_TRUE(managed) << "openbox did not start";

  int questions = -1;
  {
    PositionQuestions record(x.DisplayName());
    ASSERT_TRUE(record.WaitStarted()) << "no RECORD extension";
    EXPECT_EQ(x.RunClient(ShowTitledWindow), 0);
    questions = record.Stop();
  }
  // SDL itself asks once for each move the window manager reports, a few
  // in all; its waiting move would ask about ten times more.
  EXPECT_LT(questions, 8) << "the display polled the window's position";

  kill(wm, SIGTERM);
  waitpid(wm, nullptr, 0);
  XCloseDisplay(d);
}
