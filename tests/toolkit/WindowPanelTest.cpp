// The window base's file panels on the headless display: made on first
// use, reused while up, deleted with their filter when they close, and
// every panel opening where the last one closed ("gPanelDir").

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/storage/BRefFilter.h"
#include "tests/platform/storage/FilePanelTestSupport.h"
#include "tests/platform/storage/TempFolder.h"
#include "toolkit/TPreferences.h"
#include "toolkit/TWindow.h"

namespace {

// Drives a window's open and save panels with simulated clicks and keys, then checks the window's
// members, the remembered folder and the number of filters deleted. A panel's choice arrives at
// PanelWnd as a message, which it records, while other messages, such as the cancel sent when a
// panel closes, go on to TWindow. The window runs in its own thread, so tests reach its members
// through OnWindow, and the results and this counter have their own protection. The counter is
// shared by all tests and set to zero in SetUp.
std::atomic<int> gFiltersDeleted{0};

// Accepts every entry, so it never hides a row the tests click; its destructor makes the end of
// its life visible.
class CountedFilter : public BRefFilter {
public:
  ~CountedFilter() override { gFiltersDeleted++; }
  bool Filter(const entry_ref*, BNode*, struct stat*, const char*) override { return true; }
};

// A window that records the panels' results and shows its panel members.
class PanelWnd : public TWindow {
public:
  PanelWnd() : TWindow(nullptr, false, BRect(20, 20, 219, 119), "T", B_TITLED_WINDOW, 0, false, 0) {}

  // Results stop here, but B_CANCEL must reach the base class: without it a closed panel would
  // stay in its member and the waits for null would time out.
  void MessageReceived(BMessage* message) override {
    if (message->what == B_REFS_RECEIVED || message->what == B_SAVE_REQUESTED) {
      std::lock_guard<std::mutex> g(fLock);
      fResults.push_back(message->what);
      return;
    }
    TWindow::MessageReceived(message);
  }
  // Returns a copy, so the caller can compare it without holding the mutex.
  std::vector<uint32> Results() {
    std::lock_guard<std::mutex> g(fLock);
    return fResults;
  }
  BFilePanel* Open() { return fOpenPanel; }
  BFilePanel* Save() { return fSavePanel; }
  BRefFilter* OpenFilter() { return fOpenFilter; }

private:
  std::mutex fLock;
  std::vector<uint32> fResults;
};

class WindowPanels : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    ASSERT_TRUE(fFolder.Valid());
    // Symbolic links are resolved, so that comparing this text with a panel's folder does not fail
    // over two spellings of one path.
    fBase = RealPath(fFolder.Path());
    setenv("XDG_CONFIG_HOME", fBase.c_str(), 1);
    gPrefs = new TPreferences("twindow_panel_test_prefs");
    ASSERT_EQ(mkdir((fFolder / "Albums").c_str(), 0755), 0);
    ASSERT_TRUE(fFolder.Write("Albums/one.jpg", "x"));
    ASSERT_TRUE(fFolder.Write("top.png", "x"));
    // Stored before any panel is opened, so the first one starts in the test's folder and not at
    // home.
    gPrefs->SetString("gPanelDir", fBase.c_str());
    fWindow = new PanelWnd;
    fWindow->Show();
    gFiltersDeleted = 0;
  }
  void TearDown() override {
    CloseWindow(fWindow);
    ASSERT_TRUE(headless::WaitForIdle());
    delete gPrefs;
    gPrefs = nullptr;
  }

  // Calls fn on the window with it locked, as its own thread would.
  template <typename F>
  void OnWindow(F fn) {
    ASSERT_TRUE(fWindow->Lock());
    fn();
    fWindow->Unlock();
  }
  // OnWindow returns nothing, as ASSERT_TRUE requires, so the pointer comes out through a captured
  // variable. It stays null if the lock fails.
  BFilePanel* OpenMember() {
    BFilePanel* p = nullptr;
    OnWindow([&] { p = fWindow->Open(); });
    return p;
  }
  // Waits for a first drawn frame and then for idle, so that clicks and keys meet a window that is
  // ready. EXPECT is used because ASSERT cannot leave a function that returns a value; on a
  // timeout the result may be null.
  BWindow* PanelWindow(BFilePanel* panel) {
    BWindow* w = nullptr;
    EXPECT_TRUE(headless::WaitUntil([&] {
      w = panel->Window();
      return w != nullptr && w->FramesShown() > 0;
    }));
    EXPECT_TRUE(headless::WaitForIdle());
    return w;
  }
  // Gives an empty string when no folder is stored.
  std::string PanelDir() {
    const char* dir = nullptr;
    return gPrefs->GetString("gPanelDir", &dir) == B_OK ? dir : "";
  }

  TempFolder fFolder;
  std::string fBase;
  PanelWnd* fWindow = nullptr;
};

