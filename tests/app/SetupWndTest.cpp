// The setup window on the headless display, inside the real application:
// drops in the order the list shows them, playlists replacing the list,
// saving and reading back, deleting, the menus' enabling, the delay dialog
// before a show, shows on private copies and on the window's monitor,
// opening pictures, and closing with everything still open.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/DelayDlg.h"
#include "app/Identity.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/interface/ControlTestSupport.h"
#include "tests/platform/interface/MenuTestSupport.h"

using namespace apptest;

namespace {

// Reads the file byte for byte. A file that cannot be opened gives an empty string, so the tests
// can poll a file that does not exist yet.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The type comes from the file's attributes, not its contents. A failing lookup gives "", which
// lets a wait for the type start before the file is there.
std::string StoredType(const std::string& path) {
  BNode node(path.c_str());
  BNodeInfo info(&node);
  char type[B_MIME_TYPE_LENGTH] = "";
  return info.GetStoredType(type) == B_OK ? type : "";
}

// Opens menu number menu of the bar by a click on its title and chooses
// item number item by a click in the pop-up.
void Choose(SetupWnd* w, int32 menu, int32 item) {
  // A failed assertion in here returns from Choose alone; the calling test goes on and fails at
  // its next wait.
  BMenuBar* bar = w->KeyMenuBar();
  menutest::Click(w, menutest::TitlePoint(w, bar, menu));
  ASSERT_TRUE(menutest::PopupsShown(1));
  BMenu* open = nullptr;
  // The test body does not run in the window's thread, so the submenu is fetched under the
  // window's lock. The lock is released before the click, which the window has to handle itself.
  if (w->Lock()) {
    open = bar->SubmenuAt(menu);
    w->Unlock();
  }
  menutest::ClickPopup(menutest::Popup(0), menutest::ItemPoint(w, open, item));
  // Not WaitForIdle: the command may hold the window in a dialog.
  ASSERT_TRUE(headless::WaitUntil([] { return headless::ShownPopups().empty(); }));
}

// A window whose native state cannot be read counts as not shown, since shown starts out false.
bool IsOnDisplay(BWindow* w) {
  BRect frame;
  bool shown = false;
  return headless::NativeState(w, &frame, &shown) && shown;
}

// Waits in two steps, for the dialog to be on the display and then for its field to have the
// focus, because keys sent earlier could miss the field. The waits only record a failure, so
// callers check the result for null before using it.
DelayDlg* WaitForDelayDialog() {
  DelayDlg* dialog = nullptr;
  EXPECT_TRUE(headless::WaitUntil([&] {
    std::vector<DelayDlg*> all = WindowsOf<DelayDlg>();
    // Exactly one dialog is wanted: with none, or with an earlier one still closing, the wait goes
    // on.
    if (all.size() != 1)
      return false;
    dialog = all[0];
    return IsOnDisplay(dialog);
  }));
  // The setup window waits in the dialog, so it never idles meanwhile: the
  // dialog is ready once its field has the focus.
  EXPECT_TRUE(headless::WaitUntil([&] {
    bool focused = false;
    if (dialog != nullptr && dialog->Lock()) {
      focused = dialog->fDelayCtrl->TextView()->IsFocus();
      dialog->Unlock();
    }
    return focused;
  }));
  return dialog;
}

// The count covers all shows open at once, older ones included, so a second show is awaited with
// 2. The last window in the list is returned, which callers with an older show open take for the
// new one. A wrong count gives null.
SlideWnd* WaitForShow(size_t count = 1) {
  EXPECT_TRUE(headless::WaitUntil([&] { return WindowsOf<SlideWnd>().size() == count; }));
  EXPECT_TRUE(headless::WaitForIdle());
  std::vector<SlideWnd*> shows = WindowsOf<SlideWnd>();
  return shows.size() == count ? shows.back() : nullptr;
}

// The -1 values stay when the window could not be locked. Zero would not do as a marker, because 0
// is the mode of a show started with Go.
struct ShowFacts {
  int32 mode = -1, entries = -1;
  float delay = -1;
  BRect frame;
};

// Copies the values out under the show's lock, so the tests can compare them while the show runs
// on.
ShowFacts FactsOf(SlideWnd* w) {
  ShowFacts f;
  if (w->Lock()) {
    SlideView* view = slidetest::ViewOf(w);
    f.mode = view->Mode();
    f.entries = view->CountEntries();
    f.delay = view->Looper()->Delay();
    f.frame = w->Frame();
    w->Unlock();
  }
  return f;
}

// Asks each show to quit and waits until none is left. A leftover show would spoil the exact count
// in the next WaitForShow.
void CloseShows() {
  for (SlideWnd* s : WindowsOf<SlideWnd>())
    s->PostMessage(B_QUIT_REQUESTED);
  EXPECT_TRUE(headless::WaitUntil([] { return WindowsOf<SlideWnd>().empty(); }));
}

// Each test gets a new fixture object, and with it its own environment and picture folder.
class SetupWindow : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    ASSERT_TRUE(fEnv.Valid());
    fRed = fPictures.Png("red one.png", 40, 30, slidetest::kRed);
    // The name is UTF-8 with a two-byte u umlaut, and the red picture's name has a space, so both
    // kinds of name pass through the drops, saved lists and openers below. The escape ends at the
    // n, which is no hex digit.
    fGreen = fPictures.Png("gr\xc3\xbcn.png", 40, 30, slidetest::kGreen);
    fBlue = fPictures.Png("blue.png", 40, 30, slidetest::kBlue);
  }

  AppEnvironment fEnv;
  PictureFolder fPictures;
  std::string fRed, fGreen, fBlue;
};

}  // namespace

