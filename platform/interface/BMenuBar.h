#pragma once

// A menu bar: a view along the top of a window that shows its menus'
// titles in a row. Pressing a title opens its menu as a pop-up below it;
// the bar then tracks the pointer and the keys until the menu closes
// (MenuTracker.h): items highlight under the pointer, releasing or
// clicking on an enabled item chooses it, the arrow keys move within and
// across the open menus, Enter chooses, Escape or a click anywhere outside
// the menus closes them. The window's MenusBeginning runs before a menu
// opens and MenusEnded after it closed.
//
// The first bar added to a window becomes its key menu bar: Ctrl and an
// item's shortcut, pressed while the window has the focus, choose that
// item (after MenusBeginning, so items disabled there do nothing).

#include <memory>

#include "platform/interface/BMenu.h"

class MenuTracker;

class BMenuBar : public BMenu {
public:
  // With resizeToFit the bar takes its natural height when it is added to
  // a window (a row keeps its width).
  BMenuBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
           menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
  ~BMenuBar() override;

  void AttachedToWindow() override;
  void DetachedFromWindow() override;
  void Draw(BRect updateRect) override;
  void MouseDown(BPoint where) override;

  // Whether one of its menus is open.
  bool IsTracking() const;

private:
  friend class BMenu;
  friend class MenuTracker;

  // A menu of the bar's tree changed (BMenu::ItemsChanged).
  void MenuChanged(BMenu* menu, bool structure);
  void FitToItems();

  std::unique_ptr<MenuTracker> fTracker;
  bool fResizeToFit;
};
