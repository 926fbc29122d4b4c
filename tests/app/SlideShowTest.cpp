// Slideshows on the headless display with real pictures written by the
// translators: each mode's sequence (advance, wrap both ways, failed
// loads), the drawing rule on screen and on the contact sheet, clicks by
// button, Escape, thumbnail tooltips, the single-picture window, and how
// often each picture is decoded.
// Every event is waited for with a deadline and gaps are bounded only from
// below, so that a busy machine cannot fail them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/interface/BStringView.h"
#include "tests/app/SlideTestSupport.h"
#include "tests/support/PictureScreenshot.h"
#include "toolkit/TTooltip.h"

using namespace slidetest;

namespace {

constexpr int32 kScreenWidth = 320, kScreenHeight = 240;

class SlideShow : public ::testing::Test {
protected:
  void SetUp() override { headless::SetScreenSize(kScreenWidth, kScreenHeight); }
  void TearDown() override {
    for (SlideWnd* w : SlideWindows())
      CloseWindow(w);
    // The views' destructors close the tooltips; nothing may stay behind.
    EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }, 10000000));
  }

  // A full-screen show, as the setup window opens it.
  SlideWnd* Open(const std::vector<std::string>& paths, long mode, float delay = 5.0f) {
    return new SlideWnd(kScreenWidth - 1, kScreenHeight - 1, PathList(paths), mode, delay);
  }

  PictureFolder fFolder;
  FrameLog fFrames;
};

uint32 PixelOf(BWindow* w, int32 x, int32 y) {
  Picture p = Shown(w);
  if (x >= p.width || y >= p.height)
    return 0;
  return p.At(x, y);
}

bool WaitForPixel(BWindow* w, int32 x, int32 y, uint32 color, bigtime_t timeout = 20000000) {
  return headless::WaitUntil([&] { return Rgb(PixelOf(w, x, y)) == Rgb(color); }, timeout);
}

bool WaitForIndex(BWindow* w, int32 index, bigtime_t timeout = 20000000) {
  return headless::WaitUntil([&] { return StateOf(w).index == index; }, timeout);
}

// Waits until the window and the show's looper have nothing left to do.
bool Settle(BWindow* w) {
  return headless::WaitForIdle(20000000, {LooperOf(w)});
}

// Microseconds of a delay in seconds.
bigtime_t Us(float seconds) {
  return static_cast<bigtime_t>(static_cast<double>(seconds) * 1000000.0);
}

// Position of a colour in the red, green, blue show; -1 for others.
int32 Place(uint32 color) {
  const uint32 order[] = {Rgb(kRed), Rgb(kGreen), Rgb(kBlue)};
  for (int32 i = 0; i < 3; i++)
    if (order[i] == color)
      return i;
  return -1;
}

void Click(BWindow* w, uint32 buttons) {
  headless::MouseDown(w, BPoint(10, 10), buttons);
  headless::MouseUp(w, BPoint(10, 10));
}

}  // namespace

TEST_F(SlideShow, AnAutomaticShowAdvancesAfterTheDelayAndWrapsAround) {
  std::vector<std::string> paths = {fFolder.Png("r.png", 100, 80, kRed), fFolder.Png("g.png", 100, 80, kGreen),
                                    fFolder.Png("b.png", 100, 80, kBlue)};
  const float delay = 0.4f;
  const bigtime_t opened = system_time();
  SlideWnd* w = Open(paths, 0, delay);
  const uint32 expected[] = {kRed, kGreen, kBlue, kRed, kGreen};
  for (size_t i = 0; i < 5; i++) {
    ASSERT_TRUE(fFrames.WaitForChanges(w, i + 1)) << "change " << i << " did not come";
    const FrameLog::Change c = fFrames.Changes(w)[i];
    EXPECT_EQ(c.value, Rgb(expected[i])) << "change " << i;
    // Each picture waits a full delay after the load of the one before,
    // and the first is loaded after the window opened.
    EXPECT_GE(c.when - opened, static_cast<bigtime_t>(i) * Us(delay)) << "change " << i;
  }
  // The picture is centred on black.
  EXPECT_EQ(Rgb(PixelOf(w, 5, 5)), Rgb(kBlack));
}

TEST_F(SlideShow, AnAutomaticShowPassesAFailedPictureAsAGreyCross) {
  std::vector<std::string> paths = {fFolder.Png("r.png", 100, 80, kRed), fFolder.Path("missing.png"),
                                    fFolder.Png("b.png", 100, 80, kBlue)};
  // The failed picture comes after a delay, shows the cross, and the next
  // one follows at the next tick; after a full delay the show wraps.
  const float delay = 0.5f;
  const bigtime_t opened = system_time();
  SlideWnd* w = Open(paths, 0, delay);
  struct Step {
    uint32 color;
    int delays;  // full delays since the opening, at least
  };
  const Step steps[] = {{kRed, 0}, {kGrey, 1}, {kBlue, 1}, {kRed, 2}};
  for (size_t i = 0; i < 4; i++) {
    ASSERT_TRUE(fFrames.WaitForChanges(w, i + 1)) << "change " << i << " did not come";
    const FrameLog::Change c = fFrames.Changes(w)[i];
    EXPECT_EQ(c.value, Rgb(steps[i].color)) << "change " << i;
    EXPECT_GE(c.when - opened, steps[i].delays * Us(delay)) << "change " << i;
  }
  CloseWindow(w);

  // The failed picture holds the show for a tick, not a delay: with a delay
  // of an hour, a click onto it still reaches the next picture. (The timing
  // step queued behind the click may move on before the cross is drawn.)
  w = Open(paths, 0, 3600.0f);
  ASSERT_TRUE(fFrames.WaitForChanges(w, 1));
  Click(w, B_PRIMARY_MOUSE_BUTTON);
  ASSERT_TRUE(headless::WaitUntil([&] { return fFrames.Changes(w).back().value == Rgb(kBlue); }, 20000000))
    << "the show stayed on the failed picture";
  std::vector<FrameLog::Change> seen = fFrames.Changes(w);
  for (size_t i = 1; i + 1 < seen.size(); i++)
    EXPECT_EQ(seen[i].value, Rgb(kGrey)) << "change " << i;
}

