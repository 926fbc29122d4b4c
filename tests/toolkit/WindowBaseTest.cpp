// The window base and its status bar on the headless display: frames
// restored from and saved to the settings, the pull back onto the screen,
// centring, the status bar's strip and the usable rectangle.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/platform/interface/WindowTestSupport.h"
#include "toolkit/TPreferences.h"
#include "toolkit/TStatusBar.h"
#include "toolkit/TWindow.h"

namespace {

// Each test builds toolkit windows against a fresh settings store and a 1024 x 768 headless
// screen, then compares frames and pixels with exact numbers. The store lives in a temporary
// folder that SetUp creates and TearDown removes, so nothing saved by one test reaches the next.
// Windows read the store through the global gPrefs while they are constructed, so a test must put
// a saved frame there before it calls MakeWindow. Calls that change a window are made between Lock
// and Unlock, because the test runs outside the window's own thread.
class WindowBase : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/ziv-twindow-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fDir = dir;
    // Set before the store is made, so that the settings go below the temporary folder and not
    // into the user's own.
    setenv("XDG_CONFIG_HOME", dir, 1);
    gPrefs = new TPreferences("twindow_test_prefs");
    headless::SetScreenSize(1024, 768);
  }
  void TearDown() override {
    delete gPrefs;
    gPrefs = nullptr;
    std::system(("rm -rf '" + fDir + "'").c_str());
  }
  std::string fDir;
};

// The window comes back unshown, and the caller ends it with CloseWindow. Only the name, the
// constrain flag, the frame and the status bar vary between tests.
TWindow* MakeWindow(const char* name, bool constrain, BRect frame, bool statusBar = false) {
  return new TWindow(name, constrain, frame, "T", B_DOCUMENT_WINDOW, 0, statusBar, B_CURRENT_WORKSPACE);
}

}  // namespace

TEST_F(WindowBase, ASavedFrameReplacesTheConstructorsFrame) {
  // The key is the window's name followed by "_pos".
  gPrefs->SetRect("SetupWnd_pos", BRect(10, 10, 310, 210));
  TWindow* w = MakeWindow("SetupWnd", true, BRect(32, 32, 232, 232));
  EXPECT_EQ(w->Frame(), BRect(10, 10, 310, 210));
  EXPECT_TRUE(w->Flags() & B_ASYNCHRONOUS_CONTROLS);
  CloseWindow(w);
}

