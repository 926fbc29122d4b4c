/*
 * Keeps a tree in which menus own items and items own submenus, and measures and draws one menu of
 * it at a time. The tree is linked both ways, by fMenu and fSubmenu in the items and fSuperitem in
 * the menus, and these links must agree. A change climbs them through RootBar to the bar at the
 * top, which refreshes the screen; in a tree without a bar nothing is reported. LayoutItems stores
 * the frames that DrawItems reads, so it has to run first.
 */
#include "platform/interface/BMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BSeparatorItem.h"
#include "platform/interface/ControlLook.h"

BMenu::BMenu(const char* title, menu_layout layout)
  : BView(BRect(0, 0, 0, 0), title, B_FOLLOW_NONE, 0), fLayout(layout) {}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout)
  : BView(frame, name, resizingMode, flags), fLayout(layout) {}

BMenu::~BMenu() {
  // A submenu deleted by its item arrives with fSuperitem already cleared and skips this.
  // Otherwise the change is reported before the link is cut, because RootBar climbs through
  // fSuperitem to find the bar.
  if (fSuperitem != nullptr) {
    // Deleted while still hanging from an item: the item forgets it.
    ItemsChanged(true);
    fSuperitem->fSubmenu = nullptr;
    fSuperitem = nullptr;
  }
  // The list is emptied and each fMenu cleared first, so that ~BMenuItem does not call RemoveItem
  // on this half-destroyed menu.
  std::vector<BMenuItem*> items;
  items.swap(fItems);
  for (BMenuItem* item : items) {
    item->fMenu = nullptr;
    delete item;
  }
}

bool BMenu::InsertItem(BMenuItem* item, int32 index) {
  if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
    return false;
  // A menu may not hang inside itself.
  for (BMenu* m = this; m != nullptr; m = m->Supermenu())
    if (m == item->fSubmenu)
      return false;
  fItems.insert(fItems.begin() + index, item);
  item->fMenu = this;
  ItemsChanged(true);
  return true;
}

bool BMenu::AddItem(BMenuItem* item) {
  return InsertItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index) {
  return InsertItem(item, index);
}

bool BMenu::AddItem(BMenu* submenu) {
  return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index) {
  if (submenu == nullptr || submenu->fSuperitem != nullptr || index < 0 || index > CountItems())
    return false;
  // The constructor sets submenu's fSuperitem at once, so the test for it has to come before.
  // InsertItem can still refuse, as when submenu is the root of the tree this menu is in.
  BMenuItem* item = new BMenuItem(submenu);
  if (InsertItem(item, index))
    return true;
  // Refused: the caller keeps the menu.
  item->fSubmenu = nullptr;
  submenu->fSuperitem = nullptr;
  // With fSubmenu cleared, this deletes the item but not the caller's menu.
  delete item;
  return false;
}

bool BMenu::AddSeparatorItem() {
  return AddItem(new BSeparatorItem);
}

BMenuItem* BMenu::RemoveItem(int32 index) {
  if (index < 0 || index >= CountItems())
    return nullptr;
  // Told first, while the tree still holds the item: an open menu closes.
  ItemsChanged(true);
  BMenuItem* item = fItems[index];
  fItems.erase(fItems.begin() + index);
  item->fMenu = nullptr;
  return item;
}

bool BMenu::RemoveItem(BMenuItem* item) {
  return RemoveItem(IndexOf(item)) != nullptr;
}

BMenuItem* BMenu::ItemAt(int32 index) const {
  if (index < 0 || index >= CountItems())
    return nullptr;
  return fItems[index];
}

BMenu* BMenu::SubmenuAt(int32 index) const {
  BMenuItem* item = ItemAt(index);
  return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const {
  auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

int32 BMenu::IndexOf(const BMenu* submenu) const {
  for (int32 i = 0; i < CountItems(); i++)
    if (submenu != nullptr && fItems[i]->Submenu() == submenu)
      return i;
  return -1;
}

// Depth first: an item's own message is compared before its submenu is searched. If a submenu
// holds command C and a later item of this menu has C too, the one in the submenu is returned.
BMenuItem* BMenu::FindItem(uint32 command) const {
  for (BMenuItem* item : fItems) {
    if (item->Message() != nullptr && item->Message()->what == command)
      return item;
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = item->Submenu()->FindItem(command))
        return found;
  }
  return nullptr;
}

BMenuItem* BMenu::FindItem(const char* label) const {
  if (label == nullptr)
    return nullptr;
  for (BMenuItem* item : fItems) {
    if (!item->IsSeparator() && std::strcmp(item->Label(), label) == 0)
      return item;
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = item->Submenu()->FindItem(label))
        return found;
  }
  return nullptr;
}

BMenuItem* BMenu::FindMarked() const {
  for (BMenuItem* item : fItems)
    if (item->IsMarked())
      return item;
  return nullptr;
}