TEST_F(SlideShow, ClicksInAnAutomaticShowStepAndRestartTheDelay) {
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen),
                                    fFolder.Png("b.png", 60, 60, kBlue)};
  {
    // With a delay of an hour every change is a click's.
    SlideWnd* w = Open(paths, 0, 3600.0f);
    ASSERT_TRUE(fFrames.WaitForChanges(w, 1));
    struct Step {
      uint32 buttons;
      uint32 color;
    };
    const Step steps[] = {
      {B_PRIMARY_MOUSE_BUTTON, kGreen},
      {B_SECONDARY_MOUSE_BUTTON, kRed},
      {B_SECONDARY_MOUSE_BUTTON, kBlue},  // back from the first is the last
      {B_PRIMARY_MOUSE_BUTTON, kRed},     // on from the last is the first
    };
    size_t changes = 1;
    for (const Step& s : steps) {
      Click(w, s.buttons);
      ASSERT_TRUE(fFrames.WaitForChanges(w, ++changes)) << "buttons " << s.buttons;
      EXPECT_EQ(fFrames.Changes(w).back().value, Rgb(s.color)) << "buttons " << s.buttons;
    }
    // A middle click does nothing: once the window and the looper have
    // handled it, the show is where it was.
    Click(w, 4);
    ASSERT_TRUE(headless::WaitForIdle(20000000));
    ASSERT_TRUE(Drain(LooperOf(w)));
    ASSERT_TRUE(headless::WaitForIdle(20000000));
    EXPECT_EQ(fFrames.Changes(w).size(), changes);
    EXPECT_EQ(StateOf(w).index, 0);
    CloseWindow(w);
  }

  // The delay runs from the latest load: the automatic change after a click
  // comes a full delay after the click, not after the picture before it.
  const float delay = 1.5f;
  SlideWnd* w = Open(paths, 0, delay);
  ASSERT_TRUE(fFrames.WaitForChanges(w, 1));
  snooze(500000);  // into the red picture's delay
  const bigtime_t clicked = system_time();
  Click(w, B_SECONDARY_MOUSE_BUTTON);
  // The click's picture is the first step back after it (on a busy machine
  // an automatic step may come first); the change after that is automatic.
  auto clickAndNext = [&](std::vector<FrameLog::Change>* out) {
    std::vector<FrameLog::Change> all = fFrames.Changes(w);
    for (size_t i = 1; i + 1 < all.size(); i++)
      if (all[i].when >= clicked && (Place(all[i].value) - Place(all[i - 1].value) + 3) % 3 == 2) {
        *out = {all[i], all[i + 1]};
        return true;
      }
    return false;
  };
  std::vector<FrameLog::Change> pair;
  ASSERT_TRUE(headless::WaitUntil([&] { return clickAndNext(&pair); }, 20000000));
  EXPECT_EQ((Place(pair[1].value) - Place(pair[0].value) + 3) % 3, 1) << "the automatic step goes forward";
  EXPECT_GE(pair[1].when - clicked, Us(delay));
}

TEST_F(SlideShow, EveryOneOfAHundredClicksInAnAutomaticShowIsAnswered) {
  // Each redraw feeds the looper a timing step; were they all kept, every
  // click would wait behind those of the clicks before it, and the queue
  // would overflow and lose clicks.
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen),
                                    fFolder.Png("b.png", 60, 60, kBlue)};
  SlideWnd* w = Open(paths, 0, 3600.0f);
  SlideLooper* looper = LooperOf(w);
  ASSERT_TRUE(WaitForIndex(w, 0, 20000000));
  std::vector<uint32> expected = {Rgb(kRed)};
  int32 index = 0;
  for (int click = 1; click <= 100; click++) {
    const bool back = click % 4 == 0;
    Click(w, back ? B_SECONDARY_MOUSE_BUTTON : B_PRIMARY_MOUSE_BUTTON);
    index = (index + (back ? 2 : 1)) % 3;
    expected.push_back(Rgb(index == 0 ? kRed : index == 1 ? kGreen : kBlue));
    ASSERT_TRUE(WaitForIndex(w, index, 20000000)) << "click " << click << " was not answered";
    ASSERT_LE(looper->CountQueuedMessages(), 1) << "click " << click;
  }
  // Every answer reached the screen, in order.
  ASSERT_TRUE(fFrames.WaitForChanges(w, expected.size()));
  std::vector<uint32> seen;
  for (const FrameLog::Change& c : fFrames.Changes(w))
    seen.push_back(c.value);
  EXPECT_EQ(seen, expected);
}

TEST_F(SlideShow, RedrawsOfAnAutomaticShowNeitherPileUpTicksNorMoveIt) {
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen)};
  SlideWnd* w = Open(paths, 0, 3600.0f);
  SlideLooper* looper = LooperOf(w);
  ASSERT_TRUE(WaitForIndex(w, 0, 20000000));
  for (int i = 1; i <= 100; i++) {
    const size_t frames = fFrames.FrameCount(w);
    Expose(w);
    ASSERT_TRUE(headless::WaitUntil([&] { return fFrames.FrameCount(w) > frames; }, 20000000)) << "redraw " << i;
    ASSERT_LE(looper->CountQueuedMessages(), 1) << "redraw " << i;
  }
  ASSERT_TRUE(Drain(looper));
  EXPECT_EQ(StateOf(w).index, 0);
  EXPECT_EQ(fFrames.Changes(w).size(), 1u);
  // A click still gets through at once.
  Click(w, B_PRIMARY_MOUSE_BUTTON);
  ASSERT_TRUE(fFrames.WaitForChanges(w, 2));
  EXPECT_EQ(fFrames.Changes(w).back().value, Rgb(kGreen));
}