TEST_F(SetupWindow, OpensEmptyWithItsTitleMenusAndAFixedWidth) {
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Locked(w, [&] {
      EXPECT_STREQ(w->Title(), "Drag Images Here");
      // The width of a BRect is right minus left, so 32 to 232 is the width of 200 that the
      // resizing below keeps to.
      EXPECT_EQ(w->Frame(), BRect(32, 32, 232, 232));
      BMenuBar* bar = w->KeyMenuBar();
      ASSERT_NE(bar, nullptr);
      ASSERT_EQ(bar->CountItems(), 2);
      EXPECT_STREQ(bar->ItemAt(0)->Label(), "File");
      EXPECT_STREQ(bar->ItemAt(1)->Label(), "Slideshow");
      std::vector<std::string> labels;
      // Both menus go into one list, separators included as empty labels. Separators therefore
      // count in item numbers: Select All is item 2 of File, after Save List and a separator.
      for (int32 m = 0; m < 2; m++)
        for (int32 i = 0; i < bar->SubmenuAt(m)->CountItems(); i++)
          labels.push_back(bar->SubmenuAt(m)->ItemAt(i)->Label());
      EXPECT_EQ(labels, (std::vector<std::string>{"Save List", "", "Select All", "", "About Zivezerez", "", "Quit",
                                                  "Go", "Manual", "Thumbnails"}));
      EXPECT_EQ(w->List()->CountItems(), 0);
      EXPECT_TRUE(w->List()->IsFocus());
      // Below the menu bar, room for the scroll bars on the right and below.
      BRect list = w->List()->ConvertToScreen(w->List()->Bounds());
      // Both rectangles are in screen coordinates: with the frame ending at 232, the list ends at
      // 218.
      EXPECT_EQ(list.right, w->Frame().right - 14);
      EXPECT_EQ(list.bottom, w->Frame().bottom - 14);
      EXPECT_GT(list.top, w->Frame().top + 10);
    });
    Screenshot(w, "setup-window-empty");

    // The width stays 200 whatever is asked; the height goes from 200 up.
    Locked(w, [&] { w->ResizeTo(400, 500); });
    Locked(w, [&] { EXPECT_EQ(w->Frame().Width(), 200); EXPECT_EQ(w->Frame().Height(), 500); });
    Locked(w, [&] { w->ResizeTo(100, 50); });
    // Asking for 100 x 50 gives 200 x 200: the width is fixed, and the height is raised to its
    // minimum.
    Locked(w, [&] { EXPECT_EQ(w->Frame().Width(), 200); EXPECT_EQ(w->Frame().Height(), 200); });
  });
}