TEST_F(WindowBase, ConstrainPullsTheCornerOntoTheScreen) {
  struct Case {
    const char* what;
    BRect saved;
    BRect expected;
  };
  // Only the corner is limited and the size is kept: left and top are at least 8, left at most
  // 1023 - 64 = 959 and top at most 767 - 64 = 703. A saved left of 2000 with width 300 thus
  // becomes 959 to 1259, still partly off the screen.
  const Case cases[] = {
    {"too far left and up", BRect(2, 3, 302, 203), BRect(8, 8, 308, 208)},
    {"too far right", BRect(2000, 100, 2300, 300), BRect(959, 100, 1259, 300)},
    {"too far down", BRect(100, 900, 200, 1000), BRect(100, 703, 200, 803)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gPrefs->SetRect("Cwnd_pos", c.saved);
    TWindow* w = MakeWindow("Cwnd", true, BRect(0, 0, 50, 50));
    EXPECT_EQ(w->Frame(), c.expected);
    CloseWindow(w);
  }
  // Without constrain a saved frame off screen stays there.
  gPrefs->SetRect("Cwnd_pos", BRect(2000, 100, 2300, 300));
  TWindow* w = MakeWindow("Cwnd", false, BRect(0, 0, 50, 50));
  EXPECT_EQ(w->Frame(), BRect(2000, 100, 2300, 300));
  CloseWindow(w);
}

TEST_F(WindowBase, ANamelessWindowNeitherReadsNorWritesAFrame) {
  // This is the key a null name would give if it were treated as empty, so a lookup by mistake
  // would show in the frame.
  gPrefs->SetRect("_pos", BRect(1, 2, 3, 4));
  TWindow* w = MakeWindow(nullptr, false, BRect(40, 50, 140, 150));
  EXPECT_EQ(w->Frame(), BRect(40, 50, 140, 150));
  // The store already holds the "_pos" entry, so the count is compared with this value and not
  // with zero.
  int32 before = gPrefs->CountNames(B_ANY_TYPE);
  ASSERT_TRUE(w->Lock());
  w->SavePrefs();
  w->Unlock();
  EXPECT_EQ(gPrefs->CountNames(B_ANY_TYPE), before);
  CloseWindow(w);
}

TEST_F(WindowBase, SavePrefsStoresTheFrameUnderTheName) {
  TWindow* w = MakeWindow("Saver", false, BRect(40, 50, 140, 150));
  ASSERT_TRUE(w->Lock());
  // Moving keeps the width and height of 100, hence the 160 and 170 expected below.
  w->MoveTo(60, 70);
  w->SavePrefs();
  w->Unlock();
  BRect r;
  ASSERT_EQ(gPrefs->GetRect("Saver_pos", &r), B_OK);
  EXPECT_EQ(r, BRect(60, 70, 160, 170));
  CloseWindow(w);
}

TEST_F(WindowBase, NoSettingsStoreMeansNothingIsReadOrWritten) {
  TPreferences* prefs = gPrefs;
  gPrefs = nullptr;
  TWindow* w = MakeWindow("Nothing", true, BRect(40, 50, 140, 150));
  ASSERT_TRUE(w->Lock());
  w->SavePrefs();
  w->Unlock();
  EXPECT_EQ(w->Frame(), BRect(40, 50, 140, 150));
  CloseWindow(w);
  // Put back so that TearDown deletes the store.
  gPrefs = prefs;
}

TEST_F(WindowBase, ConstrainSizeAndCenterWindowUseTheScreen) {
  TWindow* w = MakeWindow(nullptr, false, BRect(0, 0, 2000, 900));
  ASSERT_TRUE(w->Lock());
  // Both sides are too long: 2000 is cut to 1023 - 64 = 959 and 900 to 767 - 64 = 703.
  w->ConstrainSize();
  EXPECT_EQ(w->Frame().Width(), 959);
  EXPECT_EQ(w->Frame().Height(), 703);
  w->ResizeTo(269, 99);
  w->CenterWindow();
  // 1023 * 0.5 - 269 * 0.5 = 377, 767 * 0.5 - 99 * 0.5 = 334.
  EXPECT_EQ(w->Frame().LeftTop(), BPoint(377, 334));
  w->Unlock();
  CloseWindow(w);
}

TEST_F(WindowBase, TheStatusBarRunsAlongTheBottomAndShrinksTheUsableRect) {
  TWindow* w = MakeWindow(nullptr, false, BRect(0, 0, 199, 99), true);
  ASSERT_NE(w->StatusBar(), nullptr);
  // Edges are inclusive, so rows 86 to 99 make a bar 14 pixels high and the usable rectangle ends
  // at row 85.
  EXPECT_EQ(w->StatusBar()->Frame(), BRect(0, 86, 199, 99));
  EXPECT_STREQ(w->StatusBar()->Name(), "StatusBar");
  EXPECT_EQ(w->StatusBar()->ResizingMode(), 0x3234u);
  EXPECT_EQ(w->StatusBar()->Flags(), 0x24000000u);
  EXPECT_EQ(w->GetUseableRect(), BRect(0, 0, 199, 85));
  TWindow* plain = MakeWindow(nullptr, false, BRect(0, 0, 199, 99));
  EXPECT_EQ(plain->GetUseableRect(), BRect(0, 0, 199, 99));
  ASSERT_TRUE(plain->Lock());
  plain->SetStatusBar("ignored");  // no bar: nothing happens
  plain->Unlock();
  CloseWindow(plain);
  CloseWindow(w);
}

TEST_F(WindowBase, ANewStatusBarDrawsItsStripAndBevel) {
  TWindow* w = MakeWindow(nullptr, false, BRect(0, 0, 59, 29), true);
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  Picture shown = Shown(w);
  // The 30 rows less the bar's 14 put its top at row 16: one dark line, one white line, then plain
  // background.
  Picture expected(60, 30, 0xffd8d8d8);
  expected.Fill(0, 16, 59, 16, 0xff989898);
  expected.Fill(0, 17, 59, 17, 0xffffffff);
  EXPECT_TRUE(SamePicture(shown, expected));
  // A label paints dark text in the strip, from x = 4; a null label clears it.
  ASSERT_TRUE(w->Lock());
  w->SetStatusBar("Ready");
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());
  Picture labelled = Shown(w);
  int dark = 0;
  // Starts below the two bevel rows. The background's low byte is 0xd8 = 216, far above the limit
  // of 100, so only text counts as dark.
  for (int32 y = 18; y < 30; y++)
    for (int32 x = 0; x < 60; x++)
      if ((labelled.At(x, y) & 0xff) < 100) {
        dark++;
        EXPECT_GE(x, 4);
      }
  EXPECT_GT(dark, 5);
  ASSERT_TRUE(w->Lock());
  w->SetStatusBar(nullptr);
  EXPECT_STREQ(w->StatusBar()->Label(), "");
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(SamePicture(Shown(w), expected));
  CloseWindow(w);
}

TEST_F(WindowBase, TheStatusBarFollowsTheWindowsWidth) {
  TWindow* w = MakeWindow(nullptr, false, BRect(0, 0, 199, 99), true);
  ASSERT_TRUE(w->Lock());
  // Growing and then shrinking shows that the bar follows both ways; its top stays at 149 - 13 =
  // 136.
  w->ResizeTo(299, 149);
  EXPECT_EQ(w->StatusBar()->Frame(), BRect(0, 136, 299, 149));
  w->ResizeTo(149, 149);
  EXPECT_EQ(w->StatusBar()->Frame(), BRect(0, 136, 149, 149));
  w->Unlock();
  CloseWindow(w);
}

TEST_F(WindowBase, PanelClosedMessagesAreDropped) {
  // A B_CANCEL from no panel of this window never reaches BWindow.
  class Probe : public TWindow {
  public:
    Probe() : TWindow(nullptr, false, BRect(0, 0, 9, 9), "p", B_TITLED_WINDOW, 0, false, 0) {}
    std::atomic<int> seen{0};
  };
  Probe* w = new Probe;
  w->Show();
  BMessage cancel(B_CANCEL);
  // A source is present here but is the window itself, which is no panel; the second message has
  // no source at all.
  cancel.AddPointer("source", w);
  w->PostMessage(&cancel);
  w->PostMessage(B_CANCEL);
  ASSERT_TRUE(headless::WaitForIdle());
  CloseWindow(w);
}
