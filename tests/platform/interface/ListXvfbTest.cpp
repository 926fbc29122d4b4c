// The controls on a real X display through SDL2, driven by real input
// (xdotool): a list in a scroll view is clicked, Shift-clicked,
// double-clicked and scrolled with the wheel, and the screen is written to
// the test output folder.
//
// The window side runs in a child process (see XvfbSession).

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/interface/BListView.h"
#include "platform/interface/BScrollView.h"
#include "platform/interface/BStringItem.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;

namespace {

constexpr uint32 kInvoked = 'invk';
constexpr int kLeft = 40, kTop = 30;

class ControlsWindow : public BWindow {
public:
  ControlsWindow() : BWindow(BRect(kLeft, kTop, kLeft + 239, kTop + 299), "Controls", B_TITLED_WINDOW, 0) {
    fList = new BListView(BRect(8, 8, 8 + 200, 8 + 250), "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
    for (int i = 0; i < 200; i++)
      fList->AddItem(new BStringItem(("photo " + std::to_string(100 + i) + ".jpg").c_str()));
    fList->SetInvocationMessage(new BMessage(kInvoked));
    AddChild(new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, false, true, B_FANCY_BORDER));
  }
  ~ControlsWindow() override {
    while (BListItem* item = fList->RemoveItem(int32(0)))
      delete item;
  }
  void MessageReceived(BMessage* m) override {
    if (m->what == kInvoked) {
      fInvokedIndex = m->GetInt32("index", -1);
      fInvocations++;
      return;
    }
    BWindow::MessageReceived(m);
  }
  // Runs f with the window locked.
  template <typename F>
  auto Locked(F f) {
    Lock();
    auto result = f();
    Unlock();
    return result;
  }
  std::vector<int32> Selected() {
    return Locked([this] {
      std::vector<int32> out;
      for (int32 i = 0; i < fList->CountItems(); i++)
        if (fList->IsItemSelected(i))
          out.push_back(i);
      return out;
    });
  }
  // The screen point in the middle of list row i (with the list unscrolled).
  std::pair<int, int> RowOnScreen(int32 i) {
    return Locked([this, i] {
      BRect r = fList->ConvertToScreen(fList->ItemFrame(i));
      return std::make_pair(int(r.left + 30), int((r.top + r.bottom) / 2));
    });
  }

  BListView* fList;
  std::atomic<int> fInvocations{0};
  std::atomic<int32> fInvokedIndex{-1};
};

bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 10000000) {
  for (bigtime_t end = system_time() + timeout; system_time() < end; snooze(10000))
    if (condition())
      return true;
  return condition();
}

bool Xdo(std::vector<const char*> args) {
  return RunProgram("xdotool", std::move(args));
}

int Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

int RunClient(const std::string& display) {
  auto* w = new ControlsWindow;
  w->Show();
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return Fail("cannot open the display");
  int status = 0;
  auto click = [&](int32 row, const char* modifier, const char* repeat) {
    auto [x, y] = w->RowOnScreen(row);
    std::string sx = std::to_string(x), sy = std::to_string(y);
    std::vector<const char*> args = {"mousemove", sx.c_str(), sy.c_str()};
    if (modifier != nullptr) {
      args.push_back("keydown");
      args.push_back(modifier);
    }
    args.push_back("click");
    if (repeat != nullptr) {
      args.push_back("--repeat");
      args.push_back(repeat);
      args.push_back("--delay");
      args.push_back("80");
    }
    args.push_back("1");
    if (modifier != nullptr) {
      args.push_back("keyup");
      args.push_back(modifier);
    }
    return Xdo(args);
  };
  // Wait until the list is on the screen before clicking it.
  if (!WaitFor([&] { return ScreenPixel(d, kLeft + 100, kTop + 30) != 0; }))
    status = Fail("the window never showed");
  if (status == 0 && (!click(2, nullptr, nullptr) ||
                      !WaitFor([&] { return w->Selected() == std::vector<int32>{2}; })))
    status = Fail("a click did not select row 2");
  if (status == 0 && (!click(5, "shift", nullptr) ||
                      !WaitFor([&] { return w->Selected() == std::vector<int32>{2, 3, 4, 5}; })))
    status = Fail("a Shift-click did not select rows 2 to 5");
  if (status == 0 && (!click(7, "ctrl", nullptr) ||
                      !WaitFor([&] { return w->Selected() == std::vector<int32>{2, 3, 4, 5, 7}; })))
    status = Fail("a Ctrl-click did not add row 7");
  SaveScreen(d, 0, 0, 320, 360, "list-selected");
  if (status == 0 && (!click(3, nullptr, "2") || !WaitFor([&] { return w->fInvocations.load() == 1; }) ||
                      w->fInvokedIndex != 3))
    status = Fail("a double click did not invoke row 3");
  // The wheel, down three notches over the list.
  if (status == 0) {
    auto [x, y] = w->RowOnScreen(4);
    std::string sx = std::to_string(x), sy = std::to_string(y);
    if (!Xdo({"mousemove", sx.c_str(), sy.c_str(), "click", "--repeat", "3", "--delay", "50", "5"}) ||
        !WaitFor([&] { return w->Locked([w] { return w->fList->Bounds().top > 0; }); }))
      status = Fail("the wheel did not scroll the list");
    else if (!w->Locked([w] { return w->fList->ScrollBar(B_VERTICAL)->Value() == w->fList->Bounds().top; }))
      status = Fail("the scroll bar does not follow the wheel");
    snooze(200000);
    SaveScreen(d, 0, 0, 320, 360, "list-scrolled");
  }
  XCloseDisplay(d);
  if (w->Lock())
    w->Quit();
  return status;
}

}  // namespace

TEST(ControlsXvfb, AListAnswersRealClicksModifiersDoubleClicksAndTheWheel) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  if (access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "xdotool is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(640, 480, 120)) << x.Error();
  EXPECT_EQ(x.RunClient(RunClient), 0);
}
