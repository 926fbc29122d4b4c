// The menu builder of TWindow: menus from description strings, the
// window's menu bar, and items found by their command code.

#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "toolkit/TWindow.h"

// Field 0 is the title, so item i is field i + 1. "File|OpenO|-|Quit " with count 3 gives Open
// with shortcut O and codes[0], a separator, and Quit without a shortcut and with codes[2]. codes
// therefore needs an entry for separators too.
BMenu* TWindow::CreateMenu(long count, const MString& spec, const uint32* codes) {
  BMenu* menu = new BMenu(spec.Substring(0), B_ITEMS_IN_COLUMN);
  for (long i = 0; i < count; i++) {
    MString field = spec.Substring(i + 1);
    if (field == "-") {
      menu->AddSeparatorItem();
      continue;
    }
    char shortcut = 0;
    long length = field.GetLength();
    // A one-character item keeps its character as the label and gets no shortcut.
    if (length > 1) {
      char last = field.GetAt(length - 1);
      if (last != ' ')
        shortcut = last;
      field = field.Left(length - 1);
    }
    uint32 code = codes != nullptr ? codes[i] : 0;
    menu->AddItem(new BMenuItem(field, new BMessage(code), shortcut, 0));
  }
  return menu;
}

bool TWindow::AddMenu(long count, const MString& spec, const uint32* codes) {
  if (fMenuBar == nullptr) {
    fMenuBar = new BMenuBar(Bounds(), "keyBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
    AddChild(fMenuBar);
  }
  BMenu* menu = CreateMenu(count, spec, codes);
  if (fMenuBar->AddItem(menu))
    return true;
  // A menu the bar did not take still belongs to this method.
  delete menu;
  return false;
}

// The target is looked up before the submenu is built, and a submenu that cannot be inserted is
// deleted here, unlike in the overload below.
bool TWindow::AddSubMenu(long menu, long position, long count, const MString& spec, const uint32* codes) {
  BMenu* target = fMenuBar != nullptr ? fMenuBar->SubmenuAt(menu) : nullptr;
  if (target == nullptr)
    return false;
  BMenu* submenu = CreateMenu(count, spec, codes);
  if (target->AddItem(submenu, position))
    return true;
  delete submenu;
  return false;
}

bool TWindow::AddSubMenu(long menu, long position, BMenu* submenu) {
  BMenu* target = fMenuBar != nullptr ? fMenuBar->SubmenuAt(menu) : nullptr;
  return target != nullptr && target->AddItem(submenu, position);
}

void TWindow::EnableMenu(uint32 code, bool enable) {
  if (fMenuBar == nullptr)
    return;
  // Items built with null codes all carry code 0, so this lookup cannot tell them apart.
  if (BMenuItem* item = fMenuBar->FindItem(code))
    item->SetEnabled(enable);
}

void TWindow::CheckMenu(uint32 code, bool mark) {
  if (fMenuBar == nullptr)
    return;
  if (BMenuItem* item = fMenuBar->FindItem(code))
    item->SetMarked(mark);
}
