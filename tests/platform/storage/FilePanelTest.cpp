// File panels on the headless display, driven as a user drives them: what
// they list, moving through folders, typed paths and places, choosing and
// saving with the exact messages sent, the ways a panel closes, replacing
// a file, names with odd bytes, the filter, and screenshots of both modes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/interface/BButton.h"
#include "platform/storage/BRefFilter.h"
#include "platform/storage/PanelEntries.h"
#include "tests/platform/interface/Screenshot.h"
#include "tests/platform/storage/FilePanelTestSupport.h"
#include "tests/platform/storage/TempFolder.h"

namespace {

// Drives open and save panels with synthetic clicks and keys and checks the messages they send.
// SetUp fills a temporary folder and opens a target window; a test then usually builds a panel on
// fMessenger and fStart, shows it with ShowPanel, acts on its window and reads the results the
// target collected. Input and messages take effect with a delay, so a test waits for a result
// count or for the display to go idle before it looks. Widget state such as field text and
// selection is read inside Locked. Results pile up until Clear, which therefore comes before each
// new round in the same test.
class FilePanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    ASSERT_TRUE(fFolder.Valid());
    // The panel's folder is later compared as text, so the base is resolved first in case the
    // temporary folder is reached through a symbolic link.
    fBase = RealPath(fFolder.Path());
    ASSERT_EQ(mkdir((fFolder / "Holiday").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((fFolder / "Work").c_str(), 0755), 0);
    // The names are picked to tell sort orders apart: byte by byte, img10.png would come before
    // img2.png. One name is hidden and one file sits a level down.
    for (const char* name : {"b.jpg", "a.png", "img10.png", "img2.png", ".hidden.png", "Holiday/beach.jpg"})
      ASSERT_TRUE(fFolder.Write(name, "x"));
    fTarget = NewTarget();
    fMessenger = BMessenger(fTarget);
    fStart = FolderRefOf(fBase);
  }
  void TearDown() override {
    // Panels local to a test are destroyed when its body ends, before this runs, so none of them
    // is left to send to the closed target.
    CloseWindow(fTarget);
    ASSERT_TRUE(headless::WaitForIdle());
  }

  // Shows panel and waits for its first frame.
  BWindow* ShowPanel(BFilePanel* panel) {
    // Window() is null until a panel is first shown, so the pointer has to be polled for along
    // with the first frame.
    panel->Show();
    BWindow* w = nullptr;
    // A function that returns a value can't use ASSERT. After a time-out w is still returned, and
    // may be null.
    EXPECT_TRUE(headless::WaitUntil([&] {
      w = panel->Window();
      return w != nullptr && w->FramesShown() > 0;
    }));
    EXPECT_TRUE(headless::WaitForIdle());
    return w;
  }

  // The leaf may hold several parts, even "..", since it is only joined on as text.
  std::string In(const std::string& leaf) const { return fBase + "/" + leaf; }

  TempFolder fFolder;
  std::string fBase;
  PanelTarget* fTarget = nullptr;
  BMessenger fMessenger;
  entry_ref fStart;
};

// The last two results: the choice, then the close.
void ExpectChoiceThenClose(PanelTarget* target, uint32 what, const BFilePanel* panel) {
  // Waiting for two results alone would miss a third. The idle wait gives a surplus message time
  // to arrive, and the size check then catches it.
  ASSERT_TRUE(target->WaitForCount(2));
  ASSERT_TRUE(headless::WaitForIdle());
  std::vector<PanelResult> r = target->Results();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].what, what);
  EXPECT_EQ(r[1].what, B_CANCEL);
  EXPECT_TRUE(r[1].hasSource);
  // The source is compared by address, which tells one panel from another when several share a
  // target.
  EXPECT_EQ(r[1].source, panel);
}

