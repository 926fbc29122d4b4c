// The real display path end to end: an X server (Xvfb) on a free display
// number, a window through the SDL2 backend, and a screenshot of the X
// screen that must show what the window's backing store holds.
//
// The window side runs in a child process (see XvfbSession).

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;

namespace {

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

// The child: shows the window and checks the X screen. Exit status 0 on
// success; messages on stderr.
int RunClient(const std::string& display) {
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
      if (ScreenPixel(d, p.x, p.y) != p.rgb)
        ok = false;
    if (!ok)
      snooze(20000);
  }
  int status = 0;
  if (!ok) {
    for (const Probe& p : probes)
      std::fprintf(stderr, "(%d, %d): 0x%06x, expected 0x%06x\n", p.x, p.y, ScreenPixel(d, p.x, p.y), p.rgb);
    status = 1;
  }
  // Outside the window the screen stays as Xvfb made it.
  if (ok && ScreenPixel(d, 39, 30) == 0xff0000) {
    std::fprintf(stderr, "the window reaches past its frame\n");
    status = 1;
  }
  // A real click through the X server reaches the view in its coordinates.
  if (status == 0 && access("/usr/bin/xdotool", X_OK) == 0) {
    if (!RunProgram("xdotool", {"mousemove", "65", "50", "click", "1"})) {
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
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(320, 240, 91)) << x.Error();
  int status = x.RunClient(RunClient);
  x.Stop();
  ASSERT_GE(status, 0) << "the client died";
  EXPECT_EQ(status, 0) << "the X screen did not show the window (see the messages above)";
}

// SDL wakes its event loop from other threads by sending an event to one of
// its windows; when that window is destroyed first, the server answers
// with an error. Xlib's default handler would end the program for it.
TEST(XvfbEndToEnd, AnErrorAboutAWindowThatHasGoneEndsNothing) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(320, 240)) << x.Error();
  int status = x.RunClient([](const std::string& display) {
    BWindow* w = new BWindow(BRect(10, 10, 59, 59), "gone", B_BORDERED_WINDOW, 0);
    w->Show();
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr)
      return 2;
    // A window made and destroyed again: its id names nothing now.
    Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, gone);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.format = 32;
    XSendEvent(d, gone, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
    if (w->Lock())
      w->Quit();
    return 0;
  });
  x.Stop();
  EXPECT_EQ(status, 0) << "the program ended on the error";
}
