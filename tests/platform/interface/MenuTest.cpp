// Menus on the headless display: the bar opens its menus as pop-up windows
// above the window, items highlight, choose and send their messages to
// the window, disabled and marked items look and behave as such, the keys
// and shortcuts work, MenusBeginning runs first, and clicks outside, other
// windows and quitting close the menus cleanly.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/app/BApplication.h"
#include "platform/interface/BSeparatorItem.h"
#include "tests/platform/interface/MenuTestSupport.h"

using namespace menutest;

namespace {

enum : uint32 {
  kOpen = four_char_code("open"),
  kDisabledCode = four_char_code("dsbl"),
  kMarked = four_char_code("mark"),
  kFirst = four_char_code("frst"),
  kSecond = four_char_code("scnd"),
  kQuit = four_char_code("quit"),
  kCopy = four_char_code("copy"),
  kPaste = four_char_code("pste"),
};

// Items of the File menu, by index.
enum { kOpenItem, kSep1, kDisabledItem, kMarkedItem, kRecentItem, kSep2, kQuitItem };

constexpr uint32 kCtrl = B_COMMAND_KEY | B_CONTROL_KEY;

// A small window with a bar of two menus over a recording view:
// File (Open Ctrl+O, -, Disabled Ctrl+D (disabled), Marked (marked),
// Recent > (First, Second), -, Quit Ctrl+Q) and Edit (Copy Ctrl+C,
// Paste Ctrl+V).
class Menus : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    w = new MenuWindow(BRect(100, 100, 299, 199), "menus", B_TITLED_WINDOW, 0);
    bar = new BMenuBar(w->Bounds(), "bar");
    file = new BMenu("File");
    file->AddItem(new BMenuItem("Open", new BMessage(kOpen), 'O'));
    file->AddSeparatorItem();
    BMenuItem* disabled = new BMenuItem("Disabled", new BMessage(kDisabledCode), 'D');
    disabled->SetEnabled(false);
    file->AddItem(disabled);
    BMenuItem* marked = new BMenuItem("Marked", new BMessage(kMarked));
    marked->SetMarked(true);
    file->AddItem(marked);
    recent = new BMenu("Recent");
    recent->AddItem(new BMenuItem("First", new BMessage(kFirst)));
    recent->AddItem(new BMenuItem("Second", new BMessage(kSecond)));
    file->AddItem(recent);
    file->AddItem(new BSeparatorItem);
    file->AddItem(new BMenuItem("Quit", new BMessage(kQuit), 'Q'));
    edit = new BMenu("Edit");
    edit->AddItem(new BMenuItem("Copy", new BMessage(kCopy), 'C'));
    edit->AddItem(new BMenuItem("Paste", new BMessage(kPaste), 'V'));
    bar->AddItem(file);
    bar->AddItem(edit);
    w->AddChild(bar);
    BRect rest = w->Bounds();
    rest.top = bar->Frame().bottom + 1;
    view = new RecordingView(rest, "content");
    w->AddChild(view);
    view->MakeFocus();
    w->Show();
    ASSERT_TRUE(headless::WaitForIdle());
  }
  void TearDown() override {
    if (w != nullptr)
      CloseWindow(w);
    EXPECT_TRUE(PopupsShown(0));
  }

  // Opens File (or Edit) with a click on its title.
  void OpenMenu(int32 title = 0) {
    Click(w, TitlePoint(w, bar, title));
    ASSERT_TRUE(PopupsShown(1));
  }
  // The item of menu, shown in popup, that is highlighted (-1: none).
  int32 Highlighted(BMenu* menu, display::window_id popup) {
    EXPECT_TRUE(headless::WaitForIdle());
    Picture p = PopupPicture(popup);
    int32 found = -1;
    for (int32 i = 0; i < menu->CountItems(); i++) {
      BRect r = ItemFrame(w, menu, i);
      if (p.width > 0 && CountNear(p, BRect(r.left + 1, r.top + 1, r.left + 3, r.bottom - 1), kSelection, 2) > 0)
        found = i;
    }
    return found;
  }
  // The screen point of item i of the menu shown in popup.
  BPoint ScreenPoint(display::window_id popup, BMenu* menu, int32 i) {
    BRect f = PopupFrame(popup);
    BPoint p = ItemPoint(w, menu, i);
    return BPoint(f.left + p.x, f.top + p.y);
  }

  MenuWindow* w = nullptr;
  BMenuBar* bar = nullptr;
  BMenu* file = nullptr;
  BMenu* recent = nullptr;
  BMenu* edit = nullptr;
  RecordingView* view = nullptr;
};

}  // namespace

