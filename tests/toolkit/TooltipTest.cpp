// Tooltips on the headless display, with the real clock: the tip shows
// about 1 s after the pointer came to rest and goes about 2 s later, a
// move cancels it, it keeps inside the screen, and names in any script
// show their characters. Bounds are wide so a busy machine does not fail
// them.

#include <gtest/gtest.h>

#include "tests/platform/interface/WindowTestSupport.h"
#include "platform/display/DisplayServer.h"
#include "tests/support/FontCoverage.h"
#include "tests/support/PictureScreenshot.h"
#include "toolkit/TTooltip.h"

namespace {

// A window over the whole screen to move the pointer in.
class Tooltip : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    fPad = new BWindow(BRect(0, 0, 1023, 767), "pad", B_BORDERED_WINDOW, 0);
    fPad->Show();
    fTip = new TTooltip;
    ASSERT_TRUE(headless::WaitForIdle());
  }
  void TearDown() override {
    BWindow* tip = fTip;
    fTip->PostMessage(B_QUIT_REQUESTED);
    CloseWindow(fPad);
    EXPECT_TRUE(headless::WaitUntil([tip] {
      for (BWindow* w : BWindow::AllWindows())
        if (w == tip)
          return false;
      return true;
    }));
  }
  void Ask(const char* text) {
    BMessage m(kTooltipShow);
    if (text != nullptr)
      m.AddString("text", text);
    fTip->PostMessage(&m);
  }
  void Point(float x, float y) {
    headless::MouseMove(fPad, BPoint(x, y));
    display::DisplayServer::Get().Sync();
  }
  BRect TipFrame() {
    BRect f;
    if (fTip->Lock()) {
      f = fTip->Frame();
      fTip->Unlock();
    }
    return f;
  }
  bool Shown() { return TipFrame().left != -100; }

  BWindow* fPad;
  TTooltip* fTip;
};

}  // namespace

TEST_F(Tooltip, ATipShowsAfterASecondAndGoesTwoSecondsLater) {
  Point(200, 300);
  bigtime_t asked = system_time();
  Ask("picture.jpg");
  ASSERT_TRUE(headless::WaitUntil([&] { return Shown(); }, 4000000));
  bigtime_t shownAt = system_time() - asked;
  EXPECT_GE(shownAt, 950000);
  BRect f = TipFrame();
  EXPECT_EQ(f.LeftTop(), BPoint(216, 316));
  EXPECT_EQ(f.Height(), 16);
  EXPECT_NEAR(f.Width(), be_plain_font->StringWidth("picture.jpg") + 8, 1);
  // Asking again with the same text while it is up changes nothing.
  Point(202, 301);
  Ask("picture.jpg");
  ASSERT_TRUE(headless::WaitUntil([&] { return !Shown(); }, 8000000));
  bigtime_t gone = system_time() - asked;
  EXPECT_GE(gone, 2950000);
  EXPECT_LT(gone, 8000000);
}

TEST_F(Tooltip, MovingAwayDuringTheFirstSecondCancelsTheTip) {
  Point(100, 100);
  Ask("a");
  snooze(200000);
  Point(104, 102);  // 6 pixels by the sum of both axes
  snooze(1500000);
  EXPECT_FALSE(Shown());
}

TEST_F(Tooltip, RequestsWithoutTextChangeNothing) {
  Point(150, 150);
  Ask(nullptr);
  snooze(1400000);
  EXPECT_FALSE(Shown());
}

TEST_F(Tooltip, NearTheEdgesTheTipStaysInsideTheScreen) {
  Point(1010, 760);
  Ask("edge");
  ASSERT_TRUE(headless::WaitUntil([&] { return Shown(); }, 4000000));
  BRect f = TipFrame();
  EXPECT_EQ(f.right, 1023 - 20);   // right edge 20 inside the screen's
  EXPECT_EQ(f.top, 760 - 20);      // above the pointer instead of below
}

TEST_F(Tooltip, OnASecondMonitorTheTipStaysBesideThePointerAndInsideThatMonitor) {
  // A second monitor of 800 x 600 right of the first, with a pad on it.
  headless::SetMonitors({BRect(0, 0, 1023, 767), BRect(1024, 0, 1823, 599)});
  BWindow* pad = new BWindow(BRect(1024, 0, 1823, 599), "pad2", B_BORDERED_WINDOW, 0);
  pad->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  struct Case {
    BPoint where;  // in the second pad
    BPoint tip;    // the tip's left-top, or only its right-top where tip.x < 0
  };
  const Case cases[] = {
    {BPoint(176, 300), BPoint(1216, 316)},       // beside the pointer
    {BPoint(790, 590), BPoint(-(1823 - 20), 570)},  // at that monitor's edges
  };
  for (const Case& c : cases) {
    // The move takes any earlier tip away.
    headless::MouseMove(pad, c.where);
    display::DisplayServer::Get().Sync();
    ASSERT_TRUE(headless::WaitUntil([&] { return !Shown(); }, 4000000));
    Ask("second.jpg");
    ASSERT_TRUE(headless::WaitUntil([&] { return Shown(); }, 4000000));
    BRect f = TipFrame();
    if (c.tip.x >= 0)
      EXPECT_EQ(f.LeftTop(), c.tip);
    else
      EXPECT_EQ(f.RightTop(), BPoint(-c.tip.x, c.tip.y));
  }
  CloseWindow(pad);
  headless::SetScreenSize(1024, 768);
}

namespace {

// Whether a tip's frame shows its text: the frame's size, and dark pixels
// inside its black border.
bool TextShown(const Picture& p, BRect frame) {
  if (frame.left == -100 || p.width != frame.IntegerWidth() + 1 || p.height != frame.IntegerHeight() + 1)
    return false;
  for (int32 y = 2; y < p.height - 2; y++)
    for (int32 x = 2; x < p.width - 2; x++)
      if ((p.At(x, y) & 0xff) < 64)
        return true;
  return false;
}

}  // namespace

TEST_F(Tooltip, NamesInOtherScriptsShowTheirCharactersNotBoxes) {
  if (!fonttest::SomeFontHas(0x5317))
    GTEST_SKIP() << "no installed font has Chinese characters (Debian: fonts-wqy-microhei)";
  // The same name with two characters that no font has (U+0378) shows two
  // boxes, in a second tip up at the same time.
  TTooltip* boxes = new TTooltip;
  Point(200, 300);
  Ask("\xe5\x8c\x97\xe4\xba\xac 2024.jpg");
  BMessage m(kTooltipShow);
  m.AddString("text", "\xcd\xb8\xcd\xb8 2024.jpg");
  boxes->PostMessage(&m);
  auto frameOf = [](BWindow* w) {
    BRect f;
    if (w->Lock()) {
      f = w->Frame();
      w->Unlock();
    }
    return f;
  };
  Picture chinese, boxed;
  EXPECT_TRUE(headless::WaitUntil(
    [&] {
      chinese = ::Shown(fTip);
      boxed = ::Shown(boxes);
      return TextShown(chinese, frameOf(fTip)) && TextShown(boxed, frameOf(boxes));
    },
    5000000));
  picturetest::SaveScreenshot(chinese, "tip in Chinese");
  picturetest::SaveScreenshot(boxed, "tip with boxes");
  EXPECT_NE(chinese.pixels, boxed.pixels);
  boxes->PostMessage(B_QUIT_REQUESTED);
  EXPECT_TRUE(headless::WaitUntil([boxes] {
    for (BWindow* w : BWindow::AllWindows())
      if (w == boxes)
        return false;
    return true;
  }));
}