TEST_F(FilePanelTest, ListsFoldersFirstSortedByNameWithoutHiddenFiles) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);
  ASSERT_NE(w, nullptr);
  // Folders lead, so Work stands before a.png. Runs of digits count as numbers, so 2 comes before
  // 10, and .hidden.png is missing.
  EXPECT_EQ(Listed(w), (std::vector<std::string>{"Holiday", "Work", "a.png", "b.jpg", "img2.png", "img10.png"}));
  Locked(w, [&] { EXPECT_STREQ(PathField(w)->Text(), fBase.c_str()); });
  EXPECT_EQ(PanelFolder(panel), fBase);
  EXPECT_TRUE(panel.IsShowing());
  EXPECT_STREQ(w->Title(), "Open");
}

TEST_F(FilePanelTest, ADoubleClickedFileIsSentAsItsRefAndThePanelCloses) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);
  // The row is looked up by name at the moment of the click, so the test doesn't depend on where
  // sorting puts the file.
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "b.jpg")));
  ExpectChoiceThenClose(fTarget, B_REFS_RECEIVED, &panel);
  EXPECT_EQ(fTarget->Results()[0].refs, std::vector<entry_ref>{RefIn(fBase, "b.jpg")});
  EXPECT_FALSE(panel.IsShowing());

  // Shown again, Enter opens the selected file; the Open button does too.
  fTarget->Clear();
  // The window is fetched anew after each showing instead of relying on the pointer from before
  // the panel closed.
  w = ShowPanel(&panel);
  Click(w, RowPoint(FileList(w), RowOf(w, "a.png")));
  headless::KeyDown(w, "\n");
  ExpectChoiceThenClose(fTarget, B_REFS_RECEIVED, &panel);
  EXPECT_EQ(fTarget->Results()[0].refs, std::vector<entry_ref>{RefIn(fBase, "a.png")});

  fTarget->Clear();
  w = ShowPanel(&panel);
  Click(w, RowPoint(FileList(w), RowOf(w, "img2.png")));
  ClickView(w, "default");
  ExpectChoiceThenClose(fTarget, B_REFS_RECEIVED, &panel);
  EXPECT_EQ(fTarget->Results()[0].refs, std::vector<entry_ref>{RefIn(fBase, "img2.png")});
}

TEST_F(FilePanelTest, SeveralSelectedFilesGoInOneMessageAndFoldersAmongThemAreLeftOut) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart, 0, true);
  BWindow* w = ShowPanel(&panel);
  BListView* list = FileList(w);
  // This click anchors a range and the Shift click extends it to b.jpg, which selects Work, a.png
  // and b.jpg in rows 1 to 3. Of these only the two files are sent, in list order.
  Click(w, RowPoint(list, RowOf(w, "Work")));
  headless::MouseDown(w, RowPoint(list, RowOf(w, "b.jpg")), 1, 1, B_SHIFT_KEY);
  headless::MouseUp(w, RowPoint(list, RowOf(w, "b.jpg")));
  ClickView(w, "default");
  ExpectChoiceThenClose(fTarget, B_REFS_RECEIVED, &panel);
  EXPECT_EQ(fTarget->Results()[0].refs, (std::vector<entry_ref>{RefIn(fBase, "a.png"), RefIn(fBase, "b.jpg")}));
}

TEST_F(FilePanelTest, APanelForFoldersGivesTheFolderShownWhenNothingIsPicked) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart, B_DIRECTORY_NODE);
  BWindow* w = ShowPanel(&panel);
  // No row has been clicked, so the answer has to be the folder on display, given as a ref to
  // itself and not to something in it.
  ClickView(w, "default");
  ExpectChoiceThenClose(fTarget, B_REFS_RECEIVED, &panel);
  EXPECT_EQ(fTarget->Results()[0].refs, std::vector<entry_ref>{FolderRefOf(fBase)});
}