TEST_F(Menus, AClickOnATitleOpensItsMenuBelowItAboveTheWindow) {
  OpenMenu();
  EXPECT_EQ(w->fBeginnings.load(), 1);
  EXPECT_EQ(w->fPopupsAtBeginning.load(), 0) << "MenusBeginning ran after the menu opened";
  display::window_id popup = Popup(0);
  BRect f = PopupFrame(popup);
  BRect title = ItemFrame(w, bar, 0);
  EXPECT_EQ(f.left, 100 + title.left);
  EXPECT_EQ(f.top, 100 + bar->Frame().bottom + 1);
  // Longer than the small window is wide or tall would not matter: it is a
  // window of its own.
  EXPECT_GT(f.bottom, 100 + bar->Frame().bottom + 1 + 100);
  EXPECT_EQ(headless::CapturingWindow(), w->NativeWindow());

  Picture p = PopupPicture(popup);
  SavePng(p, "file-menu-open");
  ASSERT_EQ(p.width, f.IntegerWidth() + 1);
  EXPECT_EQ(p.At(0, 0) & 0xffffff, 0x989898u) << "the frame";
  EXPECT_EQ(p.At(2, 2) & 0xffffff, kPanel);
  BRect open = ItemFrame(w, file, kOpenItem);
  EXPECT_GT(CountNear(p, BRect(20, open.top, 60, open.bottom), kText, 40), 10) << "the label";
  EXPECT_GT(CountNear(p, BRect(p.width - 60, open.top, p.width - 8, open.bottom), kText, 40), 10)
    << "the shortcut beside it";
  // The open title is highlighted in the bar.
  Picture shown = Shown(w);
  SavePng(shown, "file-menu-window");
  EXPECT_EQ(shown.At(int32(title.left) + 2, int32(title.top) + 2) & 0xffffff, kSelection);
}

TEST_F(Menus, ClickingAnItemSendsItsMessageToTheWindowAndCloses) {
  OpenMenu();
  ClickPopup(Popup(0), ItemPoint(w, file, kOpenItem));
  ASSERT_TRUE(w->WaitForMessage(kOpen));
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_EQ(w->LastFields(), 0) << "the item's message carries no fields of the platform";
  EXPECT_EQ(w->fEndings.load(), 1);
  EXPECT_EQ(headless::CapturingWindow(), 0);
  EXPECT_TRUE(view->EventsOf("down").empty());
  EXPECT_TRUE(view->EventsOf("up").empty());
  // Chosen once; the title is no longer highlighted.
  std::vector<uint32> got = w->Received();
  EXPECT_EQ(std::count(got.begin(), got.end(), kOpen), 1);
  BRect title = ItemFrame(w, bar, 0);
  EXPECT_EQ(Shown(w).At(int32(title.left) + 2, int32(title.top) + 2) & 0xffffff, kPanel);
}

