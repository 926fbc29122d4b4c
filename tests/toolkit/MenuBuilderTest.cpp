// The menu builder of TWindow: menus from description strings, the
// "keyBar" menu bar and the usable rectangle below it, submenus, and items
// enabled and marked by command code; and, on the headless display, the
// built menus sending their codes to the window.

#include <gtest/gtest.h>

#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "tests/platform/interface/MenuTestSupport.h"
#include "toolkit/TStatusBar.h"
#include "toolkit/TWindow.h"

using namespace menutest;

namespace {

constexpr uint32 kFileCodes[] = {'0002', 0, '0003', 0, B_ABOUT_REQUESTED, 0, B_QUIT_REQUESTED};
constexpr uint32 kShowCodes[] = {'0010', '0011', '0012'};
const char* const kFileSpec = "File|Save ListS|-|Select AllA|-|About Zivezerez |-|QuitQ";
const char* const kShowSpec = "Slideshow|GoG|ManualM|ThumbnailsT";

// TWindow's menu members are its own; this window opens them to the test
// and records what its menus send.
class BuilderWindow : public Recording<TWindow> {
public:
  explicit BuilderWindow(BRect frame = BRect(40, 40, 239, 239), bool statusBar = false)
    : Recording<TWindow>(nullptr, false, frame, "Builder", B_DOCUMENT_WINDOW, 0, statusBar, B_CURRENT_WORKSPACE) {}
  BMenuBar* Bar() const { return fMenuBar; }
};

// Item i of menu as label, shortcut and code; separators as "-".
struct ItemSummary {
  std::string label;
  char shortcut;
  uint32 code;
  bool operator==(const ItemSummary&) const = default;
};

std::ostream& operator<<(std::ostream& o, const ItemSummary& s) {
  return o << "{\"" << s.label << "\", '" << (s.shortcut ? s.shortcut : ' ') << "', 0x" << std::hex << s.code << "}";
}

std::vector<ItemSummary> Summary(const BMenu* menu) {
  std::vector<ItemSummary> out;
  for (int32 i = 0; i < menu->CountItems(); i++) {
    BMenuItem* item = menu->ItemAt(i);
    if (item->Message() == nullptr && item->Submenu() == nullptr && !item->IsEnabled()) {
      out.push_back({"-", 0, 0});
      continue;
    }
    out.push_back({item->Label(), item->Shortcut(), item->Message() ? item->Message()->what : 0});
  }
  return out;
}

}  // namespace

TEST(MenuBuilder, ItemTextsGiveLabelsAndShortcuts) {
  struct Case {
    const char* field;
    ItemSummary item;
  };
  const Case cases[] = {
    {"Save ListS", {"Save List", 'S', 7}},
    {"About Zivezerez ", {"About Zivezerez", 0, 7}},  // a trailing space: no shortcut
    {"X", {"X", 0, 7}},                               // one character: no shortcut
    {"XY", {"X", 'Y', 7}},
    {"-", {"-", 0, 0}},                               // a separator
    {"- ", {"-", 0, 7}},                              // a dash and a space: an item
    {"goG", {"go", 'G', 7}},
    {"Thumbnailst", {"Thumbnails", 't', 7}},          // the case as written
    {"", {"", 0, 7}},
  };
  BuilderWindow* w = new BuilderWindow;
  const uint32 codes[] = {7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    BMenu* menu = w->CreateMenu(1, MString("Title|") + c.field, codes);
    EXPECT_STREQ(menu->Name(), "Title");
    EXPECT_EQ(menu->Layout(), B_ITEMS_IN_COLUMN);
    ASSERT_EQ(menu->CountItems(), 1);
    EXPECT_EQ(Summary(menu)[0], c.item);
    if (c.item.shortcut != 0) {
      uint32 modifiers = 0;
      menu->ItemAt(0)->Shortcut(&modifiers);
      EXPECT_EQ(modifiers, uint32(B_COMMAND_KEY)) << "the plain command-key shortcut";
    }
    delete menu;
  }
  CloseWindow(w);
}