TEST_F(SetupWindow, DroppedPicturesAreListedLastRefFirstAndOtherFilesAddNothing) {
  ASSERT_TRUE(fPictures.Path("notes.txt").size() > 0);
  std::ofstream(fPictures.Path("notes.txt")) << "not a picture\n";
  // The link leads to a real picture, so leaving it out shows that the dropped entry itself is
  // judged and not what it points to.
  ASSERT_EQ(symlink(fRed.c_str(), fPictures.Path("link.png").c_str()), 0);
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    // Another window has the focus; a drop brings the list's to the front.
    auto* other = new BWindow(BRect(300, 300, 400, 400), "other", B_TITLED_WINDOW, 0);
    other->Show();
    // Without this wait the focus check after the drop could pass simply because the setup window
    // had not lost the focus yet.
    ASSERT_TRUE(headless::WaitUntil([&] { return headless::FocusedWindow() == other->NativeWindow(); }));

    Drop(w, {fRed, fGreen, fBlue});
    ASSERT_TRUE(WaitForPaths(w, {fBlue, fGreen, fRed}));
    EXPECT_TRUE(headless::WaitUntil([&] { return headless::FocusedWindow() == w->NativeWindow(); }));

    Drop(w, {fPictures.Folder(), fPictures.Path("notes.txt"), fPictures.Path("link.png")});
    // This drop should change nothing, so there is no new state to wait for. The comparison has to
    // wait until the window has handled the message, or it would pass too early.
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(PathsOf(w), (std::vector<std::string>{fBlue, fGreen, fRed}));
    Screenshot(w, "setup-window-three-pictures");
    CloseWindow(other);
  });
}

TEST_F(SetupWindow, APlaylistReplacesTheListAndPicturesAroundItKeepTheRefOrder) {
  const std::string list = WritePlaylistFile(fPictures.Path("show.list"), {fGreen, fBlue, "/missing/gone.png"});
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    // One picture is listed first, so the playlist dropped next has something to replace.
    Drop(w, {fRed});
    ASSERT_TRUE(WaitForPaths(w, {fRed}));
    // Entries are taken as written, even of files that have gone.
    Drop(w, {list});
    ASSERT_TRUE(WaitForPaths(w, {fGreen, fBlue, "/missing/gone.png"}));

    // Refs red, playlist, blue: blue first (dropped by the playlist), then
    // the playlist's entries, then red.
    Drop(w, {fRed, list, fBlue});
    ASSERT_TRUE(WaitForPaths(w, {fGreen, fBlue, "/missing/gone.png", fRed}));

    // A binary file that claims to be a playlist: whatever lines it has
    // become entries with absolute paths, and the window goes on.
    std::string noise;
    // A fixed seed gives the same bytes on each run. The uint32 arithmetic wraps by definition,
    // and the top byte is taken because the low bits of such a generator repeat after short
    // periods.
    uint32 seed = 99;
    for (int i = 0; i < 200000; i++) {
      seed = seed * 1103515245 + 12345;
      noise += static_cast<char>(seed >> 24);
    }
    const std::string hostile = fPictures.Path("hostile.list");
    std::ofstream(hostile, std::ios::binary) << noise;
    // The stored type is what makes the window read the file as a playlist, as its contents look
    // nothing like one.
    TApplication::SetType(hostile.c_str(), gListMimeType);
    Drop(w, {hostile});
    // The list held four entries before, so more than four can only come from the new file. About
    // one byte in 256 is a newline, which makes several hundred lines out of 200000 bytes.
    ASSERT_TRUE(headless::WaitUntil([&] { return PathsOf(w).size() > 4; }));
    ASSERT_TRUE(headless::WaitForIdle());
    for (const std::string& p : PathsOf(w))
      EXPECT_EQ(p[0], '/');
    Drop(w, {list});
    EXPECT_TRUE(WaitForPaths(w, {fGreen, fBlue, "/missing/gone.png"}));
  });
}