TEST_F(Menus, PressDragAndReleaseChoosesThroughTheWindow) {
  // While the button is held the display reports to the window the press
  // began in, in its coordinates, also over the pop-up.
  headless::MouseDown(w, TitlePoint(w, bar, 0), 1);
  ASSERT_TRUE(PopupsShown(1));
  BPoint screen = ScreenPoint(Popup(0), file, kQuitItem);
  BPoint inWindow(screen.x - 100, screen.y - 100);
  headless::MouseMove(w, inWindow, 1);
  EXPECT_EQ(Highlighted(file, Popup(0)), kQuitItem);
  headless::MouseUp(w, inWindow, 0);
  ASSERT_TRUE(w->WaitForMessage(kQuit));
  EXPECT_TRUE(PopupsShown(0));

  // Dragged from the title and let go over the window: nothing chosen.
  headless::MouseDown(w, TitlePoint(w, bar, 0), 1);
  ASSERT_TRUE(PopupsShown(1));
  BPoint beside(PopupFrame(Popup(0)).right + 10 - 100, 80);
  ASSERT_LT(beside.x, 200) << "the menu covers the window";
  headless::MouseMove(w, beside, 1);
  headless::MouseUp(w, beside, 0);
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_EQ(w->Received(), std::vector<uint32>{kQuit});
  EXPECT_TRUE(view->EventsOf("up").empty());
}

TEST_F(Menus, ItemsHighlightUnderThePointerUnlessDisabledOrSeparators) {
  OpenMenu();
  display::window_id popup = Popup(0);
  struct Case {
    int32 over;
    int32 highlighted;
  };
  const Case cases[] = {
    {kOpenItem, kOpenItem}, {kSep1, -1}, {kDisabledItem, -1}, {kMarkedItem, kMarkedItem}, {kQuitItem, kQuitItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.over);
    PopupMouse(popup, display::EventType::MouseMoved, ItemPoint(w, file, c.over), 0);
    EXPECT_EQ(Highlighted(file, popup), c.highlighted);
  }
  SavePng(PopupPicture(popup), "file-menu-quit-highlighted");
}

TEST_F(Menus, DisabledItemsAreGreyedAndDoNothing) {
  OpenMenu();
  display::window_id popup = Popup(0);
  Picture p = PopupPicture(popup);
  BRect disabled = ItemFrame(w, file, kDisabledItem);
  BRect label(20, disabled.top, p.width - 4, disabled.bottom);
  EXPECT_GT(CountNear(p, label, kDisabled, 24), 10);
  EXPECT_EQ(CountNear(p, label, kText, 40), 0) << "the disabled item has black text";

  ClickPopup(popup, ItemPoint(w, file, kDisabledItem));
  ClickPopup(popup, ItemPoint(w, file, kSep1));
  EXPECT_TRUE(PopupsShown(1)) << "a click on a disabled item or a separator closed the menu";
  EXPECT_TRUE(w->Received().empty());
}

TEST_F(Menus, MarkedItemsShowTheirMark) {
  OpenMenu();
  display::window_id popup = Popup(0);
  auto markPixels = [&](int32 item) {
    BRect r = ItemFrame(w, file, item);
    return CountNear(PopupPicture(popup), BRect(3, r.top, 16, r.bottom), kText, 60);
  };
  EXPECT_GT(markPixels(kMarkedItem), 6);
  EXPECT_EQ(markPixels(kOpenItem), 0);
  // Marks changed while the menu is open show at once.
  ASSERT_TRUE(w->Lock());
  file->ItemAt(kMarkedItem)->SetMarked(false);
  file->ItemAt(kOpenItem)->SetMarked(true);
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(markPixels(kMarkedItem), 0);
  EXPECT_GT(markPixels(kOpenItem), 6);
}