TEST(MenuBuilder, TheApplicationsTwoMenus) {
  BuilderWindow* w = new BuilderWindow;
  BMenu* file = w->CreateMenu(7, kFileSpec, kFileCodes);
  EXPECT_STREQ(file->Name(), "File");
  const std::vector<ItemSummary> fileItems = {
    {"Save List", 'S', '0002'}, {"-", 0, 0}, {"Select All", 'A', '0003'}, {"-", 0, 0},
    {"About Zivezerez", 0, B_ABOUT_REQUESTED}, {"-", 0, 0}, {"Quit", 'Q', B_QUIT_REQUESTED},
  };
  EXPECT_EQ(Summary(file), fileItems);
  for (int32 i = 0; i < file->CountItems(); i++) {
    if (BMessage* m = file->ItemAt(i)->Message()) {
      EXPECT_EQ(m->CountNames(B_ANY_TYPE), 0) << "the item's message carries fields";
    }
  }
  delete file;

  BMenu* show = w->CreateMenu(3, kShowSpec, kShowCodes);
  const std::vector<ItemSummary> showItems = {
    {"Go", 'G', '0010'}, {"Manual", 'M', '0011'}, {"Thumbnails", 'T', '0012'}};
  EXPECT_EQ(Summary(show), showItems);
  delete show;

  // More items than fields are empty; fewer leave the rest out.
  const uint32 codes[] = {1, 2, 3, 4, 5};
  BMenu* longer = w->CreateMenu(5, kShowSpec, codes);
  const std::vector<ItemSummary> longerItems = {
    {"Go", 'G', 1}, {"Manual", 'M', 2}, {"Thumbnails", 'T', 3}, {"", 0, 4}, {"", 0, 5}};
  EXPECT_EQ(Summary(longer), longerItems);
  delete longer;
  BMenu* shorter = w->CreateMenu(1, kShowSpec, codes);
  EXPECT_EQ(Summary(shorter), (std::vector<ItemSummary>{{"Go", 'G', 1}}));
  delete shorter;
  CloseWindow(w);
}

TEST(MenuBuilder, AddMenuMakesOneKeyBarAlongTheTop) {
  BuilderWindow* w = new BuilderWindow(BRect(40, 40, 239, 239), true);
  EXPECT_EQ(w->Bar(), nullptr);
  EXPECT_EQ(w->GetUseableRect(), BRect(0, 0, 199, 185));
  ASSERT_TRUE(w->Lock());
  EXPECT_TRUE(w->AddMenu(7, kFileSpec, kFileCodes));
  BMenuBar* bar = w->Bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(w->AddMenu(3, kShowSpec, kShowCodes));
  EXPECT_EQ(w->Bar(), bar) << "a second bar";
  EXPECT_EQ(w->FindView("keyBar"), bar);
  EXPECT_EQ(bar->Parent(), w->ChildAt(0)->Parent());
  EXPECT_EQ(bar->ResizingMode(), 0x1214u);
  EXPECT_EQ(bar->Layout(), B_ITEMS_IN_ROW);
  EXPECT_EQ(w->KeyMenuBar(), bar);
  ASSERT_EQ(bar->CountItems(), 2);
  EXPECT_STREQ(bar->ItemAt(0)->Label(), "File");
  EXPECT_STREQ(bar->ItemAt(1)->Label(), "Slideshow");
  EXPECT_EQ(bar->SubmenuAt(1)->Layout(), B_ITEMS_IN_COLUMN);
  // The bar keeps the window's width and takes its natural height.
  BRect f = bar->Frame();
  EXPECT_EQ(f.left, 0);
  EXPECT_EQ(f.top, 0);
  EXPECT_EQ(f.right, 199);
  EXPECT_GT(f.Height(), 12);
  EXPECT_LT(f.Height(), 30);
  EXPECT_EQ(w->GetUseableRect(), BRect(0, f.bottom + 1, 199, 185));
  // The bar follows the window's width.
  w->ResizeTo(299, 199);
  EXPECT_EQ(bar->Frame().right, 299);
  EXPECT_EQ(bar->Frame().bottom, f.bottom);
  w->Unlock();
  CloseWindow(w);
}

TEST(MenuBuilder, SubmenusGoIntoAMenuOfTheBarAtAPosition) {
  BuilderWindow* w = new BuilderWindow;
  ASSERT_TRUE(w->Lock());
  const uint32 codes[] = {'sub1', 'sub2'};
  // No bar yet: nothing is added, and a caller's menu stays the caller's.
  EXPECT_FALSE(w->AddSubMenu(0, 0, 2, "Formats|PNG|JPEG", codes));
  BMenu* own = new BMenu("Own");
  EXPECT_FALSE(w->AddSubMenu(0, 0, own));
  EXPECT_EQ(own->Superitem(), nullptr);

  ASSERT_TRUE(w->AddMenu(7, kFileSpec, kFileCodes));
  BMenu* file = w->Bar()->SubmenuAt(0);
  EXPECT_FALSE(w->AddSubMenu(1, 0, 2, "Formats|PNG|JPEG", codes)) << "an index past the last menu";
  EXPECT_FALSE(w->AddSubMenu(1, 0, own));
  EXPECT_FALSE(w->AddSubMenu(0, 99, own)) << "a position past the last item";
  EXPECT_EQ(file->CountItems(), 7);

  EXPECT_TRUE(w->AddSubMenu(0, 1, 2, "Formats|PNG|JPEG", codes));
  ASSERT_EQ(file->CountItems(), 8);
  BMenu* formats = file->SubmenuAt(1);
  ASSERT_NE(formats, nullptr);
  EXPECT_STREQ(file->ItemAt(1)->Label(), "Formats");
  EXPECT_EQ(Summary(formats), (std::vector<ItemSummary>{{"PN", 'G', 'sub1'}, {"JPE", 'G', 'sub2'}}));
  EXPECT_TRUE(w->AddSubMenu(0, 8, own));
  EXPECT_EQ(file->SubmenuAt(8), own);
  w->Unlock();
  CloseWindow(w);  // the submenus go with the window (the sanitizer checks)
}