TEST_F(FilePanelTest, TheUserMovesIntoFoldersUpAgainToTypedPathsAndPlaces) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);

  // Into a folder by double click, and by Enter.
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "Holiday")));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), In("Holiday"));
  EXPECT_EQ(Listed(w), std::vector<std::string>{"beach.jpg"});
  Locked(w, [&] { EXPECT_STREQ(PathField(w)->Text(), In("Holiday").c_str()); });

  // Backspace goes up, with the folder left selected.
  headless::KeyDown(w, "\b");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), fBase);
  // Row 0 is Holiday, since folders are listed first. That selection is what lets the Enter below
  // go back in without another click.
  Locked(w, [&] { EXPECT_EQ(FileList(w)->CurrentSelection(), 0); });
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), In("Holiday"));

  // The Up button.
  ClickView(w, "up");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), fBase);

  // A typed path, relative to the folder shown; Ctrl+L reaches the field.
  headless::KeyDown(w, "l", B_CONTROL_KEY | B_COMMAND_KEY);
  Type(w, "Work");
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), In("Work"));
  // An absolute one with "..".
  headless::KeyDown(w, "l", B_CONTROL_KEY | B_COMMAND_KEY);
  Type(w, In("Work/../Holiday"));
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  // The ".." is worked out before the folder is stored: the panel reports base/Holiday, with no
  // trace of Work.
  EXPECT_EQ(PanelFolder(panel), In("Holiday"));

  // A path that leads nowhere is told, and the panel stays where it was.
  headless::KeyDown(w, "l", B_CONTROL_KEY | B_COMMAND_KEY);
  Type(w, "no such folder");
  headless::KeyDown(w, "\n");
  BAlert* alert = WaitForAlert();
  ASSERT_NE(alert, nullptr);
  // This Enter goes to the alert's window. The panel gets no further keys until the alert is gone.
  headless::KeyDown(alert, "\n");
  ASSERT_TRUE(headless::WaitUntil([] { return !AlertShown(); }));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), In("Holiday"));

  // The typed path of a file opens it.
  headless::KeyDown(w, "l", B_CONTROL_KEY | B_COMMAND_KEY);
  // The panel is in Holiday now, so this means a.png in the base folder, and the ref must equal
  // the one a click there would give.
  Type(w, "../a.png");
  headless::KeyDown(w, "\n");
  ExpectChoiceThenClose(fTarget, B_REFS_RECEIVED, &panel);
  EXPECT_EQ(fTarget->Results()[0].refs, std::vector<entry_ref>{RefIn(fBase, "a.png")});
}

TEST_F(FilePanelTest, PlacesLeadHomeAndToTheRootWhereUpIsOff) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);
  BListView* places = PlaceList(w);
  int32 count = 0;
  Locked(w, [&] { count = places->CountItems(); });
  // With at least two rows, the first and the last are different places: home at the top, the root
  // at the bottom.
  ASSERT_GE(count, 2);
  Click(w, RowPoint(places, count - 1));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), "/");
  Locked(w, [&] { EXPECT_FALSE(dynamic_cast<BButton*>(w->FindView("up"))->IsEnabled()); });
  Click(w, RowPoint(places, 0));
  ASSERT_TRUE(headless::WaitForIdle());
  // Needs HOME to be set and to name a folder below the root; with "/" as home, the check on the
  // Up button after it could not hold.
  EXPECT_EQ(PanelFolder(panel), RealPath(getenv("HOME")));
  Locked(w, [&] { EXPECT_TRUE(dynamic_cast<BButton*>(w->FindView("up"))->IsEnabled()); });
}

TEST_F(FilePanelTest, SavingSendsTheFolderAndTheNameTyped) {
  BFilePanel panel(B_SAVE_PANEL, &fMessenger, &fStart);
  // No window exists yet, so the panel has to keep this text until it is shown.
  panel.SetSaveText("Untitled.png");
  BWindow* w = ShowPanel(&panel);
  EXPECT_STREQ(w->Title(), "Save");
  // The stem is selected, so typing replaces it and keeps the extension.
  Type(w, "Trip");
  headless::KeyDown(w, "\n");
  ExpectChoiceThenClose(fTarget, B_SAVE_REQUESTED, &panel);
  PanelResult r = fTarget->Results()[0];
  ASSERT_TRUE(r.hasDirectory && r.hasName);
  EXPECT_EQ(r.directory, FolderRefOf(fBase));
  // Only "Untitled" was selected, so the four letters typed replace it and ".png" stays.
  EXPECT_EQ(r.name, "Trip.png");
  // A save carries a folder and a name instead of a ref, because the file need not exist yet.
  EXPECT_TRUE(r.refs.empty());
}