TEST_F(Menus, HoveringASubmenuOpensItBesideItsItem) {
  OpenMenu();
  PopupMouse(Popup(0), display::EventType::MouseMoved, ItemPoint(w, file, kRecentItem), 0);
  ASSERT_TRUE(PopupsShown(2));
  BRect parent = PopupFrame(Popup(0)), sub = PopupFrame(Popup(1));
  EXPECT_GE(sub.left, parent.right - 4);
  BRect recentItem = ItemFrame(w, file, kRecentItem);
  BRect firstItem = ItemFrame(w, recent, 0);
  EXPECT_EQ(sub.top + firstItem.top, parent.top + recentItem.top) << "the first item is level with its parent";
  EXPECT_EQ(Highlighted(file, Popup(0)), kRecentItem);

  // Back over another item of the parent: the submenu closes.
  PopupMouse(Popup(0), display::EventType::MouseMoved, ItemPoint(w, file, kOpenItem), 0);
  ASSERT_TRUE(PopupsShown(1));
  PopupMouse(Popup(0), display::EventType::MouseMoved, ItemPoint(w, file, kRecentItem), 0);
  ASSERT_TRUE(PopupsShown(2));
  ClickPopup(Popup(1), ItemPoint(w, recent, 1));
  ASSERT_TRUE(w->WaitForMessage(kSecond));
  EXPECT_TRUE(PopupsShown(0));
}

TEST_F(Menus, ArrowsMoveWithinAndAcrossMenusAndEnterChooses) {
  OpenMenu();
  EXPECT_EQ(Highlighted(file, Popup(0)), -1);
  struct Step {
    const char* key;
    size_t popups;
    int32 fileHighlight;  // in File (checked when File is the outermost menu)
  };
  const Step steps[] = {
    {"\x1f", 1, kOpenItem},    // down
    {"\x1f", 1, kMarkedItem},  // down: past the separator and the disabled item
    {"\x1e", 1, kOpenItem},    // up
    {"\x1e", 1, kQuitItem},    // up: wraps round
    {"\x1e", 1, kRecentItem},  // up: past the separator
    {"\x1d", 2, kRecentItem},  // right: into the submenu
    {"\x1c", 1, kRecentItem},  // left: out of it
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << int(s.key[0]));
    headless::KeyDown(w, s.key);
    ASSERT_TRUE(PopupsShown(s.popups));
    EXPECT_EQ(Highlighted(file, Popup(0)), s.fileHighlight);
  }
  headless::KeyDown(w, "\x1d");
  ASSERT_TRUE(PopupsShown(2));
  EXPECT_EQ(Highlighted(recent, Popup(1)), 0) << "a submenu opened by the keys starts on its first item";
  headless::KeyDown(w, "\x1f");
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(w->WaitForMessage(kSecond));
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_TRUE(view->EventsOf("key").empty()) << "keys for the menu reached the focus view";

  // Right on a plain item goes to the next menu, Left back; Escape closes.
  OpenMenu();
  headless::KeyDown(w, "\x1f");
  headless::KeyDown(w, "\x1d");
  ASSERT_TRUE(PopupsShown(1));
  BRect editTitle = ItemFrame(w, bar, 1);
  EXPECT_EQ(PopupFrame(Popup(0)).left, 100 + editTitle.left);
  EXPECT_EQ(Highlighted(edit, Popup(0)), 0);
  headless::KeyDown(w, "\x1c");
  ASSERT_TRUE(PopupsShown(1));
  EXPECT_EQ(PopupFrame(Popup(0)).left, 100 + ItemFrame(w, bar, 0).left);
  headless::KeyDown(w, "\x1b");
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_EQ(w->fEndings.load(), 2);
  EXPECT_EQ(w->Received().size(), 1u);
}

TEST_F(Menus, EscapeClosesTheInnermostMenuFirst) {
  OpenMenu();
  PopupMouse(Popup(0), display::EventType::MouseMoved, ItemPoint(w, file, kRecentItem), 0);
  ASSERT_TRUE(PopupsShown(2));
  headless::KeyDown(w, "\x1b");
  ASSERT_TRUE(PopupsShown(1));
  headless::KeyDown(w, "\x1b");
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_TRUE(w->Received().empty());
  // The keys reach the focus view again.
  headless::KeyDown(w, "x");
  EXPECT_TRUE(view->WaitFor("key"));
}