TEST_F(SlideShow, AnIdleAutomaticShowWakesOnlyForItsTimingSteps) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's own background thread wakes ten times a second";
#endif
  // Between pictures an automatic show's looper takes ten timing steps a
  // second, each a sleep of a tenth of a second. Nothing else may wake: not
  // the display server, nor the window, nor the tooltip window. Counted
  // over a few seconds of a show whose next picture is an hour away.
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen)};
  SlideWnd* w = Open(paths, 0, 3600.0f);
  ASSERT_TRUE(WaitForIndex(w, 0));
  ASSERT_TRUE(fFrames.WaitForChanges(w, 1));
  ASSERT_TRUE(headless::WaitForIdle(20000000));

  const bigtime_t span = 3000000;
  const std::string fault = IdleShowWakeupFault(CountWakeups(span), span);
  EXPECT_TRUE(fault.empty()) << fault;
}

TEST_F(SlideShow, AClickWaitsForABusyWindowInsteadOfBeingLost) {
  // The window is busy (drawing a large picture, handling input) when the
  // looper takes a click's step: once the window is free the step is made,
  // in its own direction, and only once.
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen),
                                    fFolder.Png("b.png", 60, 60, kBlue)};
  struct Case {
    long mode;
    uint32 step;
    int32 index;
  };
  const Case cases[] = {{0, kSlideNext, 1}, {0, kSlidePrevious, 2}, {1, kSlideNext, 1}, {1, kSlidePrevious, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.step == kSlideNext ? ", next" : ", previous"));
    SlideWnd* w = Open(paths, c.mode, 3600.0f);
    ASSERT_TRUE(WaitForIndex(w, 0));
    SlideLooper* looper = LooperOf(w);
    ASSERT_TRUE(w->Lock());
    looper->PostMessage(c.step);
    const bool tried = Drain(looper);  // the step met the locked window
    w->Unlock();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(WaitForIndex(w, c.index)) << "the step was lost; the show is at " << StateOf(w).index;
    ASSERT_TRUE(Drain(LooperOf(w)));
    ASSERT_TRUE(headless::WaitForIdle(20000000));
    EXPECT_EQ(StateOf(w).index, c.index);
    CloseWindow(w);
    ASSERT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }, 20000000));
  }
}

TEST_F(SlideShow, ATimedStepThatMeetsABusyWindowShowsItsPictureOnceTheWindowIsFree) {
  // The next picture is ready (decoded ahead) when the delay passes, but
  // the window's thread is busy and holds its lock. Once the window is
  // free the picture goes on screen within the step that found it busy,
  // not a 'tick' later: a marker posted to the looper right after the
  // window is freed already finds the show moved on.
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen),
                                    fFolder.Png("b.png", 60, 60, kBlue)};
  const float delay = 0.5f;
  SlideWnd* w = Open(paths, 0, delay);
  ASSERT_TRUE(WaitForIndex(w, 0));
  const bigtime_t shown = system_time();
  SlideLooper* looper = LooperOf(w);
  ASSERT_NE(looper, nullptr);

  // Keeps the window's thread (and so its lock) until released.
  struct Busy : BHandler {
    std::atomic<bool> entered{false}, released{false};
    void MessageReceived(BMessage*) override {
      entered = true;
      while (!released)
        snooze(1000);
    }
  };
  Busy busy;
  // However the test ends, the window's thread goes free.
  struct Release {
    Busy& busy;
    ~Release() { busy.released = true; }
  } release{busy};
  ASSERT_TRUE(w->Lock());
  w->AddHandler(&busy);
  w->Unlock();
  ASSERT_EQ(w->PostMessage('busy', &busy), B_OK);
  ASSERT_TRUE(headless::WaitUntil([&] { return busy.entered.load(); }, 20000000));
  // Well past the delay: the looper's steps have met the busy window.
  while (system_time() < shown + Us(delay) + 1000000)
    snooze(20000);
  EXPECT_NE(w->LockWithTimeout(1000), B_OK) << "the window was not busy";
  // The marker notes where the show is when the looper comes to it. Its
  // handler goes in first: adding it waits for the looper's lock, which a
  // step holds but while it sleeps.
  struct Marker : BHandler {
    BWindow* window = nullptr;
    std::atomic<int32> index{-2};
    void MessageReceived(BMessage*) override { index = StateOf(window).index; }
  };
  Marker marker;
  marker.window = w;
  ASSERT_TRUE(looper->Lock());
  looper->AddHandler(&marker);
  looper->Unlock();
  busy.released = true;
  // The window is free once its lock can be had.
  ASSERT_TRUE(w->Lock());
  w->Unlock();
  ASSERT_EQ(looper->PostMessage('mark', &marker), B_OK);
  ASSERT_TRUE(headless::WaitUntil([&] { return marker.index.load() != -2; }, 20000000));
  EXPECT_EQ(marker.index.load(), 1) << "the picture waited for a later step";
  ASSERT_TRUE(looper->Lock());
  looper->RemoveHandler(&marker);
  looper->Unlock();
  ASSERT_TRUE(w->Lock());
  w->RemoveHandler(&busy);
  w->Unlock();
}