TEST_F(FilePanelTest, ANameWithAFolderSavesThereAndAFoldersNameGoesIntoIt) {
  BFilePanel panel(B_SAVE_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);
  // Typed without clicking first, so a save panel must start with the focus in its name field.
  Type(w, "Work");
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), In("Work"));
  EXPECT_TRUE(fTarget->Results().empty());
  // The field has to be emptied on entering the folder, or the next name would be typed after
  // "Work".
  Locked(w, [&] { EXPECT_STREQ(NameField(w)->Text(), ""); });

  // Resolved from Work, where the panel now is: up to the base, then into Holiday. The message
  // splits it into the folder Holiday and the name new.png, although the panel never went there.
  Type(w, "../Holiday/new.png");
  headless::KeyDown(w, "\n");
  ExpectChoiceThenClose(fTarget, B_SAVE_REQUESTED, &panel);
  EXPECT_EQ(fTarget->Results()[0].directory, FolderRefOf(In("Holiday")));
  EXPECT_EQ(fTarget->Results()[0].name, "new.png");
}

TEST_F(FilePanelTest, ReplacingAFileIsAskedFirst) {
  BFilePanel panel(B_SAVE_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);
  Type(w, "a.png");
  headless::KeyDown(w, "\n");
  BAlert* alert = WaitForAlert();
  ASSERT_NE(alert, nullptr);
  Screenshot(alert, "file-panel-replace-alert");
  // Enter keeps the file: Cancel is the default.
  headless::KeyDown(alert, "\n");
  ASSERT_TRUE(headless::WaitUntil([] { return !AlertShown(); }));
  ASSERT_TRUE(headless::WaitForIdle());
  // Keeping the file ends only the question: the target hears nothing, not even a cancel, and the
  // panel stays up.
  EXPECT_TRUE(fTarget->Results().empty());
  EXPECT_TRUE(panel.IsShowing());

  // The refused name is still in the field, so Enter alone raises the same question again.
  headless::KeyDown(w, "\n");
  alert = WaitForAlert();
  ASSERT_NE(alert, nullptr);
  // Button 0 is the one that replaces. It is clicked through its view name, so the test doesn't
  // depend on the label.
  ClickView(alert, alert->ButtonAt(0)->Name());
  ExpectChoiceThenClose(fTarget, B_SAVE_REQUESTED, &panel);
  EXPECT_EQ(fTarget->Results()[0].name, "a.png");
}

TEST_F(FilePanelTest, EveryWayOfClosingSendsCancelWithThePanel) {
  struct Way {
    const char* what;
    // Takes both because hiding is asked of the panel itself, while the other ways act on its
    // window.
    std::function<void(BFilePanel*, BWindow*)> close;
  };
  const Way ways[] = {
    {"the Cancel button", [](BFilePanel*, BWindow* w) { ClickView(w, "cancel"); }},
    {"Escape", [](BFilePanel*, BWindow* w) { headless::KeyDown(w, "\x1b"); }},
    {"the close box", [](BFilePanel*, BWindow* w) { headless::CloseBox(w); }},
    {"Hide", [](BFilePanel* p, BWindow*) { p->Hide(); }},
  };
  // One panel serves all four rounds, which also shows that it can be opened again after each way
  // of closing.
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    fTarget->Clear();
    BWindow* w = ShowPanel(&panel);
    ASSERT_NE(w, nullptr);
    // Each time in the folder the user left it in.
    EXPECT_EQ(PanelFolder(panel), fBase);
    DoubleClick(w, RowPoint(FileList(w), RowOf(w, "Holiday")));
    ASSERT_TRUE(headless::WaitForIdle());
    way.close(&panel, w);
    ASSERT_TRUE(fTarget->WaitForCount(1));
    // The message may arrive before the panel counts as hidden, so the state is waited for
    // separately.
    ASSERT_TRUE(headless::WaitUntil([&] { return !panel.IsShowing(); }));
    ASSERT_TRUE(headless::WaitForIdle());
    std::vector<PanelResult> r = fTarget->Results();
    // Closing must report once, even where one way of closing leads through another.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].what, B_CANCEL);
    EXPECT_EQ(r[0].source, &panel);
    EXPECT_EQ(PanelFolder(panel), In("Holiday"));
    // The double click left the panel in Holiday. Setting the folder while it is hidden gives the
    // next round the start it expects.
    panel.SetPanelDirectory(fBase.c_str());
  }
  // Hiding a hidden panel sends nothing.
  fTarget->Clear();
  panel.Hide();
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(fTarget->Results().empty());
}