TEST_F(SetupWindow, ASavedListIsThePathsLineByLineWithItsTypeAndReadsBack) {
  Zivezerez app;
  const std::string name = "my sh\xc3\xb6w";
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fRed, fGreen});
    ASSERT_TRUE(WaitForPaths(w, {fGreen, fRed}));
    // This is the message a file panel sends on saving, with the folder as a ref and the file's
    // name as a string. Posting it directly tests the saving without a panel.
    BMessage save(B_SAVE_REQUESTED);
    entry_ref folder;
    ASSERT_EQ(BEntry(fPictures.Folder().c_str()).GetRef(&folder), B_OK);
    save.AddRef("directory", &folder);
    save.AddString("name", name.c_str());
    w->PostMessage(&save);
    const std::string saved = fPictures.Path(name);
    // Waits for the type rather than for the file to exist. Reading the contents right afterwards
    // relies on the type being set once they have been written.
    ASSERT_TRUE(headless::WaitUntil([&] { return StoredType(saved) == gListMimeType; }));
    // The lines follow the list from top to bottom, not the order of the drop, and the last one
    // ends in a newline too.
    EXPECT_EQ(Slurp(saved), fGreen + "\n" + fRed + "\n");
    const char* panelDir = nullptr;
    ASSERT_EQ(gPrefs->GetString("panelDir", &panelDir), B_OK);
    EXPECT_EQ(std::string(panelDir), fPictures.Folder());

    // Saving again over it, then reading it back into a changed list.
    Drop(w, {fBlue});
    // Unlike a playlist, a dropped picture is added at the end and leaves the earlier entries in
    // place.
    ASSERT_TRUE(WaitForPaths(w, {fGreen, fRed, fBlue}));
    w->PostMessage(&save);
    // The type is already there from the first save, so this time the contents have to tell when
    // the new save is done.
    ASSERT_TRUE(headless::WaitUntil([&] { return Slurp(saved) == fGreen + "\n" + fRed + "\n" + fBlue + "\n"; }));
    // The saved file holds just what the list shows now. Without emptying the list first, the
    // check below would pass even if the drop did nothing.
    Locked(w, [&] { w->List()->EmptyList(); });
    Drop(w, {saved});
    EXPECT_TRUE(WaitForPaths(w, {fGreen, fRed, fBlue}));

    // A message without its fields does nothing.
    BMessage incomplete(B_SAVE_REQUESTED);
    // The name is given but the directory is left out, so there is no place to save to.
    incomplete.AddString("name", "nothing");
    w->PostMessage(&incomplete);
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_FALSE(BEntry(fPictures.Path("nothing").c_str()).Exists());
  });
}

TEST_F(SetupWindow, AFailedSaveKeepsTheOldFileAndAnAlertNamesTheFileAndTheReason) {
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fRed});
    ASSERT_TRUE(WaitForPaths(w, {fRed}));
    // A folder of that name is in the way: it cannot become the playlist.
    ASSERT_EQ(mkdir(fPictures.Path("taken").c_str(), 0755), 0);
    BMessage save(B_SAVE_REQUESTED);
    entry_ref folder;
    ASSERT_EQ(BEntry(fPictures.Folder().c_str()).GetRef(&folder), B_OK);
    save.AddRef("directory", &folder);
    save.AddString("name", "taken");
    w->PostMessage(&save);
    BAlert* alert = nullptr;
    // The alert is stored in the outer variable while waiting, for use in the checks below. It
    // must also be on the display before it is photographed and sent a key.
    ASSERT_TRUE(headless::WaitUntil([&] { return (alert = ShownAlert()) != nullptr && IsOnDisplay(alert); }));
    Locked(alert, [&] {
      const std::string text = alert->Text();
      EXPECT_NE(text.find(fPictures.Path("taken")), std::string::npos) << text;
      // This is the C library's English text for EISDIR, so the check depends on the messages
      // being in English.
      EXPECT_NE(text.find("Is a directory"), std::string::npos) << text;
      EXPECT_STREQ(alert->Title(), "Zivezerez");
    });
    Screenshot(alert, "save-failed-alert");
    struct stat st;
    ASSERT_EQ(stat(fPictures.Path("taken").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    headless::KeyDown(alert, "\n");
    EXPECT_TRUE(headless::WaitUntil([] { return ShownAlert() == nullptr; }));
    // The window goes on as before.
    Drop(w, {fBlue});
    EXPECT_TRUE(WaitForPaths(w, {fRed, fBlue}));
  });
}