TEST_F(Menus, CtrlAndAShortcutChooseItsItem) {
  struct Case {
    const char* what;
    const char* key;
    uint32 modifiers;
    uint32 sent;         // 0: nothing
    bool reachesView;
  };
  const Case cases[] = {
    {"Ctrl+O", "o", kCtrl, kOpen, false},
    {"either case", "O", kCtrl, kOpen, false},
    {"an item of another menu", "c", kCtrl, kCopy, false},
    {"a disabled item", "d", kCtrl, 0, false},
    {"no Ctrl", "o", 0, 0, true},
    {"Ctrl+Shift is another shortcut", "o", kCtrl | B_SHIFT_KEY, 0, true},
    {"no such shortcut", "x", kCtrl, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w->Clear();
    view->Clear();
    headless::KeyDown(w, c.key, c.modifiers);
    ASSERT_TRUE(headless::WaitForIdle());
    std::vector<uint32> got = w->Received();
    if (c.sent != 0)
      EXPECT_EQ(got, std::vector<uint32>{c.sent});
    else
      EXPECT_TRUE(got.empty());
    EXPECT_EQ(!view->EventsOf("key").empty(), c.reachesView);
  }
  EXPECT_TRUE(headless::ShownPopups().empty());
  // MenusBeginning ran for each key that is a shortcut, before the item was
  // looked at: an item disabled there does nothing.
  EXPECT_EQ(w->fBeginnings.load(), 4);
  EXPECT_EQ(w->fEndings.load(), 4);
  w->beginning = [this] { file->ItemAt(kOpenItem)->SetEnabled(false); };
  w->Clear();
  headless::KeyDown(w, "o", kCtrl);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(w->Received().empty());
}

TEST_F(Menus, MenusBeginningSetsTheItemsBeforeTheMenuShows) {
  w->beginning = [this] {
    file->ItemAt(kOpenItem)->SetEnabled(false);
    file->ItemAt(kQuitItem)->SetLabel("Quit Everything");
  };
  OpenMenu();
  display::window_id popup = Popup(0);
  Picture p = PopupPicture(popup);
  BRect open = ItemFrame(w, file, kOpenItem);
  EXPECT_EQ(CountNear(p, BRect(20, open.top, p.width - 4, open.bottom), kText, 40), 0);
  EXPECT_GE(p.width, 20 + be_plain_font->StringWidth("Quit Everything"));
  ClickPopup(popup, ItemPoint(w, file, kOpenItem));
  EXPECT_TRUE(PopupsShown(1));
  EXPECT_TRUE(w->Received().empty());
}

TEST_F(Menus, AClickOutsideTheMenusClosesThemAndGoesNoFurther) {
  OpenMenu();
  headless::ClickOutside(BPoint(900, 700));
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_EQ(w->fEndings.load(), 1);
  EXPECT_EQ(headless::CapturingWindow(), 0);

  // In the window's own content: neither half of the click reaches the view.
  OpenMenu();
  Click(w, BPoint(180, 80));
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_TRUE(view->EventsOf("down").empty());
  EXPECT_TRUE(view->EventsOf("up").empty());
  // The next click does.
  Click(w, BPoint(180, 80));
  EXPECT_TRUE(view->WaitFor("up"));

  // The open title again closes; another title switches.
  OpenMenu();
  Click(w, TitlePoint(w, bar, 1));
  ASSERT_TRUE(PopupsShown(1));
  EXPECT_EQ(PopupFrame(Popup(0)).left, 100 + ItemFrame(w, bar, 1).left);
  Click(w, TitlePoint(w, bar, 1));
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_TRUE(w->Received().empty());
}

TEST_F(Menus, AClickInAnotherWindowClosesTheMenus) {
  RecordingView* other = new RecordingView(BRect(0, 0, 49, 49), "other");
  BWindow* second = new BWindow(BRect(500, 100, 549, 149), "second", B_TITLED_WINDOW, 0);
  second->AddChild(other);
  second->Show();
  OpenMenu();
  Click(second, BPoint(10, 10));
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_TRUE(other->WaitFor("down"));
  EXPECT_EQ(w->fEndings.load(), 1);
  CloseWindow(second);
}

TEST_F(Menus, MenusStayOnTheScreen) {
  // A window in the bottom right corner: the menu opens above its title and
  // left of the screen's edge, the submenu to the left of its parent.
  ASSERT_TRUE(w->Lock());
  w->MoveTo(960, 700);
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());
  OpenMenu(0);
  BRect f = PopupFrame(Popup(0));
  EXPECT_LE(f.right, 1023);
  EXPECT_LE(f.bottom, 700 + ItemFrame(w, bar, 0).top - 1) << "not above the title";
  EXPECT_GE(f.top, 0);
  PopupMouse(Popup(0), display::EventType::MouseMoved, ItemPoint(w, file, kRecentItem), 0);
  ASSERT_TRUE(PopupsShown(2));
  BRect sub = PopupFrame(Popup(1));
  EXPECT_LE(sub.right, f.left + 4);
  EXPECT_GE(sub.left, 0);
  headless::KeyDown(w, "\x1b");
  headless::KeyDown(w, "\x1b");
  EXPECT_TRUE(PopupsShown(0));
  // Edit's menu at the right edge of the screen is moved left.
  OpenMenu(1);
  EXPECT_LE(PopupFrame(Popup(0)).right, 1023);
}