TEST_F(FilePanelTest, APanelThatStaysUpAfterAChoiceSendsNoCancelUntilClosed) {
  BMessage custom('myOp');
  custom.AddInt32("extra", 7);
  // The final false keeps the panel up after a choice, which is why only one message is expected
  // below and no cancel.
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart, 0, false, &custom, nullptr, false, false);
  BWindow* w = ShowPanel(&panel);
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "a.png")));
  ASSERT_TRUE(fTarget->WaitForCount(1));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(panel.IsShowing());
  std::vector<PanelResult> r = fTarget->Results();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].what, uint32('myOp'));
  // The extra field shows that the caller's message is sent with its own contents, with the refs
  // added to them.
  EXPECT_EQ(r[0].extra, 7);
  EXPECT_EQ(r[0].refs, std::vector<entry_ref>{RefIn(fBase, "a.png")});

  // A new message and target take effect at once.
  PanelTarget* other = NewTarget();
  panel.SetTarget(BMessenger(other));
  // Null brings back the standard message, so the next result has the usual code, and -1 in extra
  // shows that nothing of the custom one is left.
  panel.SetMessage(nullptr);
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "b.jpg")));
  ASSERT_TRUE(other->WaitForCount(1));
  EXPECT_EQ(other->Results()[0].what, B_REFS_RECEIVED);
  EXPECT_EQ(other->Results()[0].extra, -1);
  headless::KeyDown(w, "\x1b");
  ASSERT_TRUE(other->WaitForCount(2));
  EXPECT_EQ(other->Codes(), (std::vector<uint32>{B_REFS_RECEIVED, B_CANCEL}));
  // The old target still has just its one result: the cancel, too, goes to whoever is the target
  // when the panel closes.
  EXPECT_EQ(fTarget->Results().size(), 1u);
  // The fixture closes only fTarget, so this window is closed here, after the panel has sent its
  // last message.
  CloseWindow(other);
}