TEST_F(SetupWindow, BackspaceAndDeleteRemoveEverySelectedEntryOtherKeysNothing) {
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fRed, fGreen, fBlue});
    ASSERT_TRUE(WaitForPaths(w, {fBlue, fGreen, fRed}));
    Locked(w, [&] {
      // The second call extends the selection instead of replacing it, giving entries 0 and 2 with
      // 1 left out. Deleting then has to remove two entries that are not neighbours.
      w->List()->Select(0);
      w->List()->Select(2, true);
    });
    // The first four are the codes of the left, right, up and down arrow keys. The selection is
    // compared afterwards as well as the paths.
    for (const char* key : {"\x1c", "\x1d", "\x1e", "\x1f", "a", " ", "\n"})
      headless::KeyDown(w, key);
    ASSERT_TRUE(headless::WaitForIdle());
    Entries e = EntriesOf(w);
    EXPECT_EQ(e.paths, (std::vector<std::string>{fBlue, fGreen, fRed}));
    EXPECT_EQ(e.selected, (std::vector<int32>{0, 2})) << "arrows move no selection";

    headless::KeyDown(w, "\x7f");
    ASSERT_TRUE(WaitForPaths(w, {fGreen}));
    // The green picture has moved up from index 1 to 0, and it must be selected for Backspace to
    // remove it.
    Locked(w, [&] { w->List()->Select(0); });
    headless::KeyDown(w, "\b");
    ASSERT_TRUE(WaitForPaths(w, {}));
    // Backspace on an empty list has nothing to remove; the window just has to become idle again.
    headless::KeyDown(w, "\b");
    ASSERT_TRUE(headless::WaitForIdle());
  });
}

TEST_F(SetupWindow, SelectAllAndTheShowsNeedAtLeastOneSlide) {
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    // Looks the items up by command, so the states come in the order of this list whichever menu
    // is open. The two system constants are cast because all elements of a braced list must have
    // the same type.
    auto enabled = [&] {
      std::vector<bool> states;
      Locked(w, [&] {
        for (uint32 code : {kSaveListCmd, kSelectAllCmd, kGoCmd, kManualCmd, kThumbnailsCmd, uint32(B_ABOUT_REQUESTED),
                            uint32(B_QUIT_REQUESTED)})
          states.push_back(w->KeyMenuBar()->FindItem(code)->IsEnabled());
      });
      return states;
    };
    // Opening a menu runs MenusBeginning first.
    BMenuBar* bar = w->KeyMenuBar();
    menutest::Click(w, menutest::TitlePoint(w, bar, 0));
    ASSERT_TRUE(menutest::PopupsShown(1));
    // The first five commands need a slide and are off; About and Quit stay available.
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false, true, true}));
    Screenshot(w, "setup-window-file-menu-empty");
    menutest::SavePng(menutest::PopupPicture(menutest::Popup(0)), "file-menu-empty");
    headless::KeyDown(w, "\x1b");
    ASSERT_TRUE(menutest::PopupsShown(0));

    // Nothing happens when the commands arrive all the same.
    for (uint32 code : {kSelectAllCmd, kGoCmd, kManualCmd, kThumbnailsCmd})
      w->PostMessage(code);
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_TRUE(WindowsOf<DelayDlg>().empty());
    EXPECT_TRUE(WindowsOf<SlideWnd>().empty());

    Drop(w, {fRed, fGreen, fBlue});
    ASSERT_TRUE(WaitForPaths(w, {fBlue, fGreen, fRed}));
    // The states are brought up to date when a menu opens, so a menu has to be opened again after
    // the drop. Opening Slideshow updates the items of File as well.
    menutest::Click(w, menutest::TitlePoint(w, bar, 1));
    ASSERT_TRUE(menutest::PopupsShown(1));
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true, true, true}));
    menutest::SavePng(menutest::PopupPicture(menutest::Popup(0)), "slideshow-menu");
    headless::KeyDown(w, "\x1b");
    ASSERT_TRUE(menutest::PopupsShown(0));

    // Starting from one selected entry makes Select All change something: from 1 alone to 0, 1 and
    // 2.
    Locked(w, [&] { w->List()->Select(1); });
    Choose(w, 0, 2);  // File > Select All
    ASSERT_TRUE(headless::WaitUntil([&] { return EntriesOf(w).selected == std::vector<int32>{0, 1, 2}; }));
  });
}