TEST_F(SlideShow, AManualShowStepsByClicksWithWrapAroundBothWays) {
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen),
                                    fFolder.Png("b.png", 60, 60, kBlue)};
  SlideWnd* w = Open(paths, 1);
  const int32 cx = kScreenWidth / 2, cy = kScreenHeight / 2;
  ASSERT_TRUE(WaitForPixel(w, cx, cy, kRed));
  struct Step {
    uint32 buttons;
    int32 index;
    uint32 color;
  };
  const Step steps[] = {
    {B_PRIMARY_MOUSE_BUTTON, 1, kGreen},    {B_PRIMARY_MOUSE_BUTTON, 2, kBlue},
    {B_PRIMARY_MOUSE_BUTTON, 0, kRed},      {B_SECONDARY_MOUSE_BUTTON, 2, kBlue},
    {B_SECONDARY_MOUSE_BUTTON, 1, kGreen},  {4, 1, kGreen},
    {B_PRIMARY_MOUSE_BUTTON | 4, 2, kBlue},
  };
  for (const Step& s : steps) {
    headless::MouseDown(w, BPoint(300, 200), s.buttons);
    headless::MouseUp(w, BPoint(300, 200));
    ASSERT_TRUE(Settle(w));
    EXPECT_EQ(StateOf(w).index, s.index) << "buttons " << s.buttons;
    EXPECT_TRUE(WaitForPixel(w, cx, cy, s.color)) << "buttons " << s.buttons;
  }
  // Nothing moves by itself in a manual show.
  EXPECT_EQ(StateOf(w).index, 2);
}

TEST_F(SlideShow, EscapeEndsAShowInEveryModeAndOtherKeysDoNothing) {
  std::vector<std::string> paths = {fFolder.Png("r.png", 60, 60, kRed), fFolder.Png("g.png", 60, 60, kGreen)};
  for (long mode : {0L, 1L, 2L}) {
    SlideWnd* w = Open(paths, mode, 30.0f);
    ASSERT_TRUE(WaitForIndex(w, mode == 2 ? 1 : 0)) << "mode " << mode;
    for (const char* key : {"\x1e", "\x1f", "\x1c", "\x1d", " ", "a", "\n"})
      headless::KeyDown(w, key);
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_TRUE(WindowExists(w)) << "mode " << mode;
    EXPECT_EQ(StateOf(w).index, mode == 2 ? 1 : 0) << "mode " << mode;
    headless::KeyDown(w, "\x1b");
    EXPECT_TRUE(headless::WaitUntil([&] { return !WindowExists(w); })) << "mode " << mode;
    // The tooltip goes with the show.
    EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); })) << "mode " << mode;
  }
}

TEST_F(SlideShow, AManualShowOfOnePictureEndsOnAnyClick) {
  std::string only = fFolder.Png("r.png", 60, 60, kRed);
  for (uint32 buttons : {uint32(B_PRIMARY_MOUSE_BUTTON), uint32(B_SECONDARY_MOUSE_BUTTON), uint32(4)}) {
    SlideWnd* w = Open({only}, 1);
    ASSERT_TRUE(WaitForPixel(w, kScreenWidth / 2, kScreenHeight / 2, kRed));
    headless::MouseDown(w, BPoint(5, 5), buttons);
    EXPECT_TRUE(headless::WaitUntil([&] { return !WindowExists(w); })) << "buttons " << buttons;
  }
}

TEST_F(SlideShow, AManualShowOfUnloadablePicturesShowsAGreyCrossOnBlack) {
  std::string junk = fFolder.Path("junk.png");
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("\x89PNG but not really", f);
  std::fclose(f);
  SlideWnd* w = Open({fFolder.Path("missing.jpg"), junk}, 1);
  ASSERT_TRUE(WaitForPixel(w, 0, 0, kGrey));
  EXPECT_FALSE(StateOf(w).imageValid);
  EXPECT_EQ(StateOf(w).index, 0);
  Picture p = Shown(w);
  const int32 r = kScreenWidth - 1, b = kScreenHeight - 1;
  EXPECT_EQ(Rgb(p.At(r, b)), Rgb(kGrey));
  EXPECT_EQ(Rgb(p.At(0, b)), Rgb(kGrey));
  EXPECT_EQ(Rgb(p.At(r, 0)), Rgb(kGrey));
  EXPECT_EQ(Rgb(p.At(100, 20)), Rgb(kBlack));
  EXPECT_EQ(Rgb(p.At(r, b / 2)), Rgb(kBlack));
  // The next failure shows the same.
  headless::MouseDown(w, BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON);
  ASSERT_TRUE(WaitForIndex(w, 1));
  ASSERT_TRUE(Settle(w));
  EXPECT_EQ(Rgb(PixelOf(w, r, b)), Rgb(kGrey));
}

TEST_F(SlideShow, APictureIsDrawnCentredOnBlackAndShrunkToFitTheView) {
  // A 200 x 200 view: right - left = bottom - top = 200, 201 pixels.
  struct Case {
    const char* what;
    int32 width, height;
    int32 l, t, r, b;  // the picture's pixels; the rest is black
  };
  const Case cases[] = {
    {"100 x 50 at its own size", 100, 50, 50, 75, 149, 124},
    {"400 x 100 shrunk to the width", 400, 100, 0, 75, 200, 125},
    {"100 x 400 shrunk to the height", 100, 400, 75, 0, 125, 200},
    {"201 x 201 fills the view unscaled", 201, 201, 0, 0, 200, 200},
    {"800 x 800 shrunk to the whole view", 800, 800, 0, 0, 200, 200},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = fFolder.Png("p" + std::to_string(n++) + ".png", c.width, c.height, kYellow);
    SlideWnd* w = new SlideWnd(200, 200, PathList({path}), 1, 5.0f);
    ASSERT_TRUE(WaitForIndex(w, 0)) << c.what;
    ASSERT_TRUE(Settle(w)) << c.what;
    EXPECT_EQ(StateOf(w).imageWidth, c.width) << c.what;
    Picture expected(201, 201, kBlack);
    expected.Fill(c.l, c.t, c.r, c.b, kYellow);
    EXPECT_TRUE(SamePicture(Shown(w), expected, 2)) << c.what;
    CloseWindow(w);
  }
}

