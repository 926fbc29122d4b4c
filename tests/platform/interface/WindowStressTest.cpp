// Windows under pressure: opened and closed in quick succession from
// several threads, input arriving while a window quits, and a view deleted
// while the display still holds the window's last frame. Run under the
// sanitizers and ThreadSanitizer; the checks are that nothing is left
// behind and every wait ends.

#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/interface/WindowTestSupport.h"

namespace {

bool NoWindowsLeft() {
  return headless::WaitUntil([] { return BWindow::AllWindows().empty(); }, 10000000);
}

class Busy : public RecordingView {
public:
  Busy(BRect r) : RecordingView(r, "busy", B_FOLLOW_ALL_SIDES) {}
  void MouseDown(BPoint) override { Invalidate(); }
  void KeyDown(const char*, int32) override { Invalidate(); }
};

}  // namespace

TEST(WindowStress, ManyThreadsOpenAndCloseWindows) {
  ASSERT_TRUE(NoWindowsLeft());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t] {
      for (int i = 0; i < 12; i++) {
        BWindow* w = new BWindow(BRect(t * 50, i * 10, t * 50 + 79, i * 10 + 59), "stress", B_TITLED_WINDOW, 0);
        Busy* v = new Busy(w->Bounds());
        w->AddChild(v);
        if (i % 3 != 2)
          w->Show();  // some windows quit without ever running
        headless::MouseDown(w, BPoint(5, 5));
        headless::KeyDown(w, "x");
        if (i % 2 == 0) {
          if (w->Lock())
            w->Quit();
        } else {
          w->PostMessage(B_QUIT_REQUESTED);
          if (i % 3 == 2 && w->Lock())  // a never-shown window has no thread to take the request
            w->Quit();
        }
      }
    });
  }
  for (auto& th : threads)
    th.join();
  EXPECT_TRUE(NoWindowsLeft());
  EXPECT_TRUE(headless::WaitForIdle());
}

TEST(WindowStress, InputArrivingWhileTheWindowQuits) {
  for (int round = 0; round < 5; round++) {
    BWindow* w = new BWindow(BRect(0, 0, 99, 99), "flood", B_TITLED_WINDOW, 0);
    w->AddChild(new Busy(w->Bounds()));
    w->Show();
    display::window_id id = w->NativeWindow();
    std::atomic<bool> stop{false};
    // The injector keeps sending to the native id after the window is gone;
    // the display must drop those events.
    std::thread injector([&] {
      display::DisplayEvent e;
      e.window = id;
      e.x = e.y = 10;
      while (!stop) {
        for (display::EventType type :
             {display::EventType::MouseMoved, display::EventType::MouseDown, display::EventType::MouseUp}) {
          e.type = type;
          headless::Inject(e);
        }
        // Presses are queued however many wait, so an unpaced flood could
        // keep the quit request behind it for as long as a slow (sanitized,
        // loaded) window needs to work through it.
        snooze(100);
      }
    });
    snooze(5000);
    w->PostMessage(B_QUIT_REQUESTED);
    // Only compared, never followed: the window may be going away.
    bool gone = headless::WaitUntil(
        [&] {
          for (BWindow* x : BWindow::AllWindows())
            if (x == w)
              return false;
          return true;
        },
        30000000);
    stop = true;
    injector.join();
    ASSERT_TRUE(gone) << "round " << round;
  }
}

TEST(WindowStress, AViewDeletedWhileTheDisplayHoldsItsFrame) {
  BWindow* w = new BWindow(BRect(0, 0, 49, 49), "gone", B_TITLED_WINDOW, 0);
  BView* v = new BView(BRect(0, 0, 49, 49), "v", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  v->SetViewColor(255, 0, 0);
  w->AddChild(v);
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  ASSERT_TRUE(w->Lock());
  v->MakeFocus(true);
  w->RemoveChild(v);
  delete v;
  EXPECT_EQ(w->CurrentFocus(), nullptr);
  w->Unlock();
  // The display's last frame is its own copy.
  display::DisplayFrame f;
  ASSERT_TRUE(headless::ReadFrame(w, &f));
  headless::KeyDown(w, "a");
  headless::MouseDown(w, BPoint(3, 3));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(Shown(w).At(3, 3), 0xffd8d8d8u);
  CloseWindow(w);
}