TEST(MenuBuilder, EnableAndCheckFindTheFirstItemWithTheCode) {
  BuilderWindow* w = new BuilderWindow;
  ASSERT_TRUE(w->Lock());
  w->EnableMenu('0002', false);  // no bar yet: nothing happens
  w->CheckMenu('0002', true);
  ASSERT_TRUE(w->AddMenu(7, kFileSpec, kFileCodes));
  ASSERT_TRUE(w->AddMenu(3, kShowSpec, kShowCodes));
  const uint32 subCodes[] = {'0011'};
  ASSERT_TRUE(w->AddSubMenu(0, 0, 1, "More|Manual again", subCodes));
  BMenuBar* bar = w->Bar();
  BMenuItem* save = bar->FindItem('0002');
  BMenuItem* manualInSub = bar->SubmenuAt(0)->SubmenuAt(0)->ItemAt(0);
  BMenuItem* manual = bar->SubmenuAt(1)->ItemAt(1);

  w->EnableMenu('0002', false);
  EXPECT_FALSE(save->IsEnabled());
  w->EnableMenu('0002', true);
  EXPECT_TRUE(save->IsEnabled());
  w->CheckMenu('0010', true);
  EXPECT_TRUE(bar->SubmenuAt(1)->ItemAt(0)->IsMarked());
  w->CheckMenu('0010', false);
  EXPECT_FALSE(bar->SubmenuAt(1)->ItemAt(0)->IsMarked());
  // The first in the bar's order: the submenu of File comes before the
  // Slideshow menu.
  w->EnableMenu('0011', false);
  EXPECT_FALSE(manualInSub->IsEnabled());
  EXPECT_TRUE(manual->IsEnabled());
  // A code no item carries changes nothing.
  w->EnableMenu('none', false);
  w->CheckMenu('none', true);
  for (int32 m = 0; m < bar->CountItems(); m++)
    for (int32 i = 0; i < bar->SubmenuAt(m)->CountItems(); i++) {
      BMenuItem* item = bar->SubmenuAt(m)->ItemAt(i);
      EXPECT_FALSE(item->IsMarked());
      if (item->Message() != nullptr && item != manualInSub) {
        EXPECT_TRUE(item->IsEnabled()) << item->Label();
      }
    }
  w->Unlock();
  CloseWindow(w);
}

// The setup window's way of using its menus: both built at construction,
// items enabled in MenusBeginning by whether there is anything to act on.
TEST(MenuBuilder, TheBuiltMenusSendTheirCodesToTheWindow) {
  headless::SetScreenSize(1024, 768);
  BuilderWindow* w = new BuilderWindow;
  std::atomic<bool> haveSlides{false};
  w->beginning = [&] {
    for (uint32 code : {'0002', '0003', '0010', '0011', '0012'})
      w->EnableMenu(code, haveSlides);
  };
  w->AddMenu(7, kFileSpec, kFileCodes);
  w->AddMenu(3, kShowSpec, kShowCodes);
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());

  // Disabled by MenusBeginning: the shortcut and the item do nothing.
  headless::KeyDown(w, "s", B_COMMAND_KEY | B_CONTROL_KEY);
  Click(w, TitlePoint(w, w->Bar(), 1));
  ASSERT_TRUE(PopupsShown(1));
  SavePng(PopupPicture(Popup(0)), "slideshow-menu-disabled");
  BMenu* show = w->Bar()->SubmenuAt(1);
  ClickPopup(Popup(0), ItemPoint(w, show, 0));
  EXPECT_TRUE(PopupsShown(1));
  headless::KeyDown(w, "\x1b");
  ASSERT_TRUE(PopupsShown(0));
  EXPECT_TRUE(w->Received().empty());

  haveSlides = true;
  headless::KeyDown(w, "s", B_COMMAND_KEY | B_CONTROL_KEY);
  ASSERT_TRUE(w->WaitForMessage('0002'));
  EXPECT_EQ(w->LastFields(), 0);
  Click(w, TitlePoint(w, w->Bar(), 1));
  ASSERT_TRUE(PopupsShown(1));
  SavePng(PopupPicture(Popup(0)), "slideshow-menu");
  ClickPopup(Popup(0), ItemPoint(w, show, 2));
  ASSERT_TRUE(w->WaitForMessage('0012'));
  Click(w, TitlePoint(w, w->Bar(), 0));
  ASSERT_TRUE(PopupsShown(1));
  SavePng(PopupPicture(Popup(0)), "file-menu");
  ClickPopup(Popup(0), ItemPoint(w, w->Bar()->SubmenuAt(0), 4));
  ASSERT_TRUE(w->WaitForMessage(B_ABOUT_REQUESTED));
  EXPECT_EQ(w->Received(), (std::vector<uint32>{'0002', '0012', B_ABOUT_REQUESTED}));
  CloseWindow(w);
}