TEST_F(WindowPanels, AChoiceReachesTheWindowAndTheClosedPanelRecordsItsFolder) {
  auto* filter = new CountedFilter;
  OnWindow([&] { fWindow->OpenPanel(filter, false); });
  BFilePanel* panel = OpenMember();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(PanelFolder(*panel), fBase);
  BWindow* w = PanelWindow(panel);
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "Albums")));
  ASSERT_TRUE(headless::WaitForIdle());
  // The row is looked up again because the list now holds the contents of Albums.
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "one.jpg")));
  // OpenMember takes the window's lock, which a looper holds while it handles a message. Once null
  // is seen, that handler has finished, so the folder and the filter count can be checked without
  // more waiting.
  ASSERT_TRUE(headless::WaitUntil([&] { return OpenMember() == nullptr; }));
  EXPECT_EQ(fWindow->Results(), std::vector<uint32>{B_REFS_RECEIVED});
  EXPECT_EQ(PanelDir(), fBase + "/Albums");
  EXPECT_EQ(gFiltersDeleted.load(), 1);
  OnWindow([&] { EXPECT_EQ(fWindow->OpenFilter(), nullptr); });

  // The save panel opens where the open panel was closed; cancelling it
  // records its folder too.
  OnWindow([&] { fWindow->SavePanel(nullptr, false); });
  BFilePanel* save = nullptr;
  OnWindow([&] { save = fWindow->Save(); });
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(PanelFolder(*save), fBase + "/Albums");
  w = PanelWindow(save);
  // The list needs the focus for the backspace to go up from Albums to its parent; Escape then
  // cancels there, so fBase is the folder recorded.
  Locked(w, [&] { FileList(w)->MakeFocus(true); });
  headless::KeyDown(w, "\b");
  ASSERT_TRUE(headless::WaitForIdle());
  headless::KeyDown(w, "\x1b");
  ASSERT_TRUE(headless::WaitUntil([&] {
    BFilePanel* p = nullptr;
    OnWindow([&] { p = fWindow->Save(); });
    return p == nullptr;
  }));
  EXPECT_EQ(PanelDir(), fBase);
  EXPECT_EQ(fWindow->Results(), std::vector<uint32>{B_REFS_RECEIVED});
}

TEST_F(WindowPanels, ASecondCallReusesThePanelDeletesTheNewFilterAndJumpsToTheRememberedFolder) {
  auto* first = new CountedFilter;
  OnWindow([&] { fWindow->OpenPanel(first, false); });
  BFilePanel* panel = OpenMember();
  BWindow* w = PanelWindow(panel);
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "Albums")));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(*panel), fBase + "/Albums");

  // The panel has moved to Albums but has not closed, so "gPanelDir" still names fBase and this
  // call takes the panel back there. The one deletion counted is the new filter's, as the first
  // stays in use.
  OnWindow([&] { fWindow->OpenPanel(new CountedFilter, true); });
  EXPECT_EQ(OpenMember(), panel);
  EXPECT_EQ(gFiltersDeleted.load(), 1);
  OnWindow([&] { EXPECT_EQ(fWindow->OpenFilter(), first); });
  EXPECT_EQ(PanelFolder(*panel), fBase);
  EXPECT_TRUE(panel->IsShowing());
  // Made not modal; the later call's flag does not change it.
  EXPECT_EQ(panel->Window()->Feel(), B_NORMAL_WINDOW_FEEL);
}

TEST_F(WindowPanels, ACancelFromElsewhereOrWithoutSourceIsDropped) {
  OnWindow([&] { fWindow->OpenPanel(new CountedFilter, false); });
  BFilePanel* panel = OpenMember();
  PanelWindow(panel);
  BMessage bare(B_CANCEL);
  fWindow->PostMessage(&bare);
  BMessage foreign(B_CANCEL);
  // The address of a local variable serves as a source that cannot equal a panel's.
  int other = 0;
  foreign.AddPointer("source", &other);
  fWindow->PostMessage(&foreign);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(OpenMember(), panel);
  EXPECT_EQ(gFiltersDeleted.load(), 0);
  EXPECT_TRUE(panel->IsShowing());
}

TEST_F(WindowPanels, ClosingTheWindowDeletesItsPanelsAndFilters) {
  OnWindow([&] {
    fWindow->OpenPanel(new CountedFilter, false);
    fWindow->SavePanel(new CountedFilter, true);
  });
  BFilePanel* save = nullptr;
  OnWindow([&] { save = fWindow->Save(); });
  PanelWindow(save);
  // Counts the window and its two panels, possibly with others. The check for at least 3 also
  // keeps windows - 3 below from wrapping around, as size_t is unsigned.
  size_t windows = BWindow::AllWindows().size();
  EXPECT_GE(windows, 3u);
  CloseWindow(fWindow);
  fWindow = nullptr;
  // Both filters must be gone as soon as CloseWindow returns, while the panels' windows may take
  // longer and are waited for.
  EXPECT_EQ(gFiltersDeleted.load(), 2);
  EXPECT_TRUE(headless::WaitUntil([&] { return BWindow::AllWindows().size() == windows - 3; }));
  fWindow = new PanelWnd;  // for TearDown
}

TEST_F(WindowPanels, WithoutARememberedFolderThePanelStartsAtHome) {
  gPrefs->RemoveName("gPanelDir");
  OnWindow([&] { fWindow->OpenPanel(nullptr, false); });
  EXPECT_EQ(PanelFolder(*OpenMember()), RealPath(getenv("HOME")));
}

}  // namespace