TEST_F(SlideShow, TheContactSheetDrawsEachPictureIntoItsCell) {
  // A 208 x 208 sheet: one cell is (4, 4, 204, 204), 200 across.
  struct Case {
    const char* what;
    int32 width, height;
    int32 l, t, r, b;
  };
  const Case cases[] = {
    {"100 x 50 unscaled and centred", 100, 50, 54, 79, 153, 128},
    {"400 x 100 into 201 x 50.25, centred vertically", 400, 100, 4, 79, 205, 129},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = fFolder.Png("s" + std::to_string(n++) + ".png", c.width, c.height, kYellow);
    SlideWnd* w = new SlideWnd(207, 207, PathList({path}), 2, 5.0f);
    ASSERT_TRUE(WaitForIndex(w, 0)) << c.what;
    ASSERT_TRUE(Settle(w)) << c.what;
    EXPECT_EQ(StateOf(w).imageWidth, 208) << c.what;
    Picture expected(208, 208, kBlack);
    expected.Fill(c.l, c.t, c.r, c.b, kYellow);
    EXPECT_TRUE(SamePicture(Shown(w), expected, 2)) << c.what;
    CloseWindow(w);
  }
}

TEST_F(SlideShow, TheSheetFillsItsGridAndStopsAtTheLastEntry) {
  // Three entries: two columns, two rows, the fourth cell black; the
  // second picture cannot be loaded and leaves its cell black.
  std::vector<std::string> paths = {fFolder.Png("a.png", 40, 40, kRed), fFolder.Path("gone.png"),
                                    fFolder.Png("c.png", 40, 40, kBlue)};
  SlideWnd* w = new SlideWnd(207, 207, PathList(paths), 2, 5.0f);
  ASSERT_TRUE(WaitForIndex(w, 2));
  // No 'tick' is left once a redraw finds the last entry.
  ASSERT_TRUE(Settle(w));
  EXPECT_EQ(StateOf(w).index, 2);
  // Cells of 104: (4, 4, 100, 100), (108, 4, 204, 100), (4, 108, 100, 204).
  Picture expected(208, 208, kBlack);
  expected.Fill(32, 32, 71, 71, kRed);
  expected.Fill(32, 136, 71, 175, kBlue);
  EXPECT_TRUE(SamePicture(Shown(w), expected));
}

TEST_F(SlideShow, EachNewThumbnailPutsOnlyItsCellOnTheDisplay) {
  // Four entries on a 208 x 208 sheet: cells of 104, inset by 4. The
  // third cannot be loaded; its cell is still the only thing redrawn.
  std::vector<std::string> paths = {fFolder.Png("a.png", 300, 150, kRed), fFolder.Png("b.png", 40, 40, kGreen),
                                    fFolder.Path("gone.png"), fFolder.Png("d.png", 60, 90, kBlue)};
  // What each thumbnail changes: its cell and, for the shrunk first
  // picture, the column past it that the picture's rectangle reaches
  // (it covers pixels 4 to 101).
  const BRect cells[] = {BRect(4, 4, 101, 100), BRect(108, 4, 204, 100), BRect(4, 108, 100, 204),
                         BRect(108, 108, 204, 204)};
  std::mutex lock;
  std::vector<std::vector<BRect>> changes;
  display::window_id id = -1;
  headless::WatchFrames([&](display::window_id from, const display::DisplayFrame& f) {
    std::lock_guard<std::mutex> g(lock);
    if (from == id)
      changes.push_back(f.changed);
  });
  // Stops the watcher before what it uses goes, however the test ends.
  struct Unwatch {
    ~Unwatch() { headless::WatchFrames(nullptr); }
  } unwatch;
  SlideWnd* w = new SlideWnd(207, 207, PathList(paths), 2, 5.0f);
  {
    // Set before the window's thread runs (the first Show starts it).
    std::lock_guard<std::mutex> g(lock);
    id = w->NativeWindow();
  }
  ASSERT_TRUE(WaitForIndex(w, 3));
  ASSERT_TRUE(Settle(w));
  {
    std::lock_guard<std::mutex> g(lock);
    // The first frame is whole, then one frame per cell with exactly what
    // its thumbnail changed. A display that falls behind (a busy machine)
    // shows only the newest of the frames waiting, so some may be missed,
    // never the last: what is seen is a whole frame at most first, then
    // cells one each, in order, ending with the last.
    ASSERT_FALSE(changes.empty());
    size_t next = 0;
    for (size_t i = 0; i < changes.size(); i++) {
      if (i == 0 && changes[i].empty())
        continue;
      ASSERT_EQ(changes[i].size(), 1u) << "frame " << i << " of " << changes.size();
      size_t cell = next;
      while (cell < std::size(cells) && changes[i][0] != cells[cell])
        cell++;
      ASSERT_LT(cell, std::size(cells)) << "frame " << i << " names no cell after the one before";
      next = cell + 1;
    }
    EXPECT_EQ(next, std::size(cells)) << "the last cell's frame is shown";
    changes.clear();
  }
  Picture expected(208, 208, kBlack);
  expected.Fill(4, 28, 101, 76, kRed);      // 300 x 150 shrunk to 98 x 49
  expected.Fill(136, 32, 175, 71, kGreen);  // 40 x 40 centred
  expected.Fill(126, 111, 185, 200, kBlue);  // 60 x 90 centred
  EXPECT_TRUE(SamePicture(Shown(w), expected, 2));

  // An exposure still redraws, and presents, the whole sheet.
  Expose(w);
  ASSERT_TRUE(Settle(w));
  {
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0].size(), 1u);
    EXPECT_EQ(changes[0][0], BRect(0, 0, 207, 207));
  }
  EXPECT_TRUE(SamePicture(Shown(w), expected, 2));
}

