/*
 * Shows the root menu as a strip in its window and hands a pressed title to the tracker, which
 * runs the open menus from there. Changes in the tree arrive in MenuChanged: the bar repaints for
 * its own, and the tracker is told of those in submenus as well.
 */
#include "platform/interface/BMenuBar.h"

#include "platform/interface/BMenuItem.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/MenuTracker.h"

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout, bool resizeToFit)
  : BMenu(frame, name, resizingMode, B_WILL_DRAW, layout), fTracker(std::make_unique<MenuTracker>(this)),
    fResizeToFit(resizeToFit) {
  SetViewColor(look::Panel());
}

BMenuBar::~BMenuBar() {
  // The menus close before the items they show go. A bar deleted while in
  // its window is detached only by ~BView, too late for our own
  // DetachedFromWindow.
  fTracker.reset();
  // Otherwise the window would keep a pointer to a deleted bar.
  if (Window() != nullptr && Window()->KeyMenuBar() == this)
    Window()->SetKeyMenuBar(nullptr);
}

void BMenuBar::AttachedToWindow() {
  if (Window()->KeyMenuBar() == nullptr)
    Window()->SetKeyMenuBar(this);
  FitToItems();
}

void BMenuBar::DetachedFromWindow() {
  fTracker->Detach();
  if (Window()->KeyMenuBar() == this)
    Window()->SetKeyMenuBar(nullptr);
}

void BMenuBar::Draw(BRect) {
  DrawItems(this, fTracker->OpenTitle());
}

void BMenuBar::MouseDown(BPoint where) {
  for (int32 i = 0; i < CountItems(); i++) {
    if (ItemAt(i)->Frame().Contains(where)) {
      if (ItemAt(i)->IsEnabled() && IsEnabled())
        fTracker->StartWithMouse(i);
      return;
    }
  }
}

bool BMenuBar::IsTracking() const {
  return fTracker->IsOpen();
}

void BMenuBar::MenuChanged(BMenu* menu, bool structure) {
  if (menu == this) {
    if (structure)
      FitToItems();
    Invalidate();
  }
  // The pointer is null once the destructor has reset it.
  if (fTracker)
    fTracker->MenuChanged(menu, structure);
}

void BMenuBar::FitToItems() {
  // Runs even when the bar keeps its size, since Draw and MouseDown need the item frames it sets.
  BRect natural = LayoutItems();
  if (!fResizeToFit || Window() == nullptr)
    return;
  if (Layout() == B_ITEMS_IN_ROW)
    ResizeTo(Bounds().Width(), natural.Height());
  else
    ResizeTo(natural.Width(), natural.Height());
}
