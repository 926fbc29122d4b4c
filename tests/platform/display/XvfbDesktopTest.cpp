// The desktop as the X server has it, through the SDL2 backend and real
// input (XTEST, by xdotool): where the pointer is, which window holds the
// keyboard focus, and the monitors of a RandR layout. No window manager
// runs, as on a bare X server. Each case runs its client in a child process
// (see XvfbSession); the client prints what went wrong on stderr.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/display/DisplayServer.h"
#include "platform/display/headless/HeadlessHarness.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XvfbMonitors.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;
using testwait::WaitUntil;

namespace {

constexpr bigtime_t kPatience = 10000000;

class Plain : public BView {
public:
  Plain(BRect r, rgb_color c) : BView(r, "plain", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) { SetViewColor(c); }
};

BWindow* ShowPlain(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   rgb_color colour) {
  BWindow* w = new BWindow(frame, title, look, feel, flags);
  w->AddChild(new Plain(w->Bounds(), colour));
  w->Show();
  return w;
}

void Close(BWindow* w) {
  if (w->Lock())
    w->Quit();
}

bool ScreenShows(Display* d, int x, int y, uint32 rgb) {
  return WaitUntil([&] { return ScreenPixel(d, x, y) == rgb; }, kPatience);
}

std::string Text(BRect r) {
  char s[96];
  std::snprintf(s, sizeof s, "(%g, %g, %g, %g)", r.left, r.top, r.right, r.bottom);
  return s;
}

BPoint ViewPointer(BWindow* w, uint32* buttons) {
  BPoint p(-1, -1);
  if (w->Lock()) {
    w->ChildAt(0)->GetMouse(&p, buttons, false);
    w->Unlock();
  }
  return p;
}

bool HasXdotool() {
  return access("/usr/bin/xdotool", X_OK) == 0;
}

// Runs client on a fresh Xvfb of the given size, with monitors laid out
// when any are given.
void RunOnXvfb(int width, int height, const std::vector<MonitorRect>& monitors, int (*client)(const std::string&)) {
  XvfbSession x;
  ASSERT_TRUE(x.Start(width, height)) << x.Error();
  if (!monitors.empty()) {
    ASSERT_TRUE(SetMonitors(x.DisplayName(), monitors)) << "the X server has no RandR 1.5 monitors";
  }
  int status = x.RunClient(client);
  x.Stop();
  ASSERT_GE(status, 0) << "the client died";
  EXPECT_EQ(status, 0) << "see the client's messages above";
}

int PointerClient(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  BWindow* w = ShowPlain(BRect(40, 30, 139, 79), "pointer", B_BORDERED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
                         {0, 128, 255, 255});
  int status = 0;
  if (!ScreenShows(d, 40, 30, 0x0080ff)) {
    std::fprintf(stderr, "the window did not appear\n");
    status = 1;
  }
  // Over the window, then away from every window of ours with a button
  // held (only the X server can tell that), then back over the window.
  struct Step {
    std::vector<const char*> xdotool;
    BPoint screen;
    uint32 buttons;
  };
  const Step steps[] = {
    {{"mousemove", "72", "50"}, BPoint(72, 50), 0},
    {{"mousemove", "300", "200", "mousedown", "1"}, BPoint(300, 200), B_PRIMARY_MOUSE_BUTTON},
    {{"mouseup", "1", "mousemove", "250", "20"}, BPoint(250, 20), 0},
    {{"mousemove", "45", "35"}, BPoint(45, 35), 0},
  };
  for (const Step& s : steps) {
    if (status != 0)
      break;
    if (!RunProgram("xdotool", s.xdotool)) {
      std::fprintf(stderr, "xdotool failed\n");
      status = 1;
      break;
    }
    BPoint expected(s.screen.x - 40, s.screen.y - 30);
    uint32 buttons = 0;
    if (!WaitUntil([&] { return ViewPointer(w, &buttons) == expected && buttons == s.buttons; }, kPatience)) {
      BPoint p = ViewPointer(w, &buttons);
      std::fprintf(stderr, "pointer at (%g, %g) on the screen: GetMouse gives (%g, %g) buttons %u, expected (%g, %g) buttons %u\n",
                   s.screen.x, s.screen.y, p.x, p.y, buttons, expected.x, expected.y, s.buttons);
      status = 1;
    }
  }
  Close(w);
  XCloseDisplay(d);
  return status;
}

int FocusClient(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  BWindow* main = ShowPlain(BRect(20, 20, 119, 79), "main", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
                            {255, 0, 0, 255});
  int status = 0;
  Window mainX = 0;
  auto focus = [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(d, &f, &revert);
    return f;
  };
  if (!ScreenShows(d, 20, 20, 0xff0000) ||
      !WaitUntil([&] { return (mainX = FindWindowNamed(d, "main")) != 0 && focus() == mainX && main->IsActive(); },
                 kPatience)) {
    std::fprintf(stderr, "the main window did not appear with the focus\n");
    Close(main);
    XCloseDisplay(d);
    return 1;
  }
  // A tooltip and a floating panel that avoids focus, shown and activated
  // as their owners do.
  BWindow* tip = ShowPlain(BRect(150, 20, 189, 39), "tip", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
                           B_AVOID_FOCUS, {255, 255, 128, 255});
  BWindow* panel = ShowPlain(BRect(150, 60, 209, 99), "panel", B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL,
                             B_AVOID_FOCUS, {0, 255, 0, 255});
  if (!ScreenShows(d, 150, 20, 0xffff80) || !ScreenShows(d, 150, 60, 0x00ff00)) {
    std::fprintf(stderr, "the windows that avoid focus did not appear\n");
    status = 1;
  }
  // A window manager learns it from the hints: no keyboard input.
  Window panelX = FindWindowNamed(d, "panel");
  XWMHints* hints = panelX != 0 ? XGetWMHints(d, panelX) : nullptr;
  if (hints == nullptr || !(hints->flags & InputHint) || hints->input) {
    std::fprintf(stderr, "the panel's X window does not refuse input\n");
    status = 1;
  }
  if (hints != nullptr)
    XFree(hints);
  for (BWindow* w : {tip, panel})
    if (w->Lock()) {
      w->Activate();
      w->Unlock();
    }
  headless::WaitForIdle();
  XSync(d, False);
  if (focus() != mainX || !main->IsActive()) {
    std::fprintf(stderr, "the focus moved from the main window (to 0x%lx)\n", focus());
    status = 1;
  }
  Close(panel);
  Close(tip);
  Close(main);
  XCloseDisplay(d);
  return status;
}

// Two monitors side by side on one X screen of 520 x 240: the primary of
// 320 x 240 at the origin and one of 200 x 150 right of it.
const std::vector<MonitorRect> kLayout = {{0, 0, 320, 240}, {320, 0, 200, 150}};
const BRect kLeft(0, 0, 319, 239), kRight(320, 0, 519, 149);

int MonitorClient(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  int status = 0;
  auto expect = [&](const char* what, BRect got, BRect wanted) {
    if (got != wanted) {
      std::fprintf(stderr, "%s: %s, expected %s\n", what, Text(got).c_str(), Text(wanted).c_str());
      status = 1;
    }
  };
  std::vector<BRect> monitors = display::DisplayServer::Get().MonitorFrames();
  if (monitors != std::vector<BRect>{kLeft, kRight}) {
    std::fprintf(stderr, "%zu monitors:", monitors.size());
    for (BRect m : monitors)
      std::fprintf(stderr, " %s", Text(m).c_str());
    std::fprintf(stderr, "\n");
    status = 1;
  }
  expect("the main screen", BScreen().Frame(), kLeft);
  expect("screen 1", BScreen(screen_id{1}).Frame(), kRight);

  BWindow* left = ShowPlain(BRect(20, 20, 79, 59), "left", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
                            {255, 0, 0, 255});
  BWindow* right = ShowPlain(BRect(400, 40, 459, 79), "right", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
                             {0, 0, 255, 255});
  // Mostly on the right monitor, though it starts on the left one.
  BWindow* across = ShowPlain(BRect(300, 100, 379, 139), "across", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
                              {255, 255, 0, 255});
  for (BWindow* w : {left, right, across}) {
    if (!w->Lock())
      continue;
    BRect screen = BScreen(w).Frame();
    BRect frame = w->Frame();
    w->Unlock();
    expect(w->Title(), screen, frame.left < 300 ? kLeft : kRight);
  }

  // A borderless window of the right monitor's size at its left-top is
  // full screen there, and only there.
  BWindow* full = ShowPlain(kRight, "full", B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, {0, 255, 0, 255});
  if (!ScreenShows(d, 320, 0, 0x00ff00) || !ScreenShows(d, 519, 149, 0x00ff00)) {
    std::fprintf(stderr, "the full-screen window did not cover the right monitor\n");
    status = 1;
  }
  if (ScreenPixel(d, 319, 0) == 0x00ff00 || ScreenPixel(d, 519, 150) == 0x00ff00) {
    std::fprintf(stderr, "the full-screen window reaches past the right monitor\n");
    status = 1;
  }
  Window fullX = FindWindowNamed(d, "full");
  if (fullX == 0 || !HasNetWmState(d, fullX, "_NET_WM_STATE_FULLSCREEN")) {
    std::fprintf(stderr, "the window on the right monitor is not full screen\n");
    status = 1;
  }
  // Moved and sized to the left monitor, it is full screen there.
  if (full->Lock()) {
    full->MoveTo(0, 0);
    full->ResizeTo(kLeft.Width(), kLeft.Height());
    full->Unlock();
  }
  if (!ScreenShows(d, 0, 0, 0x00ff00) || !ScreenShows(d, 319, 239, 0x00ff00) || ScreenPixel(d, 320, 0) == 0x00ff00) {
    std::fprintf(stderr, "the full-screen window did not move to the left monitor\n");
    status = 1;
  }
  if (full->Lock()) {
    expect("the full-screen window's frame", full->Frame(), kLeft);
    expect("its screen", BScreen(full).Frame(), kLeft);
    full->Unlock();
  }
  // Lower by ten rows it covers no monitor and is left where it is put.
  if (full->Lock()) {
    full->MoveTo(0, 10);
    full->Unlock();
  }
  if (!ScreenShows(d, 0, 249 - 10, 0x00ff00) || !WaitUntil([&] { return ScreenPixel(d, 0, 9) != 0x00ff00; }, kPatience)) {
    std::fprintf(stderr, "the window did not leave the monitor's frame\n");
    status = 1;
  }
  for (BWindow* w : {full, across, right, left})
    Close(w);
  XCloseDisplay(d);
  return status;
}

}  // namespace

TEST(XvfbDesktop, ThePointerFollowsRealInputOverOurWindowsAndElsewhere) {
  if (FindXvfb().empty() || !HasXdotool())
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  RunOnXvfb(320, 240, {}, PointerClient);
}

TEST(XvfbDesktop, WindowsThatAvoidFocusNeverTakeItWhenShownOrActivated) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  RunOnXvfb(320, 240, {}, FocusClient);
}

TEST(XvfbDesktop, EachMonitorOfTheLayoutHasItsOwnFrameAndFullScreenWindows) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  RunOnXvfb(520, 240, kLayout, MonitorClient);
}