TEST_F(SlideShow, ThumbnailsOfferTheirFileNamesAsTooltips) {
  std::vector<std::string> paths = {fFolder.Png("first.png", 40, 40, kRed), fFolder.Png("second.png", 40, 40, kGreen),
                                    fFolder.Png("third picture.png", 40, 40, kBlue)};
  SlideWnd* w = new SlideWnd(207, 207, PathList(paths), 2, 5.0f);
  ASSERT_TRUE(WaitForIndex(w, 2));
  TTooltip* tip = nullptr;
  if (w->Lock()) {
    tip = ViewOf(w)->Tooltip();
    w->Unlock();
  }
  ASSERT_NE(tip, nullptr);
  auto tipText = [&] {
    std::string text;
    if (tip->Lock()) {
      if (tip->Frame().left != -100)
        text = static_cast<BStringView*>(tip->ChildAt(0)->ChildAt(0))->Text();
      tip->Unlock();
    }
    return text;
  };
  // Over the 4-pixel gap between the cells nothing is offered.
  headless::MouseMove(w, BPoint(103, 50));
  headless::MouseMove(w, BPoint(104, 51));
  EXPECT_FALSE(headless::WaitUntil([&] { return !tipText().empty(); }, 1500000));
  // Over the third thumbnail its name shows, without the folder.
  headless::MouseMove(w, BPoint(50, 150));
  headless::MouseMove(w, BPoint(51, 150));
  ASSERT_TRUE(headless::WaitUntil([&] { return !tipText().empty(); }, 5000000));
  EXPECT_EQ(tipText(), "third picture.png");
}

TEST_F(SlideShow, AManualShowOffersNoTooltips) {
  SlideWnd* w = Open({fFolder.Png("a.png", 40, 40, kRed), fFolder.Png("b.png", 40, 40, kBlue)}, 1);
  ASSERT_TRUE(WaitForIndex(w, 0));
  TTooltip* tip = nullptr;
  if (w->Lock()) {
    tip = ViewOf(w)->Tooltip();
    w->Unlock();
  }
  headless::MouseMove(w, BPoint(160, 120));
  headless::MouseMove(w, BPoint(161, 120));
  EXPECT_FALSE(headless::WaitUntil(
    [&] {
      bool shown = false;
      if (tip->Lock()) {
        shown = tip->Frame().left != -100;
        tip->Unlock();
      }
      return shown;
    },
    1500000));
}

TEST_F(SlideShow, AThumbnailClickOpensThePictureAloneAndItsClickReturnsToTheSheet) {
  std::vector<std::string> paths = {fFolder.Png("a.png", 40, 40, kRed), fFolder.Png("b.png", 40, 40, kGreen),
                                    fFolder.Png("c.png", 40, 40, kBlue)};
  SlideWnd* sheet = new SlideWnd(207, 207, PathList(paths), 2, 5.0f);
  ASSERT_TRUE(WaitForIndex(sheet, 2));
  ASSERT_TRUE(Settle(sheet));
  Picture before = Shown(sheet);

  // A click in the gap, or in the empty fourth cell, opens nothing.
  headless::MouseDown(sheet, BPoint(104, 50));
  headless::MouseUp(sheet, BPoint(104, 50));
  headless::MouseDown(sheet, BPoint(150, 150));
  headless::MouseUp(sheet, BPoint(150, 150));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(SlideWindows().size(), 1u);

  // The second thumbnail, clicked on its edge (edges count).
  headless::MouseDown(sheet, BPoint(108, 4), B_SECONDARY_MOUSE_BUTTON);
  headless::MouseUp(sheet, BPoint(108, 4));
  SlideWnd* single = nullptr;
  ASSERT_TRUE(headless::WaitUntil([&] {
    for (SlideWnd* each : SlideWindows())
      if (each != sheet)
        single = each;
    return single != nullptr;
  }));
  ASSERT_TRUE(WaitForIndex(single, 0));
  if (single->Lock()) {
    EXPECT_EQ(ViewOf(single)->Mode(), 1);
    EXPECT_EQ(ViewOf(single)->CountEntries(), 1);
    EXPECT_EQ(single->Frame(), BRect(0, 0, 207, 207));
    single->Unlock();
  }
  EXPECT_TRUE(WaitForPixel(single, 104, 104, kGreen));
  EXPECT_EQ(Rgb(PixelOf(single, 10, 10)), Rgb(kBlack));

  // Its click closes it; the sheet is still there as it was.
  headless::MouseDown(single, BPoint(50, 50));
  ASSERT_TRUE(headless::WaitUntil([&] { return !WindowExists(single); }));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(WindowExists(sheet));
  EXPECT_TRUE(SamePicture(Shown(sheet), before));
  EXPECT_EQ(StateOf(sheet).index, 2);
}

namespace {

// A picture with alpha as PNGs often store it: transparent pixels kept
// white, an opaque red square in the middle third, and a half-transparent
// red band at its left.
std::string TransparentPng(const PictureFolder& folder, const std::string& leaf, int32 width, int32 height) {
  BBitmap bitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGBA32);
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap.Bits()) + static_cast<size_t>(y) * bitmap.BytesPerRow();
    for (int32 x = 0; x < width; x++) {
      const bool middleRows = y >= height / 3 && y < 2 * height / 3;
      uint32 c = 0x00ffffff;
      if (middleRows && x >= width / 3 && x < 2 * width / 3)
        c = 0xffff0000;
      else if (middleRows && x < width / 6)
        c = 0x80ff0000;
      row[x * 4 + 0] = c & 0xff;
      row[x * 4 + 1] = (c >> 8) & 0xff;
      row[x * 4 + 2] = (c >> 16) & 0xff;
      row[x * 4 + 3] = c >> 24;
    }
  }
  const std::string path = folder.Path(leaf);
  EXPECT_TRUE(picturetest::WriteBitmapFile(&bitmap, B_PNG_FORMAT, path)) << path;
  return path;
}