TEST_F(FilePanelTest, NamesWithOddBytesAreSentAsTheyAreOnDisk) {
  // Some of these aren't valid UTF-8, one breaks across lines and one has spaces at both ends.
  // Whatever is displayed for them, the message must carry the bytes of the directory entry.
  const std::vector<std::string> names = {
    "with space.jpg", "quote\"s 'n' \\back.png", "new\nline.png", "latin1 \xe9t\xe9.jpg", "\xff\xfe",
    "emoji \xf0\x9f\x93\xb7.webp", " leading and trailing ",
  };
  for (const std::string& name : names)
    ASSERT_TRUE(fFolder.Write("Holiday/" + name, "x")) << name;
  entry_ref holiday = FolderRefOf(In("Holiday"));
  BFilePanel open(B_OPEN_PANEL, &fMessenger, &holiday);
  BFilePanel save(B_SAVE_PANEL, &fMessenger, &holiday);
  for (const std::string& name : names) {
    // The trace uses the label because the raw bytes might garble the test's output.
    SCOPED_TRACE(panel_entries::Label(name));
    fTarget->Clear();
    BWindow* w = ShowPanel(&open);
    // The row is found by the real name, not by what the list displays for it.
    int32 row = RowOf(w, name);
    ASSERT_GE(row, 0);
    Click(w, RowPoint(FileList(w), row));
    headless::KeyDown(w, "\n");
    ExpectChoiceThenClose(fTarget, B_REFS_RECEIVED, &open);
    EXPECT_EQ(fTarget->Results()[0].refs, std::vector<entry_ref>{RefIn(In("Holiday"), name)});

    // Saving over it: the field shows the label, the real name is sent.
    fTarget->Clear();
    w = ShowPanel(&save);
    Click(w, RowPoint(FileList(w), RowOf(w, name)));
    ASSERT_TRUE(headless::WaitForIdle());
    Locked(w, [&] { EXPECT_EQ(std::string(NameField(w)->Text()), panel_entries::Label(name)); });
    // The click left the focus in the list. Moving it to the name field makes Enter save from the
    // text there.
    Locked(w, [&] { NameField(w)->MakeFocus(true); });
    headless::KeyDown(w, "\n");
    BAlert* alert = WaitForAlert();
    ASSERT_NE(alert, nullptr);
    ClickView(alert, alert->ButtonAt(0)->Name());
    ExpectChoiceThenClose(fTarget, B_SAVE_REQUESTED, &save);
    // The field holds only a label, from which the bytes can't always be recovered, so the panel
    // has to remember which entry it stands for.
    EXPECT_EQ(fTarget->Results()[0].name, name);
    EXPECT_EQ(fTarget->Results()[0].directory, holiday);
  }
  BWindow* w = ShowPanel(&open);
  Screenshot(w, "file-panel-odd-names");
}

// Shows only the names ending in ".png".
class PngNames : public BRefFilter {
public:
  bool Filter(const entry_ref* ref, BNode*, struct stat*, const char*) override {
    // The length test comes first because size() - 4 would wrap round for a shorter name and
    // compare would throw. The match is case sensitive, and ".png" by itself doesn't pass.
    return ref->name.size() > 4 && ref->name.compare(ref->name.size() - 4, 4, ".png") == 0;
  }
};

TEST_F(FilePanelTest, TheFilterHidesFilesButFoldersStayOpen) {
  // Declared before the panel so that it is destroyed after it: the panel is given only a pointer.
  PngNames filter;
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);
  panel.SetRefFilter(&filter);
  EXPECT_EQ(panel.RefFilter(), &filter);
  ASSERT_TRUE(headless::WaitForIdle());
  // Holiday and Work don't end in ".png" either, yet they stay, so a filter can't shut the user
  // out of subfolders.
  EXPECT_EQ(Listed(w), (std::vector<std::string>{"Holiday", "Work", "a.png", "img2.png", "img10.png"}));
  DoubleClick(w, RowPoint(FileList(w), RowOf(w, "Holiday")));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(PanelFolder(panel), In("Holiday"));
  // Holiday holds only beach.jpg, so the filter still applies after moving to another folder.
  EXPECT_TRUE(Listed(w).empty());
  panel.SetRefFilter(nullptr);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(Listed(w), std::vector<std::string>{"beach.jpg"});
}

TEST_F(FilePanelTest, TheFolderIsReadAgainWhenThePanelComesBack) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&panel);
  panel.Hide();
  // Both changes are made while the panel is hidden, so a list kept from the first showing would
  // lack new.png and still offer b.jpg.
  ASSERT_TRUE(fFolder.Write("new.png", "x"));
  ASSERT_EQ(unlink((fFolder / "b.jpg").c_str()), 0);
  w = ShowPanel(&panel);
  EXPECT_EQ(Listed(w), (std::vector<std::string>{"Holiday", "Work", "a.png", "img2.png", "img10.png", "new.png"}));
  // Typing the start of a name picks it.
  Type(w, "IMG1");
  ASSERT_TRUE(headless::WaitForIdle());
  // Case is ignored, and the fourth character decides: IMG1 fits img10.png but not img2.png.
  Locked(w, [&] { EXPECT_EQ(FileList(w)->CurrentSelection(), RowOf(w, "img10.png")); });
}

