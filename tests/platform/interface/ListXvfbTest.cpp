// A window with a menu bar, a list and a text field on a real X display
// through SDL2, driven by real input (xdotool): the list is clicked,
// Shift-, Ctrl- and double-clicked and scrolled with the wheel; a menu
// opens above the small window and its item reaches the window; the text
// field is typed into and a Ctrl shortcut works while it has the focus.
// The screen is written to the test output folder.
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
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BScrollView.h"
#include "platform/interface/BStringItem.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;

namespace {

constexpr uint32 kInvoked = 'invk';
constexpr uint32 kAddRow = 'addr';
constexpr int kLeft = 40, kTop = 30;

class ControlsWindow : public BWindow {
public:
  ControlsWindow() : BWindow(BRect(kLeft, kTop, kLeft + 239, kTop + 339), "Controls", B_TITLED_WINDOW, 0) {
    fBar = new BMenuBar(BRect(0, 0, 239, 19), "bar");
    BMenu* file = new BMenu("File");
    // Longer than the window is wide, so the open menu reaches past it.
    file->AddItem(new BMenuItem("Add a row at the end of the list", new BMessage(kAddRow), 'N'));
    file->AddItem(new BMenuItem("Nothing else", new BMessage('none')));
    fBar->AddItem(file);
    AddChild(fBar);
    fList = new BListView(BRect(8, 28, 8 + 200, 28 + 250), "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
    for (int i = 0; i < 200; i++)
      fList->AddItem(new BStringItem(("photo " + std::to_string(100 + i) + ".jpg").c_str()));
    fList->SetInvocationMessage(new BMessage(kInvoked));
    AddChild(new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, false, true, B_FANCY_BORDER));
    fField = new BTextControl(BRect(8, 300, 231, 324), "field", "Note", "", nullptr);
    AddChild(fField);
  }
  ~ControlsWindow() override {
    while (BListItem* item = fList->RemoveItem(int32(0)))
      delete item;
  }
  void MessageReceived(BMessage* m) override {
    if (m->what == kAddRow) {
      fList->AddItem(new BStringItem("added"));
      return;
    }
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

  BMenuBar* fBar;
  BListView* fList;
  BTextControl* fField;
  std::atomic<int> fInvocations{0};
  std::atomic<int32> fInvokedIndex{-1};
};

bool WaitFor(const std::function<bool()>& condition) {
  return testwait::WaitUntil(condition);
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
  if (!WaitFor([&] { return ScreenPixel(d, kLeft + 100, kTop + 50) != 0; }))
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
  // A click on "File" opens the menu above the window, wider than it.
  auto rows = [&] { return w->Locked([w] { return w->fList->CountItems(); }); };
  auto centre = [](BRect r) { return std::make_pair(int((r.left + r.right) / 2), int((r.top + r.bottom) / 2)); };
  auto clickAt = [&](std::pair<int, int> at) {
    std::string sx = std::to_string(at.first), sy = std::to_string(at.second);
    return Xdo({"mousemove", sx.c_str(), sy.c_str(), "click", "1"});
  };
  if (status == 0) {
    auto title = w->Locked([w] { return w->ConvertToScreen(w->fBar->ConvertToParent(w->fBar->ItemAt(0)->Frame())); });
    if (!clickAt(centre(title)))
      status = Fail("xdotool failed");
    // The item's frame is known once the menu has been laid out to open.
    BRect item;
    WaitFor([&] {
      item = w->Locked([w] { return w->fBar->SubmenuAt(0)->ItemAt(0)->Frame(); });
      return item.Height() > 0;
    });
    BRect onScreen = item.OffsetByCopy(title.left, title.bottom + 1);
    int beyond = kLeft + 239 + 10;  // right of the window
    if (status == 0 && onScreen.right <= beyond)
      status = Fail("the menu is no wider than the window: the test shows nothing");
    if (status == 0 &&
        !WaitFor([&] { return ScreenPixel(d, beyond, int(onScreen.top + onScreen.Height() / 2)) != 0; }))
      status = Fail("the open menu does not show beyond the window's edge");
    SaveScreen(d, 0, 0, 420, 400, "menu-open-over-the-window");
    int before = rows();
    if (status == 0 && (!clickAt(centre(onScreen)) || !WaitFor([&] { return rows() == before + 1; })))
      status = Fail("choosing the menu item did not reach the window");
  }
  // Typing into the field, then the item's Ctrl shortcut while it has the
  // focus.
  if (status == 0) {
    auto field = w->Locked([w] { return w->fField->TextView()->ConvertToScreen(w->fField->TextView()->Bounds()); });
    int before = rows();
    if (!clickAt(centre(field)) || !Xdo({"type", "--delay", "40", "Gr\xc3\xbc\xc3\x9f" "e 5"}) ||
        !WaitFor([&] { return w->Locked([w] { return std::string(w->fField->Text()); }) == "Gr\xc3\xbc\xc3\x9f" "e 5"; }))
      status = Fail("the typed text did not arrive in the field");
    else if (!Xdo({"key", "ctrl+n"}) || !WaitFor([&] { return rows() == before + 1; }))
      status = Fail("Ctrl+N did not choose the menu item");
    snooze(200000);
    SaveScreen(d, 0, 0, 420, 400, "typed-into-the-field");
  }
  XCloseDisplay(d);
  if (w->LockWithTimeout(5000000) == B_OK)
    w->Quit();
  return status;
}

}  // namespace

TEST(ControlsXvfb, AWindowsMenuListAndTextFieldAnswerRealInput) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  if (access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "xdotool is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(640, 480, 120)) << x.Error();
  EXPECT_EQ(x.RunClient(RunClient), 0);
}