TEST_F(Menus, ChangingTheMenusWhileOpen) {
  OpenMenu();
  display::window_id popup = Popup(0);
  // A new state redraws the open menu...
  ASSERT_TRUE(w->Lock());
  file->ItemAt(kOpenItem)->SetEnabled(false);
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());
  BRect open = ItemFrame(w, file, kOpenItem);
  Picture p = PopupPicture(popup);
  EXPECT_EQ(CountNear(p, BRect(20, open.top, p.width - 4, open.bottom), kText, 40), 0);
  // ...new or removed items close it.
  ASSERT_TRUE(w->Lock());
  file->AddItem(new BMenuItem("Late", new BMessage('late')));
  w->Unlock();
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_EQ(w->fEndings.load(), 1);
  // A disabled menu shows a grey title and does not open.
  ASSERT_TRUE(w->Lock());
  edit->SetEnabled(false);
  w->Unlock();
  Click(w, TitlePoint(w, bar, 1));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(headless::ShownPopups().empty());
  BRect title = ItemFrame(w, bar, 1);
  Picture shown = Shown(w);
  EXPECT_GT(CountNear(shown, title, kDisabled, 24), 5);
  EXPECT_EQ(CountNear(shown, title, kText, 40), 0);
}

TEST_F(Menus, ClosingTheWindowWithAMenuOpenClosesTheMenu) {
  // Hiding the window closes its menus too.
  OpenMenu();
  ASSERT_TRUE(w->Lock());
  w->Hide();
  w->Unlock();
  EXPECT_TRUE(PopupsShown(0));
  EXPECT_EQ(w->fEndings.load(), 1);
  ASSERT_TRUE(w->Lock());
  w->Show();
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());

  OpenMenu();
  PopupMouse(Popup(0), display::EventType::MouseMoved, ItemPoint(w, file, kRecentItem), 0);
  ASSERT_TRUE(PopupsShown(2));
  std::vector<display::window_id> popups = headless::ShownPopups();
  CloseWindow(w);
  w = nullptr;
  ASSERT_TRUE(PopupsShown(0));
  for (display::window_id id : popups)
    EXPECT_FALSE(headless::NativeState(id, nullptr, nullptr));
  EXPECT_EQ(headless::CapturingWindow(), 0);
}