TEST_F(SetupWindow, GoAsksForTheDelayAndStartsTheShowWithIt) {
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fRed, fGreen});
    ASSERT_TRUE(WaitForPaths(w, {fGreen, fRed}));

    // Typing 2 over the selected 5.000, then OK by Return.
    Choose(w, 1, 0);
    DelayDlg* dialog = WaitForDelayDialog();
    ASSERT_NE(dialog, nullptr);
    Locked(dialog, [&] { EXPECT_STREQ(dialog->fDelayCtrl->Text(), "5.000"); });
    headless::KeyDown(dialog, "2");
    headless::KeyDown(dialog, "\n");
    SlideWnd* show = WaitForShow();
    ASSERT_NE(show, nullptr);
    ShowFacts facts = FactsOf(show);
    // The tests tell the kinds of show apart by mode: Go gives 0, Manual 1 and Thumbnails 2.
    EXPECT_EQ(facts.mode, 0);
    EXPECT_FLOAT_EQ(facts.delay, 2.0f);
    EXPECT_EQ(facts.entries, 2);
    EXPECT_TRUE(headless::WaitUntil([] { return WindowsOf<DelayDlg>().empty(); })) << "the dialog is closed";
    CloseShows();

    // Escape: no show.
    Choose(w, 1, 0);
    dialog = WaitForDelayDialog();
    ASSERT_NE(dialog, nullptr);
    headless::KeyDown(dialog, "\x1b");
    ASSERT_TRUE(headless::WaitUntil([] { return WindowsOf<DelayDlg>().empty(); }));
    // A show started by mistake would need a moment to open, so the check for none comes after the
    // program is idle.
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_TRUE(WindowsOf<SlideWnd>().empty());

    // An emptied field: the delay stays 5 (the last one is not kept either).
    w->PostMessage(kGoCmd);
    dialog = WaitForDelayDialog();
    ASSERT_NE(dialog, nullptr);
    Locked(dialog, [&] { EXPECT_STREQ(dialog->fDelayCtrl->Text(), "5.000"); });
    // The whole text is selected when the dialog opens, so a single Backspace empties the field.
    headless::KeyDown(dialog, "\b");
    headless::KeyDown(dialog, "\n");
    show = WaitForShow();
    ASSERT_NE(show, nullptr);
    EXPECT_FLOAT_EQ(FactsOf(show).delay, 5.0f);
  });
}

