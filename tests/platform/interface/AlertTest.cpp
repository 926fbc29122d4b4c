// Alerts on the headless display: what Go returns for each button and for
// Enter and Escape, that the alert deletes itself, that a window waiting in
// Go keeps drawing, that quitting an open alert releases its caller, and
// the layout by button width and alert type.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BScreen.h"
#include "tests/platform/interface/ControlTestSupport.h"

namespace {

bool WindowExists(BWindow* w) {
  for (BWindow* x : BWindow::AllWindows())
    if (x == w)
      return true;
  return false;
}

// Waits until the alert's window is on the display.
bool AlertShown(BAlert* a) {
  return headless::WaitUntil([&] {
    bool shown = false;
    return WindowExists(a) && headless::NativeState(a, nullptr, &shown) && shown;
  });
}

BPoint ButtonCentre(BAlert* a, int32 index) {
  BPoint p;
  Locked(a, [&] { p = CentreInWindow(a->ButtonAt(index)); });
  return p;
}

// Go on a thread of its own, as a thread that is not a window calls it.
class GoThread {
public:
  explicit GoThread(BAlert* a) : fThread([this, a] {
    fResult = a->Go();
    fDone = true;
  }) {}
  ~GoThread() { fThread.join(); }
  bool WaitDone() { return headless::WaitUntil([&] { return fDone.load(); }); }
  bool Done() const { return fDone; }
  int32 Result() const { return fResult; }

private:
  std::atomic<int32> fResult{-99};
  std::atomic<bool> fDone{false};
  std::thread fThread;
};

// A window that opens an alert from its own thread: it paints itself red,
// then waits in Go.
class CallerWindow : public BWindow {
public:
  static constexpr uint32 kAsk = four_char_code("ask!");
  CallerWindow() : BWindow(BRect(0, 0, 99, 99), "caller", B_TITLED_WINDOW, 0) {
    fView = new BView(Bounds(), "paint", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    fView->SetViewColor(0, 0, 255);
    AddChild(fView);
  }
  void MessageReceived(BMessage* m) override {
    if (m->what == kAsk) {
      fView->SetViewColor(255, 0, 0);
      BAlert* alert = new BAlert("Question", "Go on?", "No", "Yes");
      fAlert = alert;
      fResult = alert->Go();
      fAnswered = true;
      return;
    }
    BWindow::MessageReceived(m);
  }
  BView* fView;
  std::atomic<BAlert*> fAlert{nullptr};
  std::atomic<int32> fResult{-99};
  std::atomic<bool> fAnswered{false};
};

}  // namespace

TEST(Alert, GoReturnsTheIndexOfTheButtonClickedAndTheAlertDeletesItself) {
  for (int32 which = 0; which < 3; which++) {
    SCOPED_TRACE(which);
    BAlert* a = new BAlert("Choose", "Pick one of three.", "One", "Two", "Three");
    GoThread go(a);
    ASSERT_TRUE(AlertShown(a));
    EXPECT_FALSE(go.Done());  // Go blocks until a choice
    Click(a, ButtonCentre(a, which));
    ASSERT_TRUE(go.WaitDone());
    EXPECT_EQ(go.Result(), which);
    EXPECT_TRUE(headless::WaitUntil([&] { return !WindowExists(a); }));
  }
}

TEST(Alert, EnterChoosesTheLastButtonAndEscapeTheCancelOne) {
  struct Case {
    const char* what;
    std::vector<const char*> buttons;
    int32 escapeButton;  // given B_ESCAPE as its shortcut; -1: none
    std::string key;
    int32 expected;      // -2: the key does nothing, the alert stays
  };
  const Case cases[] = {
    {"Enter, three buttons", {"A", "B", "C"}, -1, "\n", 2},
    {"Enter, one button", {"OK"}, -1, "\n", 0},
    {"Escape, one button", {"OK"}, -1, "\x1b", 0},
    {"Escape, a cancel button", {"Cancel", "Delete"}, 0, "\x1b", 0},
    {"Escape, no cancel button", {"Keep", "Delete"}, -1, "\x1b", -2},
    {"a letter shortcut, either case", {"Keep", "Delete"}, -1, "D", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* b[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < c.buttons.size(); i++)
      b[i] = c.buttons[i];
    BAlert* a = new BAlert("Keys", "Press a key.", b[0], b[1], b[2], B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    if (c.escapeButton >= 0)
      a->SetShortcut(c.escapeButton, B_ESCAPE);
    if (std::string(c.what).find("letter") != std::string::npos)
      a->SetShortcut(1, 'd');
    GoThread go(a);
    ASSERT_TRUE(AlertShown(a));
    headless::KeyDown(a, c.key);
    if (c.expected == -2) {
      ASSERT_TRUE(headless::WaitForIdle());
      EXPECT_FALSE(go.Done());
      headless::KeyDown(a, "\n");
      ASSERT_TRUE(go.WaitDone());
      EXPECT_EQ(go.Result(), static_cast<int32>(c.buttons.size()) - 1);
    } else {
      ASSERT_TRUE(go.WaitDone());
      EXPECT_EQ(go.Result(), c.expected);
    }
    EXPECT_TRUE(headless::WaitUntil([&] { return !WindowExists(a); }));
  }
}

TEST(Alert, AWindowWaitingInGoKeepsDrawingAndGetsTheAnswer) {
  CallerWindow* w = new CallerWindow;
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(Shown(w).At(50, 50), 0xff0000ffu);
  w->PostMessage(CallerWindow::kAsk);
  ASSERT_TRUE(headless::WaitUntil([&] { return w->fAlert.load() != nullptr; }));
  BAlert* a = w->fAlert;
  ASSERT_TRUE(AlertShown(a));
  // The caller is still inside Go, and what it invalidated before is on
  // the screen.
  EXPECT_TRUE(headless::WaitUntil([&] { return Shown(w).At(50, 50) == 0xffff0000u; }));
  EXPECT_FALSE(w->fAnswered);
  // Input to the caller waits: the alert is modal.
  EXPECT_EQ(w->LockWithTimeout(10000), B_TIMED_OUT);
  Click(a, ButtonCentre(a, 1));
  ASSERT_TRUE(headless::WaitUntil([&] { return w->fAnswered.load(); }));
  EXPECT_EQ(w->fResult, 1);
  EXPECT_TRUE(headless::WaitUntil([&] { return !WindowExists(a); }));
  CloseWindow(w);
}

TEST(Alert, QuittingAnOpenAlertReleasesItsCallerWithMinusOne) {
  // A plain thread waiting.
  {
    BAlert* a = new BAlert("Quit", "Closed from outside.", "OK");
    GoThread go(a);
    ASSERT_TRUE(AlertShown(a));
    BMessenger(a).SendMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(go.WaitDone());
    EXPECT_EQ(go.Result(), -1);
  }
  // A window waiting, told to quit too, as the application does with every
  // window when it quits: both go.
  CallerWindow* w = new CallerWindow;
  w->Show();
  w->PostMessage(CallerWindow::kAsk);
  ASSERT_TRUE(headless::WaitUntil([&] { return w->fAlert.load() != nullptr; }));
  BAlert* a = w->fAlert;
  ASSERT_TRUE(AlertShown(a));
  w->PostMessage(B_QUIT_REQUESTED);
  BMessenger(a).SendMessage(B_QUIT_REQUESTED);
  EXPECT_TRUE(headless::WaitUntil([&] { return !WindowExists(a) && !WindowExists(w); }));
}

TEST(Alert, TheLayoutFollowsTheButtonWidthAndTheType) {
  struct Case {
    button_width width;
    alert_type type;
  };
  const Case cases[] = {
    {B_WIDTH_AS_USUAL, B_INFO_ALERT},
    {B_WIDTH_FROM_WIDEST, B_EMPTY_ALERT},
    {B_WIDTH_FROM_LABEL, B_STOP_ALERT},
  };
  const BRect screen = BScreen().Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    BAlert* a = new BAlert("Layout", "Some text.", "OK", "A much longer label", nullptr, c.width, c.type);
    Locked(a, [&] {
      BRect ok = a->ButtonAt(0)->Frame(), longer = a->ButtonAt(1)->Frame();
      switch (c.width) {
        case B_WIDTH_AS_USUAL:
          EXPECT_GE(ok.Width() + 1, 75);
          EXPECT_GT(longer.Width(), ok.Width());
          break;
        case B_WIDTH_FROM_WIDEST:
          EXPECT_EQ(ok.Width(), longer.Width());
          break;
        case B_WIDTH_FROM_LABEL:
          EXPECT_LT(ok.Width() + 1, 75);
          break;
      }
      // The last button is the default one, at the right.
      EXPECT_EQ(a->DefaultButton(), a->ButtonAt(1));
      EXPECT_EQ(a->ButtonAt(2), nullptr);
      EXPECT_LT(ok.right, longer.left);
      EXPECT_EQ(a->Bounds().right - longer.right, 12);
      // Centred across the screen.
      BRect f = a->Frame();
      EXPECT_LE(std::abs((f.left - screen.left) - (screen.right - f.right)), 1);
      EXPECT_EQ(a->Type(), c.type);
    });
    CloseWindow(a);
  }
  // Long text wraps inside a fixed width, even a word too long for a line.
  BAlert* shortText = new BAlert("Wrap", "Short.", "OK");
  BAlert* longText = new BAlert("Wrap",
                                "A long message that must wrap over several lines because it will not fit in one, "
                                "with a path /home/someone/Pictures/a-very-long-folder-name-without-spaces-at-all/"
                                "and-more-of-it/picture.jpg in it.",
                                "OK");
  Locked(shortText, [&] {
    Locked(longText, [&] {
      EXPECT_EQ(longText->Bounds().Width(), shortText->Bounds().Width());
      EXPECT_GT(longText->Bounds().Height(), shortText->Bounds().Height() + 40);
    });
  });
  CloseWindow(shortText);
  CloseWindow(longText);
}

TEST(Alert, Screenshots) {
  struct Case {
    const char* name;
    alert_type type;
    const char* text;
    const char* buttons[3];
  };
  const Case cases[] = {
    {"alert-info", B_INFO_ALERT, "Zivezerez 1.0\n\nA slideshow for your pictures.", {"OK", nullptr, nullptr}},
    {"alert-warning", B_WARNING_ALERT, "The playlist \xe2\x80\x9cHoliday\xe2\x80\x9d has changed. Save it first?",
     {"Cancel", "Don't save", "Save"}},
    {"alert-stop", B_STOP_ALERT, "The picture could not be read.", {"OK", nullptr, nullptr}},
    {"alert-idea", B_IDEA_ALERT, "Drop pictures on the list to add them.", {"Got it", nullptr, nullptr}},
    {"alert-empty", B_EMPTY_ALERT, "A plain alert without an icon.", {"No", "Yes", nullptr}},
  };
  for (const Case& c : cases) {
    BAlert* a = new BAlert("Zivezerez", c.text, c.buttons[0], c.buttons[1], c.buttons[2], B_WIDTH_AS_USUAL, c.type);
    a->Show();
    ASSERT_TRUE(AlertShown(a));
    ASSERT_TRUE(headless::WaitForIdle());
    Picture p = Screenshot(a, c.name);
    EXPECT_GT(p.width, 300);
    CloseWindow(a);
  }
}