TEST_F(FilePanelTest, AFolderThatIsGoneOrUnreadableShowsWhatCanBeShown) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart);
  // A remembered folder deleted since: its nearest folder.
  panel.SetPanelDirectory(In("Holiday/2019/June").c_str());
  // Neither 2019 nor June exists, so the panel climbs two levels to Holiday. The answer is already
  // right before any window is made.
  EXPECT_EQ(PanelFolder(panel), In("Holiday"));
  BWindow* w = ShowPanel(&panel);
  EXPECT_EQ(Listed(w), std::vector<std::string>{"beach.jpg"});
  // Root can read a folder whatever its mode, so the check would fail there.
  if (geteuid() != 0) {
    // Only without root's rights can a folder be unreadable.
    ASSERT_EQ(chmod((fFolder / "Work").c_str(), 0), 0);
    panel.SetPanelDirectory(In("Work").c_str());
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_TRUE(Listed(w).empty());
    // Unlike a missing folder, an unreadable one is not left for its parent: the panel stays in it
    // with an empty list.
    EXPECT_EQ(PanelFolder(panel), In("Work"));
  }
}

TEST_F(FilePanelTest, DeletingAShownPanelClosesItWithoutCancel) {
  // Compared with a starting count because the fixture's target window is open as well.
  size_t before = BWindow::AllWindows().size();
  auto* panel = new BFilePanel(B_OPEN_PANEL, &fMessenger, &fStart);
  ShowPanel(panel);
  EXPECT_EQ(BWindow::AllWindows().size(), before + 1);
  delete panel;
  // Nothing is waited for in between, so the destructor must have finished closing the window by
  // the time it returns.
  EXPECT_EQ(BWindow::AllWindows().size(), before);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(fTarget->Results().empty());
  // A panel never shown has no window at all.
  BFilePanel never(B_SAVE_PANEL, &fMessenger);
  EXPECT_EQ(never.Window(), nullptr);
  EXPECT_FALSE(never.IsShowing());
  EXPECT_EQ(BWindow::AllWindows().size(), before);
}

TEST_F(FilePanelTest, AModalPanelIsAModalWindow) {
  BFilePanel panel(B_OPEN_PANEL, &fMessenger, &fStart, 0, false, nullptr, nullptr, true);
  BWindow* w = ShowPanel(&panel);
  EXPECT_EQ(w->Feel(), B_MODAL_APP_WINDOW_FEEL);
  BFilePanel plain(B_OPEN_PANEL, &fMessenger, &fStart);
  // The second panel is shown while the modal one is still up, so the feel belongs to each panel
  // and not to the application.
  EXPECT_EQ(ShowPanel(&plain)->Feel(), B_NORMAL_WINDOW_FEEL);
}

TEST_F(FilePanelTest, Screenshots) {
  // Adds IMG_4001.JPG to IMG_4040.JPG, so the picture shows a long list rather than a handful of
  // rows.
  for (int i = 1; i <= 40; i++)
    ASSERT_TRUE(fFolder.Write("IMG_" + std::to_string(4000 + i) + ".JPG", "x"));
  BFilePanel open(B_OPEN_PANEL, &fMessenger, &fStart);
  BWindow* w = ShowPanel(&open);
  Click(w, RowPoint(FileList(w), RowOf(w, "b.jpg")));
  ASSERT_TRUE(headless::WaitForIdle());
  Picture shot = Screenshot(w, "file-panel-open");
  // Only checks that a picture was taken; how it looks is not compared here.
  EXPECT_GT(shot.width, 0);
  BFilePanel save(B_SAVE_PANEL, &fMessenger, &fStart);
  save.SetSaveText("Slides.png");
  w = ShowPanel(&save);
  Screenshot(w, "file-panel-save");
}

}  // namespace
