// The real display path end to end: an X server (Xvfb) on a free display
// number, a window through the SDL2 backend, and a screenshot of the X
// screen that must show what the window's backing store holds.
//
// The window side runs in a child process: the display server keeps its
// X connection for the life of its process, and Xlib ends a process whose
// server goes away. The parent starts and stops Xvfb around it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <string>
#include <vector>

#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"

extern char** environ;

namespace {

std::string FindXvfb() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0)
      return p;
  return "";
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Two colours side by side, so a mirrored or shifted copy shows.
class Halves : public BView {
public:
  explicit Halves(BRect r) : BView(r, "halves", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
    SetViewColor(B_TRANSPARENT_32_BIT);
  }
  void Draw(BRect) override {
    BRect b = Bounds();
    SetHighColor(255, 0, 0);
    FillRect(BRect(b.left, b.top, 49, b.bottom));
    SetHighColor(0, 0, 255);
    FillRect(BRect(50, b.top, b.right, b.bottom));
    SetHighColor(0, 255, 0);
    StrokeLine(BPoint(b.left, b.bottom), BPoint(b.right, b.bottom));
  }
  void MouseDown(BPoint where) override {
    fWhere = where;
    fButtons = Window()->CurrentMessage()->GetInt32("buttons", 0);
    fDown = true;
  }
  std::atomic<bool> fDown{false};
  BPoint fWhere;
  int32 fButtons = 0;
};

// A second window beside the first, so several native windows coexist.
class Plain : public BView {
public:
  explicit Plain(BRect r) : BView(r, "plain", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) { SetViewColor(255, 255, 0); }
};

bool Run(const char* file, std::vector<const char*> args) {
  args.insert(args.begin(), file);
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, file, nullptr, nullptr, const_cast<char**>(args.data()), environ) != 0)
    return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint32 PixelAt(Display* d, int x, int y) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr)
    return 0xdeadbeef;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return static_cast<uint32>(p & 0xffffff);
}

// The child: shows the window and checks the X screen. Exit status 0 on
// success; messages on stderr.
int RunClient(const std::string& display) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("ZIV_DISPLAY", "sdl2", 1);
  unsetenv("WAYLAND_DISPLAY");
  BWindow* w = new BWindow(BRect(40, 30, 139, 79), "e2e", B_BORDERED_WINDOW, 0);
  Halves* halves = new Halves(w->Bounds());
  w->AddChild(halves);
  w->Show();
  BWindow* other = new BWindow(BRect(200, 150, 229, 169), "other", B_BORDERED_WINDOW, 0);
  other->AddChild(new Plain(other->Bounds()));
  other->Show();
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", display.c_str());
    return 2;
  }
  struct Probe {
    int x, y;
    uint32 rgb;
  };
  const Probe probes[] = {
    {40, 30, 0xff0000},  {89, 60, 0xff0000},  {90, 60, 0x0000ff},
    {139, 30, 0x0000ff}, {40, 79, 0x00ff00},  {139, 79, 0x00ff00},
    {200, 150, 0xffff00}, {229, 169, 0xffff00},
  };
  bigtime_t end = system_time() + 15000000;
  bool ok = false;
  while (!ok && system_time() < end) {
    ok = true;
    for (const Probe& p : probes)
      if (PixelAt(d, p.x, p.y) != p.rgb)
        ok = false;
    if (!ok)
      snooze(20000);
  }
  int status = 0;
  if (!ok) {
    for (const Probe& p : probes)
      std::fprintf(stderr, "(%d, %d): 0x%06x, expected 0x%06x\n", p.x, p.y, PixelAt(d, p.x, p.y), p.rgb);
    status = 1;
  }
  // Outside the window the screen stays as Xvfb made it.
  if (ok && PixelAt(d, 39, 30) == 0xff0000) {
    std::fprintf(stderr, "the window reaches past its frame\n");
    status = 1;
  }
  // A real click through the X server reaches the view in its coordinates.
  if (status == 0 && access("/usr/bin/xdotool", X_OK) == 0) {
    if (!Run("xdotool", {"mousemove", "65", "50", "click", "1"})) {
      std::fprintf(stderr, "xdotool failed\n");
      status = 1;
    } else {
      bigtime_t until = system_time() + 10000000;
      while (!halves->fDown && system_time() < until)
        snooze(10000);
      if (!halves->fDown) {
        std::fprintf(stderr, "the click did not arrive\n");
        status = 1;
      } else if (halves->fWhere != BPoint(25, 20) || halves->fButtons != 1) {
        std::fprintf(stderr, "click at (%g, %g) buttons %d\n", halves->fWhere.x, halves->fWhere.y,
                     static_cast<int>(halves->fButtons));
        status = 1;
      }
    }
  }
  XCloseDisplay(d);
  if (other->Lock())
    other->Quit();
  if (w->Lock())
    w->Quit();
  return status;
}

}  // namespace

TEST(XvfbEndToEnd, AWindowShowsItsBackingStoreOnTheXScreen) {
  std::string xvfb = FindXvfb();
  if (xvfb.empty())
    GTEST_SKIP() << "Xvfb is not installed";

  int number = -1;
  for (int n = 91 + getpid() % 50; n < 400; n++) {
    if (!Exists("/tmp/.X" + std::to_string(n) + "-lock") && !Exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      number = n;
      break;
    }
  }
  ASSERT_GE(number, 0);
  std::string display = ":" + std::to_string(number);
  std::string screen = "320x240x24";
  const char* argv[] = {xvfb.c_str(), display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                        "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t server = -1;
  ASSERT_EQ(posix_spawn(&server, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Wait for the server to accept connections.
  bool up = false;
  for (bigtime_t end = system_time() + 10000000; system_time() < end;) {
    if (Display* d = XOpenDisplay(display.c_str())) {
      XCloseDisplay(d);
      up = true;
      break;
    }
    snooze(50000);
  }
  if (!up) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    FAIL() << "Xvfb did not start on " << display;
  }

  pid_t client = fork();
  ASSERT_GE(client, 0);
  if (client == 0)
    _exit(RunClient(display));
  int status = 0;
  waitpid(client, &status, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the client died";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the X screen did not show the window (see the messages above)";
}