// The most green or blue of any pixel: the white under transparent pixels
// showing through.
int MostGreenOrBlue(const Picture& frame) {
  int most = 0;
  for (int32 y = 0; y < frame.height; y++)
    for (int32 x = 0; x < frame.width; x++) {
      const uint32 c = frame.At(x, y);
      most = std::max({most, static_cast<int>((c >> 8) & 0xff), static_cast<int>(c & 0xff)});
    }
  return most;
}

int RedAt(const Picture& frame, int32 x, int32 y) {
  return static_cast<int>((frame.At(x, y) >> 16) & 0xff);
}

}  // namespace

TEST_F(SlideShow, TransparentPicturesAreBlendedOverTheBlackOfTheShow) {
  // At its own size, shrunk to the screen, and as thumbnails on the sheet:
  // transparent parts show the black under them, never the white they
  // store; the half-transparent band is half red. The 320 x 240 screen
  // shows the 120 x 90 picture at (100, 75) and the 1200 x 900 one shrunk
  // 3.75 times to the whole screen.
  const std::string small = TransparentPng(fFolder, "small.png", 120, 90);
  const std::string large = TransparentPng(fFolder, "large.png", 1200, 900);
  struct Probe {
    int32 x, y;
    int red;  // expected, within 3
  };
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    long mode;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
    {"at its own size", {small}, 1, {{160, 120, 255}, {105, 120, 128}, {105, 80, 0}, {200, 120, 0}}},
    {"shrunk to the screen", {large}, 1, {{160, 120, 255}, {20, 120, 128}, {20, 40, 0}, {260, 120, 0}}},
    // One column of two cells, (4, 4, 316, 116) and (4, 124, 316, 236): the
    // large picture shrunk 7.9 times to 151 x 114 at (85, 4), the small one
    // at its own size at (100, 135).
    {"as thumbnails",
     {large, small},
     2,
     {{160, 61, 255}, {95, 61, 128}, {95, 20, 0}, {160, 180, 255}, {105, 180, 128}, {200, 180, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SlideWnd* w = Open(c.paths, c.mode);
    ASSERT_TRUE(WaitForIndex(w, static_cast<int32>(c.paths.size()) - 1));
    ASSERT_TRUE(Settle(w));
    const Picture frame = Shown(w);
    std::string name = std::string("transparent ") + c.what;
    std::replace(name.begin(), name.end(), ' ', '-');
    picturetest::SaveScreenshot(frame, name);
    EXPECT_LE(MostGreenOrBlue(frame), 2);
    for (const Probe& p : c.probes)
      EXPECT_NEAR(RedAt(frame, p.x, p.y), p.red, 3) << "at " << p.x << ", " << p.y;
    CloseWindow(w);
  }
}

TEST_F(SlideShow, TheSheetDecodesEachPictureOnce) {
  // Five entries, the third missing. Once the sheet is complete, neither
  // timing steps left over nor exposures decode anything again.
  std::vector<std::string> paths = {fFolder.Png("a.png", 40, 40, kRed), fFolder.Png("b.png", 40, 40, kGreen),
                                    fFolder.Path("gone.png"), fFolder.Png("d.png", 40, 40, kBlue),
                                    fFolder.Png("e.png", 40, 40, kYellow)};
  OpenCounter opens(fFolder.Folder());
  SlideWnd* w = new SlideWnd(207, 207, PathList(paths), 2, 5.0f);
  ASSERT_TRUE(WaitForIndex(w, 4));
  ASSERT_TRUE(Settle(w));
  for (int i = 0; i < 3; i++) {
    Expose(w);
    ASSERT_TRUE(Settle(w));
  }
  EXPECT_EQ(StateOf(w).index, 4);
  for (const char* leaf : {"a.png", "b.png", "d.png", "e.png"})
    EXPECT_EQ(opens.Count(leaf), 1) << leaf;
}

TEST_F(SlideShow, AManualShowDecodesOnePictureAheadAtMost) {
  // The next picture is decoded as soon as one is on screen; a step back
  // keeps the picture it leaves as the next one. No picture further away
  // is decoded, and none is decoded twice in a row.
  std::vector<std::string> paths = {fFolder.Png("a.png", 60, 60, kRed), fFolder.Png("b.png", 60, 60, kGreen),
                                    fFolder.Png("c.png", 60, 60, kBlue), fFolder.Png("d.png", 60, 60, kYellow)};
  OpenCounter opens(fFolder.Folder());
  SlideWnd* w = Open(paths, 1);
  struct Step {
    uint32 buttons;  // 0: the show's start
    int32 index;
    uint32 color;
    int a, b, c, d;  // opens of each file so far
  };
  const Step steps[] = {
    {0, 0, kRed, 1, 1, 0, 0},                          // a shown, b ahead
    {B_PRIMARY_MOUSE_BUTTON, 1, kGreen, 1, 1, 1, 0},   // b from ahead, c ahead
    {B_SECONDARY_MOUSE_BUTTON, 0, kRed, 2, 1, 1, 0},   // a decoded, b kept ahead
    {B_PRIMARY_MOUSE_BUTTON, 1, kGreen, 2, 1, 2, 0},   // b from ahead, c ahead again
    {B_PRIMARY_MOUSE_BUTTON, 2, kBlue, 2, 1, 2, 1},    // c from ahead, d ahead
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("to " + std::to_string(s.index));
    if (s.buttons != 0)
      Click(w, s.buttons);
    ASSERT_TRUE(WaitForIndex(w, s.index));
    ASSERT_TRUE(Settle(w));
    EXPECT_TRUE(WaitForPixel(w, kScreenWidth / 2, kScreenHeight / 2, s.color));
    EXPECT_EQ(opens.Count("a.png"), s.a);
    EXPECT_EQ(opens.Count("b.png"), s.b);
    EXPECT_EQ(opens.Count("c.png"), s.c);
    EXPECT_EQ(opens.Count("d.png"), s.d);
  }
}

TEST_F(SlideShow, AFirstPictureDecodedAheadIsTheWindowsFirstFrame) {
  // A program that starts the decode before it opens the show: the show
  // takes that decode instead of reading the file again, and its window
  // opens on the picture (or the cross) without a black frame first, in
  // either kind of show that puts one picture on screen.
  struct Case {
    const char* name;
    long mode;
    bool exists;
    uint32 first;
  };
  const Case cases[] = {
    {"manual.png", 1, true, Rgb(kGreen)},
    {"automatic.png", 0, true, Rgb(kGreen)},
    {"missing.png", 1, false, Rgb(kGrey)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.exists ? fFolder.Png(c.name, 60, 40, kGreen) : fFolder.Path(c.name);
    OpenCounter opens(fFolder.Folder());
    SlideLooper::DecodeAhead(path.c_str());
    ASSERT_TRUE(headless::WaitUntil([&] { return SlideLooper::DecodedAhead(path.c_str()); }, 20000000));
    SlideWnd* w = Open({path}, c.mode, 60.0f);
    ASSERT_TRUE(WaitForIndex(w, 0));
    ASSERT_TRUE(Settle(w));
    const std::vector<uint32> values = fFrames.Values(w);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), c.first);
    EXPECT_FALSE(SlideLooper::DecodedAhead(path.c_str()));  // taken
    if (c.exists) {
      EXPECT_EQ(opens.Count(c.name), 1);
    }
    CloseWindow(w);
  }
}

TEST_F(SlideShow, ADecodeAheadOfAnotherPictureIsLeftAlone) {
  // Only a show of that very path takes it; one of another picture decodes
  // its own.
  const std::string ahead = fFolder.Png("ahead.png", 60, 40, kGreen);
  const std::string other = fFolder.Png("other.png", 60, 40, kBlue);
  SlideLooper::DecodeAhead(ahead.c_str());
  ASSERT_TRUE(headless::WaitUntil([&] { return SlideLooper::DecodedAhead(ahead.c_str()); }, 20000000));
  SlideWnd* w = Open({other}, 1);
  ASSERT_TRUE(WaitForIndex(w, 0));
  ASSERT_TRUE(Settle(w));
  EXPECT_TRUE(WaitForPixel(w, kScreenWidth / 2, kScreenHeight / 2, kBlue));
  EXPECT_TRUE(SlideLooper::DecodedAhead(ahead.c_str()));
  CloseWindow(w);

  // A later show of it still finds it.
  SlideWnd* shown = Open({ahead}, 1);
  ASSERT_TRUE(WaitForIndex(shown, 0));
  ASSERT_TRUE(Settle(shown));
  EXPECT_EQ(fFrames.Values(shown).front(), Rgb(kGreen));
}

TEST_F(SlideShow, FastClicksOnAThumbnailOpenOneWindow) {
  // Six clicks reach the sheet before the first one's window is up; while
  // that window is open the sheet opens no other.
  std::vector<std::string> paths = {fFolder.Png("a.png", 40, 40, kRed), fFolder.Png("b.png", 40, 40, kGreen)};
  OpenCounter opens(fFolder.Folder());
  SlideWnd* sheet = new SlideWnd(207, 207, PathList(paths), 2, 5.0f);
  ASSERT_TRUE(WaitForIndex(sheet, 1));
  ASSERT_TRUE(Settle(sheet));
  auto singles = [&] {
    std::vector<SlideWnd*> out;
    for (SlideWnd* each : SlideWindows())
      if (each != sheet)
        out.push_back(each);
    return out;
  };
  for (int i = 0; i < 6; i++) {
    headless::MouseDown(sheet, BPoint(100, 50));
    headless::MouseUp(sheet, BPoint(100, 50));
  }
  ASSERT_TRUE(headless::WaitUntil([&] { return !singles().empty(); }));
  SlideWnd* single = singles()[0];
  ASSERT_TRUE(WaitForIndex(single, 0));
  ASSERT_TRUE(Settle(single));
  ASSERT_TRUE(Settle(sheet));
  EXPECT_EQ(singles().size(), 1u);
  EXPECT_EQ(opens.Count("a.png"), 2);  // the sheet's thumbnail and the one window
  // More clicks on the sheet beside the open window open nothing.
  headless::MouseDown(sheet, BPoint(100, 150));
  headless::MouseUp(sheet, BPoint(100, 150));
  ASSERT_TRUE(Settle(sheet));
  EXPECT_EQ(singles().size(), 1u);

  // Once it has quit and gone (not only left the screen), the sheet opens
  // the next.
  const BMessenger first(nullptr, single);
  headless::MouseDown(single, BPoint(50, 50));
  ASSERT_TRUE(headless::WaitUntil([&] { return !first.IsValid(); }));
  headless::MouseDown(sheet, BPoint(100, 150));
  headless::MouseUp(sheet, BPoint(100, 150));
  ASSERT_TRUE(headless::WaitUntil([&] { return singles().size() == 1; }));
  single = singles()[0];
  EXPECT_TRUE(WaitForPixel(single, 104, 104, kGreen));
  ASSERT_TRUE(Settle(sheet));
  EXPECT_EQ(singles().size(), 1u);
}
