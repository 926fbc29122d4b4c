#pragma once

// A menu: a titled list of items (BMenuItem), laid out in a column when it
// pops up, or in a row in a menu bar (BMenuBar, a BMenu that is a view of
// its window).
//
// A menu that is not a bar is never a view of any window itself: when it
// opens, it is drawn into a pop-up window of the display above every other
// window (MenuPopup.h), and the bar it hangs from tracks the pointer and
// the keys until it closes (MenuTracker.h). Everything about a menu,
// including its pop-up, belongs to the window of its bar and is used with
// that window locked.
//
// The menu owns its items; an item with a submenu owns that menu, so
// deleting a menu deletes the whole tree below it.

#include <vector>

#include "platform/app/BMessenger.h"
#include "platform/interface/BView.h"

class BMenuBar;
class BMenuItem;

enum menu_layout {
  B_ITEMS_IN_ROW = 0,
  B_ITEMS_IN_COLUMN,
};

class BMenu : public BView {
public:
  explicit BMenu(const char* title, menu_layout layout = B_ITEMS_IN_COLUMN);
  ~BMenu() override;

  // Adding fails (false, and the caller keeps the item or menu) for NULL,
  // an item or menu that is already in a menu, or an index past the end.
  bool AddItem(BMenuItem* item);
  bool AddItem(BMenuItem* item, int32 index);
  // Adds an item titled with submenu's name that opens submenu.
  bool AddItem(BMenu* submenu);
  bool AddItem(BMenu* submenu, int32 index);
  bool AddSeparatorItem();
  // Takes the item out of the menu without deleting it (NULL when there is
  // none at index).
  BMenuItem* RemoveItem(int32 index);
  bool RemoveItem(BMenuItem* item);

  int32 CountItems() const { return static_cast<int32>(fItems.size()); }
  BMenuItem* ItemAt(int32 index) const;
  BMenu* SubmenuAt(int32 index) const;
  int32 IndexOf(const BMenuItem* item) const;
  int32 IndexOf(const BMenu* submenu) const;
  // The first item, in order and each submenu searched where its item
  // stands, whose message has this command / whose label is this one.
  BMenuItem* FindItem(uint32 command) const;
  BMenuItem* FindItem(const char* label) const;
  // The first marked item of this menu (not of its submenus).
  BMenuItem* FindMarked() const;

  // The item this menu hangs from, and the menu holding that item.
  BMenuItem* Superitem() const { return fSuperitem; }
  BMenu* Supermenu() const;

  // Sets the target of every item of this menu (not of its submenus).
  virtual status_t SetTargetForItems(BHandler* target);
  virtual status_t SetTargetForItems(BMessenger messenger);

  // A disabled menu is greyed where its title shows and does not open.
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const { return fEnabled; }

  menu_layout Layout() const { return fLayout; }

protected:
  // For BMenuBar: a menu that is a view.
  BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout);

  // Lays the items out in the menu's font (each item's Frame) and returns
  // the size the menu needs: a column's whole pop-up, a row's strip.
  BRect LayoutItems();
  // Draws the menu as laid out, into view (the menu itself, or the view of
  // its pop-up), with the item at highlighted (-1: none) highlighted.
  void DrawItems(BView* view, int32 highlighted);
  // The items changed: the menu on the screen (a bar, an open pop-up) is
  // drawn again, or, when items came or went, an open menu closes.
  void ItemsChanged(bool structure);

private:
  friend class BMenuItem;
  friend class MenuTracker;
  friend class MenuPopup;

  // The bar at the root of the tree this menu is in, if any.
  BMenuBar* RootBar();
  bool InsertItem(BMenuItem* item, int32 index);

  std::vector<BMenuItem*> fItems;
  BMenuItem* fSuperitem = nullptr;
  menu_layout fLayout;
  bool fEnabled = true;
  float fShortcutRight = 0;  // a column's shortcuts end here
};