BMenu* BMenu::Supermenu() const {
  return fSuperitem != nullptr ? fSuperitem->Menu() : nullptr;
}

// A failure does not stop the loop: the other items still get the target, and the status of the
// last failure is returned.
status_t BMenu::SetTargetForItems(BHandler* target) {
  status_t result = B_OK;
  for (BMenuItem* item : fItems) {
    status_t s = item->SetTarget(target);
    if (s != B_OK)
      result = s;
  }
  return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger) {
  for (BMenuItem* item : fItems)
    item->SetTarget(messenger);
  return B_OK;
}

void BMenu::SetEnabled(bool enabled) {
  if (enabled == fEnabled)
    return;
  fEnabled = enabled;
  // The title shows in the menu above, which draws it again.
  if (fSuperitem != nullptr && fSuperitem->Menu() != nullptr)
    fSuperitem->Menu()->ItemsChanged(false);
}

BMenuBar* BMenu::RootBar() {
  BMenu* top = this;
  while (top->Supermenu() != nullptr)
    top = top->Supermenu();
  return dynamic_cast<BMenuBar*>(top);
}

void BMenu::ItemsChanged(bool structure) {
  if (BMenuBar* bar = RootBar())
    bar->MenuChanged(this, structure);
}

BRect BMenu::LayoutItems() {
  const float rowHeight = look::TextRowHeight(this) + 2 * look::kMenuItemPadY;
  if (fLayout == B_ITEMS_IN_ROW) {
    float x = 0;
    for (BMenuItem* item : fItems) {
      float w = std::ceil(StringWidth(item->Label())) + 2 * look::kMenuItemPadX;
      // Rectangles include their right and bottom edges, hence the - 1. Titles 50 and 60 wide get
      // x 0 to 49 and 50 to 109, and the strip ends at 109.
      item->fFrame = BRect(x, 0, x + w - 1, rowHeight - 1);
      x += w;
    }
    // One more row of pixels for the line along the bottom.
    return BRect(0, 0, std::max(0.f, x - 1), rowHeight);
  }

  // The label and shortcut columns are as wide as their widest entry; the gap and the arrow column
  // take room only if some item needs them.
  float labels = 0, shortcuts = 0;
  bool arrows = false;
  for (BMenuItem* item : fItems) {
    if (item->IsSeparator())
      continue;
    labels = std::max(labels, std::ceil(StringWidth(item->Label())));
    shortcuts = std::max(shortcuts, std::ceil(StringWidth(item->ShortcutText().c_str())));
    arrows = arrows || item->Submenu() != nullptr;
  }
  float inner = look::kMenuMarkColumn + labels + (shortcuts > 0 ? look::kShortcutGap + shortcuts : 0) +
                look::kMenuItemPadX + (arrows ? look::kMenuArrowColumn : 0);
  // One pixel stays free on each side: an inner width of 120 gives width 122, items from x 1 to
  // 120 and a right edge at 121. The lower limit also gives an empty menu some width.
  float width = std::max(inner, 3 * look::kMenuMarkColumn) + 2;
  float y = 1 + look::kMenuMargin;
  for (BMenuItem* item : fItems) {
    float h = item->IsSeparator() ? look::kMenuSeparatorHeight : rowHeight;
    item->fFrame = BRect(1, y, width - 2, y + h - 1);
    y += h;
  }
  fShortcutRight = width - 1 - look::kMenuItemPadX - (arrows ? look::kMenuArrowColumn : 0);
  return BRect(0, 0, width - 1, y + look::kMenuMargin);
}

void BMenu::DrawItems(BView* view, int32 highlighted) {
  BRect bounds = view->Bounds();
  if (fLayout == B_ITEMS_IN_ROW)
    look::DrawMenuBarBackground(view, bounds);
  else
    look::DrawPopUpBackground(view, bounds);
  for (int32 i = 0; i < CountItems(); i++) {
    BMenuItem* item = fItems[i];
    if (item->IsSeparator()) {
      look::DrawPopUpSeparator(view, item->fFrame);
      continue;
    }
    // Kept in a local because l.shortcut only points into it until the item is drawn.
    std::string shortcut = item->ShortcutText();
    look::MenuItemLook l;
    l.label = item->Label();
    l.shortcut = shortcut.c_str();
    // Disabling the menu greys its items without touching their own flags.
    l.enabled = item->IsEnabled() && fEnabled;
    l.marked = item->IsMarked();
    l.highlighted = i == highlighted;
    l.submenu = item->Submenu() != nullptr;
    l.shortcutRight = fShortcutRight;
    if (fLayout == B_ITEMS_IN_ROW)
      look::DrawMenuBarTitle(view, item->fFrame, l);
    else
      look::DrawPopUpItem(view, item->fFrame, l);
  }
}