TEST_F(SetupWindow, ManualAndThumbnailsStartAtOnceOnACopyOfTheList) {
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fRed, fGreen, fBlue});
    ASSERT_TRUE(WaitForPaths(w, {fBlue, fGreen, fRed}));
    Choose(w, 1, 1);  // Manual
    SlideWnd* manual = WaitForShow(1);
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(WindowsOf<DelayDlg>().empty());
    EXPECT_EQ(FactsOf(manual).mode, 1);
    EXPECT_FLOAT_EQ(FactsOf(manual).delay, 5.0f);

    w->PostMessage(kThumbnailsCmd);
    SlideWnd* sheet = WaitForShow(2);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(FactsOf(sheet).mode, 2);
    Screenshot(sheet, "thumbnail-sheet-headless");

    // Emptying the list leaves the running shows as they were.
    Locked(w, [&] { w->List()->Select(0, 2); });
    // The range 0 to 2 selects all three entries, so one Delete clears the list.
    headless::KeyDown(w, "\x7f");
    ASSERT_TRUE(WaitForPaths(w, {}));
    EXPECT_EQ(FactsOf(manual).entries, 3);
    EXPECT_EQ(FactsOf(sheet).entries, 3);
    // Moving on to index 1 shows that the running show still works from entries of its own after
    // the window's list was emptied.
    Locked(manual, [&] { slidetest::ViewOf(manual)->Looper()->PostMessage('0013'); });
    EXPECT_TRUE(headless::WaitUntil([&] { return slidetest::StateOf(manual).index == 1; }));
  });
}

TEST_F(SetupWindow, AShowFillsTheMonitorTheWindowIsOn) {
  // BRect edges are inclusive: the second monitor is 640 x 480 pixels, from 1024 to 1663 across
  // and from 100 to 579 down. It touches the first one on the right.
  headless::SetMonitors({BRect(0, 0, 1023, 767), BRect(1024, 100, 1663, 579)});
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fRed});
    ASSERT_TRUE(WaitForPaths(w, {fRed}));
    // At its width of 200 the window now spans 1200 to 1400, entirely on the second monitor.
    Locked(w, [&] { w->MoveTo(1200, 200); });
    w->PostMessage(kManualCmd);
    SlideWnd* show = WaitForShow();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(FactsOf(show).frame, BRect(1024, 100, 1663, 579));
    EXPECT_TRUE(headless::WaitUntil([&] { return headless::FullScreenMonitor(show) == 1; }));
    CloseShows();

    // A picture opened from a sheet there shows over the sheet.
    w->PostMessage(kThumbnailsCmd);
    SlideWnd* sheet = WaitForShow();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(headless::WaitUntil([&] { return slidetest::StateOf(sheet).imageValid; }));
    // The middle of the 640 x 480 sheet. With one entry the grid is a single cell and its picture
    // is centred, so the click lands on the picture.
    Click(sheet, BPoint(320, 240));
    SlideWnd* single = WaitForShow(2);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(FactsOf(single).frame, BRect(1024, 100, 1663, 579));
    EXPECT_EQ(FactsOf(single).entries, 1);
    CloseShows();

    Locked(w, [&] { w->MoveTo(100, 100); });
    w->PostMessage(kManualCmd);
    show = WaitForShow();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(FactsOf(show).frame, BRect(0, 0, 1023, 767));
    EXPECT_TRUE(headless::WaitUntil([&] { return headless::FullScreenMonitor(show) == 0; }));
  });
}