// Without the fixture: the application quits while a menu is open.
TEST(MenusAndTheApplication, QuittingWithAMenuOpenEndsCleanly) {
  // A signature of this process's own: runs of the suite side by side must
  // not meet as one single-launch application.
  std::string signature = "application/x-vnd.ziv-interface-menus-test-" + std::to_string(getpid());
  status_t error = B_OK;
  BApplication app(signature.c_str(), &error);
  ASSERT_EQ(error, B_OK);
  MenuWindow* w = new MenuWindow(BRect(100, 100, 299, 199), "menus", B_TITLED_WINDOW, 0);
  BMenuBar* bar = new BMenuBar(w->Bounds(), "bar");
  BMenu* file = new BMenu("File");
  file->AddItem(new BMenuItem("Open", new BMessage(kOpen), 'O'));
  bar->AddItem(file);
  w->AddChild(bar);
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  Click(w, TitlePoint(w, bar, 0));
  ASSERT_TRUE(PopupsShown(1));
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
  EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }));
  EXPECT_TRUE(PopupsShown(0));
}

TEST(MenuItems, ShortcutsShowAsCtrlChords) {
  struct Case {
    char shortcut;
    uint32 modifiers;
    const char* shown;
  };
  const Case cases[] = {
    {'S', 0, "Ctrl+S"}, {'s', 0, "Ctrl+S"}, {'S', B_SHIFT_KEY, "Ctrl+Shift+S"},
    {'1', B_OPTION_KEY, "Ctrl+Alt+1"}, {0, 0, ""},
  };
  for (const Case& c : cases) {
    BMenuItem item("x", nullptr, c.shortcut, c.modifiers);
    EXPECT_EQ(item.ShortcutText(), c.shown);
    uint32 modifiers = 0;
    EXPECT_EQ(item.Shortcut(&modifiers), c.shortcut);
    EXPECT_EQ(modifiers, c.shortcut != 0 ? (c.modifiers | B_COMMAND_KEY) : 0u);
  }
}

TEST(MenuItems, MenusOwnTheirItemsAndFindThemByCommand) {
  BMenu* top = new BMenu("Top");
  BMenu* sub = new BMenu("Sub");
  BMenuItem* deep = new BMenuItem("Deep", new BMessage('deep'));
  sub->AddItem(deep);
  BMenuItem* a = new BMenuItem("A", new BMessage('aaaa'));
  EXPECT_TRUE(top->AddItem(a));
  EXPECT_FALSE(top->AddItem(a)) << "an item in a menu was added again";
  EXPECT_FALSE(top->AddItem(static_cast<BMenuItem*>(nullptr)));
  EXPECT_FALSE(top->AddItem(sub, 5)) << "an index past the end";
  EXPECT_EQ(sub->Superitem(), nullptr);
  EXPECT_TRUE(top->AddItem(sub, 0));
  EXPECT_FALSE(sub->AddItem(top)) << "a menu inside itself";
  EXPECT_TRUE(top->AddSeparatorItem());
  EXPECT_EQ(top->CountItems(), 3);
  EXPECT_EQ(top->SubmenuAt(0), sub);
  EXPECT_STREQ(top->ItemAt(0)->Label(), "Sub");
  EXPECT_EQ(sub->Supermenu(), top);
  EXPECT_EQ(top->IndexOf(a), 1);
  EXPECT_EQ(top->IndexOf(sub), 0);
  EXPECT_EQ(top->FindItem('deep'), deep);
  EXPECT_EQ(top->FindItem('aaaa'), a);
  EXPECT_EQ(top->FindItem(uint32(0)), nullptr) << "separators have no command";
  EXPECT_EQ(top->FindItem('none'), nullptr);
  EXPECT_EQ(top->FindItem("Deep"), deep);
  EXPECT_FALSE(top->ItemAt(2)->IsEnabled());
  EXPECT_EQ(top->FindMarked(), nullptr);
  a->SetMarked(true);
  EXPECT_EQ(top->FindMarked(), a);
  // An item with a disabled submenu is disabled.
  sub->SetEnabled(false);
  EXPECT_FALSE(top->ItemAt(0)->IsEnabled());
  // Removed items are the caller's; deleting an item takes it out.
  EXPECT_EQ(top->RemoveItem(1), a);
  EXPECT_EQ(a->Menu(), nullptr);
  delete a;
  delete deep;
  EXPECT_EQ(sub->CountItems(), 0);
  delete top;  // and the submenu with it (the sanitizer checks)
}
