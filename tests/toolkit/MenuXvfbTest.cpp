// Menus on the real display path: an X server (Xvfb), the SDL2 backend,
// and real pointer and key events (xdotool). A window much smaller than
// its menus gets the application's two menus from the menu builder; a
// click on a title must show the whole menu on the X screen, over the
// window and past its edges, and a click on an item, the keys, or a click
// outside must do what a user expects. Screenshots of each step go to the
// test's output folder.
//
// The window runs in a child process (see XvfbSession).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/ControlLook.h"
#include "platform/kernel/OS.h"
#include "tests/platform/interface/MenuTestSupport.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"
#include "toolkit/TWindow.h"

using namespace xvfbtest;

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32 kPanel = 0xd8d8d8, kRed = 0xff0000, kBlack = 0x000000;

class MenuWnd : public menutest::Recording<TWindow> {
public:
  MenuWnd()
    : menutest::Recording<TWindow>(nullptr, false, BRect(40, 30, 159, 89), "Menus", B_BORDERED_WINDOW, 0, false,
                                   B_CURRENT_WORKSPACE) {
    static const uint32 fileCodes[] = {'0002', 0, '0003', 0, B_ABOUT_REQUESTED, 0, B_QUIT_REQUESTED};
    static const uint32 showCodes[] = {'0010', '0011', '0012'};
    AddMenu(7, "File|Save ListS|-|Select AllA|-|About Zivezerez |-|QuitQ", fileCodes);
    AddMenu(3, "Slideshow|GoG|ManualM|ThumbnailsT", showCodes);
    // Red content, so that a menu drawn over it shows.
    BView* content = new BView(GetUseableRect(), "content", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    content->SetViewColor(255, 0, 0);
    AddChild(content);
  }
  BMenuBar* Bar() const { return fMenuBar; }
  // "Quit" asks the window to quit: recorded, and refused so that the
  // test goes on.
  bool QuitRequested() override {
    BMessage m(B_QUIT_REQUESTED);
    menutest::Recording<TWindow>::MessageReceived(&m);
    return false;
  }
};

void Screenshot(Display* d, const char* name) {
  SaveScreen(d, 0, 0, kWidth, kHeight, name);
}

bool Xdo(std::vector<const char*> args) {
  if (RunProgram("xdotool", args))
    return true;
  std::fprintf(stderr, "xdotool %s failed\n", args.empty() ? "" : args[0]);
  return false;
}

std::string Num(float v) {
  return std::to_string(static_cast<int>(v));
}

bool WaitForCode(MenuWnd* w, uint32 code) {
  bigtime_t end = system_time() + 10000000;
  while (system_time() < end) {
    for (uint32 c : w->Received())
      if (c == code)
        return true;
    snooze(10000);
  }
  std::fprintf(stderr, "the code 0x%08x did not arrive\n", code);
  return false;
}

// Where the menu of title i opens and where its items lie, on the screen:
// below the bar, at the title's left edge.
struct Layout {
  BPoint title;
  float menuLeft, menuTop;
  std::vector<BRect> items;
};

Layout MenuLayout(MenuWnd* w, int32 i) {
  Layout l;
  if (!w->Lock())
    return l;
  BMenuBar* bar = w->Bar();
  BRect t = bar->ItemAt(i)->Frame();
  l.title = w->ConvertToScreen(bar->ConvertToParent(menutest::Centre(t)));
  l.menuLeft = w->Frame().left + t.left;
  l.menuTop = w->Frame().top + bar->Frame().bottom + 1;
  BMenu* menu = bar->SubmenuAt(i);
  for (int32 j = 0; j < menu->CountItems(); j++)
    l.items.push_back(menu->ItemAt(j)->Frame().OffsetByCopy(l.menuLeft, l.menuTop));
  w->Unlock();
  return l;
}

int RunClient(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  MenuWnd* w = new MenuWnd;
  w->Show();
  int status = 0;
  // The window: bar on top, red below; the screen beyond it black.
  if (!ScreenShows(d, "the window", {{45, 33, kPanel}, {100, 70, kRed}, {100, 120, kBlack}, {45, 160, kBlack}}))
    status = 1;
  Screenshot(d, "1-window");

  // A real click on "File" opens the menu above the window, reaching far
  // below and beside it.
  Layout file = MenuLayout(w, 0);
  if (status == 0 && !Xdo({"mousemove", Num(file.title.x).c_str(), Num(file.title.y).c_str(), "click", "1"}))
    status = 1;
  for (bigtime_t end = system_time() + 10000000; file.items.back().Height() <= 0 && system_time() < end;) {
    snooze(10000);
    file = MenuLayout(w, 0);
  }
  BRect selectAll = file.items[2];
  BRect quit = file.items[6];
  auto closed = [&](const char* what) {
    return ScreenShows(d, what, {{100, 70, kRed}, {int(quit.left) + 4, int(quit.top) + 2, kBlack}});
  };
  if (status == 0 && !ScreenShows(d, "the File menu open",
                                  {{int(file.menuLeft) + 4, int(selectAll.top) + 2, kPanel},
                                   {int(quit.left) + 4, int(quit.top) + 2, kPanel},
                                   {int(quit.right) - 2, int(quit.bottom), kPanel}}))
    status = 1;
  Screenshot(d, "2-file-menu-open");
  if (status == 0 && quit.bottom <= 89)
    std::fprintf(stderr, "the menu fits in the window: the test shows nothing\n"), status = 1;

  // Over "Select All" it highlights; a click chooses it and closes.
  BPoint item = menutest::Centre(selectAll);
  if (status == 0 &&
      (!Xdo({"mousemove", Num(item.x).c_str(), Num(item.y).c_str()}) ||
       !ScreenShows(d, "Select All highlighted", {{int(selectAll.left) + 2, int(item.y), 0x6698cb}})))
    status = 1;
  Screenshot(d, "3-select-all-highlighted");
  if (status == 0 && (!Xdo({"click", "1"}) || !WaitForCode(w, '0003') || !closed("the menu closed after a choice")))
    status = 1;
  Screenshot(d, "4-chosen");

  // The keys: open Slideshow, Down, Enter chooses "Go".
  Layout show = MenuLayout(w, 1);
  if (status == 0 && !Xdo({"mousemove", Num(show.title.x).c_str(), Num(show.title.y).c_str(), "click", "1"}))
    status = 1;
  for (bigtime_t end = system_time() + 10000000; show.items.back().Height() <= 0 && system_time() < end;) {
    snooze(10000);
    show = MenuLayout(w, 1);
  }
  if (status == 0 &&
      (!ScreenShows(d, "the Slideshow menu open", {{int(show.menuLeft) + 4, int(show.items[2].top) + 2, kPanel}}) ||
       !Xdo({"key", "Down"}) ||
       !ScreenShows(d, "Go highlighted", {{int(show.items[0].left) + 2, int(show.items[0].top) + 4, 0x6698cb}})))
    status = 1;
  Screenshot(d, "5-slideshow-by-keys");
  if (status == 0 && (!Xdo({"key", "Return"}) || !WaitForCode(w, '0010')))
    status = 1;

  // A click outside every window closes the menu and chooses nothing.
  size_t before = w->Received().size();
  if (status == 0 &&
      (!Xdo({"mousemove", Num(file.title.x).c_str(), Num(file.title.y).c_str(), "click", "1"}) ||
       !ScreenShows(d, "the File menu open again", {{int(quit.left) + 4, int(quit.top) + 2, kPanel}}) ||
       !Xdo({"mousemove", "300", "220", "click", "1"}) || !closed("the menu closed by a click outside")))
    status = 1;
  Screenshot(d, "6-closed-by-click-outside");
  if (status == 0 && w->Received().size() != before)
    std::fprintf(stderr, "a click outside chose something\n"), status = 1;

  // Ctrl+Q, the shortcut of "Quit", with the window focused.
  if (status == 0 && (!Xdo({"mousemove", "100", "70", "click", "1"}) || !Xdo({"key", "ctrl+q"}) ||
                      !WaitForCode(w, B_QUIT_REQUESTED)))
    status = 1;

  if (w->Lock())
    w->Quit();
  XCloseDisplay(d);
  return status;
}

}  // namespace

TEST(MenuXvfb, RealClicksAndKeysWorkTheMenusOfASmallWindow) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  if (access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "xdotool is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 211)) << x.Error();
  int status = x.RunClient(RunClient);
  x.Stop();
  ASSERT_GE(status, 0) << "the client died";
  EXPECT_EQ(status, 0) << "the menus did not work on the X screen (see the messages above)";
}