TEST_F(SetupWindow, ADoubleClickOpensEverySelectedPictureInTheDesktopsApplication) {
  // A stand-in for the desktop's opener that notes what it was asked.
  const std::string bin = fEnv / "bin", log = fEnv / "opened";
  mkdir(bin.c_str(), 0755);
  // The script appends its first argument as a line, so openers running side by side add to the
  // log instead of replacing it. The single quotes keep a log path with spaces in one piece.
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
  chmod((bin + "/xdg-open").c_str(), 0755);
  // Copied into a string before PATH is changed, because setenv may invalidate the pointer from
  // getenv. The copy also serves to restore PATH at the end.
  const std::string path = std::string(getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
  setenv("PATH", (bin + ":" + path).c_str(), 1);

  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fRed, fGreen, fBlue});
    ASSERT_TRUE(WaitForPaths(w, {fBlue, fGreen, fRed}));
    BPoint second;
    Locked(w, [&] {
      BRect item = w->List()->ItemFrame(1);
      // Item frames are in the list's coordinates while clicks are in the window's, so the point
      // is converted by way of the screen.
      second = w->ConvertFromScreen(w->List()->ConvertToScreen(BPoint(item.left + 10, (item.top + item.bottom) / 2)));
    });
    // A double-click opens the entry clicked.
    Click(w, second, 1);
    Click(w, second, 2);
    ASSERT_TRUE(headless::WaitUntil([&] { return Slurp(log) == fGreen + "\n"; }, 20000000)) << Slurp(log);
    // The invocation opens every selected entry. Each opener is a process
    // of its own, so the order their lines reach the log is theirs.
    Locked(w, [&] {
      w->List()->Select(0);
      w->List()->Select(2, true);
      w->List()->Invoke();
    });
    auto lines = [&] {
      std::vector<std::string> out;
      std::istringstream in(Slurp(log));
      for (std::string line; std::getline(in, line);)
        out.push_back(line);
      // The first line belongs to the double-click and was awaited alone, so it keeps its place;
      // the rest are sorted to compare in any order. The size check keeps begin() + 1 within
      // bounds while the log is empty.
      if (out.size() > 1)
        std::sort(out.begin() + 1, out.end());
      return out;
    };
    // Green stands once, from the double-click. The invocation adds blue and red, entries 0 and 2,
    // and not the unselected green again.
    std::vector<std::string> expected{fGreen, fBlue, fRed};
    std::sort(expected.begin() + 1, expected.end());
    ASSERT_TRUE(headless::WaitUntil([&] { return lines() == expected; }, 20000000)) << Slurp(log);
  });
  setenv("PATH", path.c_str(), 1);
}

TEST_F(SetupWindow, ClosingSavesTheFrameAndEndsTheProgram) {
  {
    // The block ends this application's life before the preferences are read back and before the
    // second application is made below.
    Zivezerez app;
    RunApp(
      app,
      [&](SetupWnd* w) {
        Locked(w, [&] {
          w->MoveTo(300, 120);
          w->ResizeTo(200, 420);
        });
        headless::CloseBox(w);
      },
      false);
  }
  // A new object reads the settings from the file, so the check covers what was written to disk
  // and not what gPrefs holds in memory.
  TPreferences reread(gPrefsFile);
  BRect frame;
  ASSERT_EQ(reread.GetRect("SetupWnd_pos", &frame), B_OK);
  // Moved to 300, 120 and sized 200 x 420, the frame ends at 500 and 540.
  EXPECT_EQ(frame, BRect(300, 120, 500, 540));

  // The next start opens it there.
  Zivezerez again;
  RunApp(again, [&](SetupWnd* w) { Locked(w, [&] { EXPECT_EQ(w->Frame(), BRect(300, 120, 500, 540)); }); });
}

TEST_F(SetupWindow, QuittingWithShowsAndTheDelayDialogOpenEndsCleanly) {
  {
    Zivezerez app;
    RunApp(
      app,
      [&](SetupWnd* w) {
        Drop(w, {fRed, fGreen});
        ASSERT_TRUE(WaitForPaths(w, {fGreen, fRed}));
        w->PostMessage(kManualCmd);
        w->PostMessage(kThumbnailsCmd);
        ASSERT_NE(WaitForShow(2), nullptr);
        // The move comes before the dialog: afterwards the window's lock is held, and Locked could
        // not get it.
        Locked(w, [&] { w->MoveTo(77, 66); });
        // The window's thread now waits in the dialog (and holds its lock).
        w->PostMessage(kGoCmd);
        ASSERT_NE(WaitForDelayDialog(), nullptr);
        // The request goes to the application, since the window is busy in the dialog. Quitting
        // has to end the dialog and both shows and still save the window's position.
        app.PostMessage(B_QUIT_REQUESTED);
      },
      false);
  }
  TPreferences reread(gPrefsFile);
  BRect frame;
  ASSERT_EQ(reread.GetRect("SetupWnd_pos", &frame), B_OK);
  EXPECT_EQ(frame.LeftTop(), BPoint(77, 66));
}
