// File panels on a real X display through SDL2, driven by real input
// (xdotool): a folder is opened with a double click, a file picked and
// opened with the Open button, and a name typed into a save panel; the
// screen is written to the test output folder at each step.
//
// The panels run in a child process (see XvfbSession).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/OS.h"
#include "tests/platform/storage/FilePanelTestSupport.h"
#include "tests/platform/storage/TempFolder.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;

namespace {

// Drives an open panel and then a save panel with xdotool on an Xvfb display and checks the
// messages they send. The test body prepares the folder and the server; the work happens in
// RunClient, which reports a failure as text on stderr and a result of 1, and the test compares
// that result with 0. Both panels send to one PanelTarget. Each step waits for its effect before
// the next input goes out, and once one has failed the later input is skipped while the closing
// calls still run.
constexpr int kScreenWidth = 800, kScreenHeight = 600;

// Polls every 10 ms; times are in microseconds, so the default limit is 15 s. The extra call after
// the loop catches a condition that came true during the last snooze. The condition runs many
// times, so it must bear being repeated.
bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 15000000) {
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

// A point of a view (or of row `row` of a list view) on the screen.
std::pair<std::string, std::string> OnScreen(BWindow* w, const char* view, int32 row = -1) {
  BPoint p;
  if (w->Lock()) {
    BView* v = w->FindView(view);
    BRect r = v->Bounds();
    // A row of -1 means the view as a whole. RowOf also returns -1 for a name that is not listed.
    if (row >= 0)
      r = static_cast<BListView*>(v)->ItemFrame(row);
    // ItemFrame and Bounds are both in the view's own coordinates, so one conversion serves a row
    // and a whole view.
    p = v->ConvertToScreen(BPoint(row >= 0 ? r.left + 30 : (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    w->Unlock();
  }
  return {std::to_string(int(p.x)), std::to_string(int(p.y))};
}

bool ClickAt(const std::pair<std::string, std::string>& at, const char* repeat = nullptr) {
  // The pointers refer to the strings in `at`, which must live until Xdo returns. With repeat "2"
  // the command is: mousemove X Y click --repeat 2 --delay 80 1, two presses 80 ms apart at one
  // point.
  std::vector<const char*> args = {"mousemove", at.first.c_str(), at.second.c_str(), "click"};
  if (repeat != nullptr) {
    args.insert(args.end(), {"--repeat", repeat, "--delay", "80"});
  }
  args.push_back("1");
  return Xdo(args);
}

// The panel's window once it is on the X screen: its middle is no longer
// black.
BWindow* WaitForPanel(Display* d, BFilePanel* panel) {
  BWindow* w = nullptr;
  bool up = WaitFor([&] {
    w = panel->Window();
    if (w == nullptr || w->FramesShown() == 0)
      return false;
    BRect f;
    if (!w->Lock())
      return false;
    f = w->Frame();
    w->Unlock();
    // Samples half way across and 4 pixels above the bottom edge: a frame with left 100, right 500
    // and bottom 400 is read at (300, 396).
    return ScreenPixel(d, int(f.left + f.Width() / 2), int(f.bottom - 4)) != 0;
  });
  return up ? w : nullptr;
}

int RunClient(const std::string& display, const std::string& folder) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return Fail("cannot open the display");
  PanelTarget* target = NewTarget();
  BMessenger messenger(target);
  entry_ref start = FolderRefOf(folder);
  int status = 0;

  BFilePanel open(B_OPEN_PANEL, &messenger, &start);
  open.Show();
  BWindow* w = WaitForPanel(d, &open);
  if (w == nullptr) {
    SaveScreen(d, 0, 0, kScreenWidth, kScreenHeight, "file-panel-xvfb-missing");
    status = Fail("the open panel never showed where it should");
  }
  // The test of status must come first here and below: when the panel never showed, w is NULL, and
  // the short circuit keeps RowOf and OnScreen from using it.
  if (status == 0 && (!ClickAt(OnScreen(w, "files", RowOf(w, "Holiday")), "2") ||
                      !WaitFor([&] { return PanelFolder(open) == folder + "/Holiday"; })))
    status = Fail("a double click did not open the folder");
  if (status == 0 && (!ClickAt(OnScreen(w, "files", RowOf(w, "beach.jpg"))) ||
                      !WaitFor([&] {
                        bool selected = false;
                        if (w->Lock()) {
                          // RowOf takes the window's lock again inside this one, which works
                          // because a window's lock nests within one thread.
                          selected = FileList(w)->CurrentSelection() == RowOf(w, "beach.jpg");
                          w->Unlock();
                        }
                        return selected;
                      })))
    status = Fail("a click did not select the file");
  snooze(200000);
  SaveScreen(d, 0, 0, kScreenWidth, kScreenHeight, "file-panel-xvfb-open");
  // Two messages are awaited because choosing a file sends the refs first and then B_CANCEL as the
  // panel closes.
  if (status == 0 && (!ClickAt(OnScreen(w, "default")) || !WaitFor([&] { return target->Results().size() >= 2; })))
    status = Fail("the Open button sent nothing");
  if (status == 0) {
    std::vector<PanelResult> r = target->Results();
    if (r[0].what != B_REFS_RECEIVED || r[0].refs.size() != 1 || r[0].refs[0].name != "beach.jpg" ||
        r[0].refs[0].directory != folder + "/Holiday" || r[1].what != B_CANCEL || r[1].source != &open)
      status = Fail("the open panel sent the wrong messages");
  }

  // Without this the open panel's two messages would satisfy the wait for two results after
  // Return, and the checks would read them.
  target->Clear();
  BFilePanel save(B_SAVE_PANEL, &messenger, &start);
  save.Show();
  w = WaitForPanel(d, &save);
  if (w == nullptr)
    status = Fail("the save panel never showed");
  // Keys go to the window under the pointer (no window manager runs).
  if (status == 0 && (!ClickAt(OnScreen(w, "name")) || !Xdo({"type", "--delay", "30", "My \"trip\".png"}) ||
                      !WaitFor([&] {
                        std::string text;
                        if (w->Lock()) {
                          // The whole text is compared, since the characters arrive 30 ms apart
                          // and Return must not be sent before the last one.
                          text = NameField(w)->Text();
                          w->Unlock();
                        }
                        return text == "My \"trip\".png";
                      })))
    status = Fail("the typed name did not reach the name field");
  snooze(200000);
  SaveScreen(d, 0, 0, kScreenWidth, kScreenHeight, "file-panel-xvfb-save");
  if (status == 0 && (!Xdo({"key", "Return"}) || !WaitFor([&] { return target->Results().size() >= 2; })))
    status = Fail("Enter saved nothing");
  if (status == 0) {
    std::vector<PanelResult> r = target->Results();
    if (r[0].what != B_SAVE_REQUESTED || r[0].name != "My \"trip\".png" || r[0].directory != FolderRefOf(folder) ||
        r[1].what != B_CANCEL || r[1].source != &save)
      status = Fail("the save panel sent the wrong messages");
  }
  XCloseDisplay(d);
  CloseWindow(target);
  return status;
}

}  // namespace

TEST(FilePanelXvfb, RealClicksAndTypingChooseAFileAndAName) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  if (access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "xdotool is not installed";
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_EQ(mkdir((folder / "Holiday").c_str(), 0755), 0);
  for (const char* name : {"Holiday/beach.jpg", "Holiday/sunset.png", "notes.txt"})
    ASSERT_TRUE(folder.Write(name, "x"));
  // PanelFolder gives a path with links resolved and is compared as a string, so the expected base
  // must be resolved too.
  std::string base = RealPath(folder.Path());
  XvfbSession x;
  ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight)) << x.Error();
  EXPECT_EQ(x.RunClient([&](const std::string& display) { return RunClient(display, base); }), 0);
}
