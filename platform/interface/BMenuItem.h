#pragma once

// A menu item: a label, the message it sends when chosen, an optional
// keyboard shortcut, and its enabled and marked state; or the title of a
// submenu, which it then owns.
//
// Choosing an item (a click, Enter, or its shortcut) sends a copy of its
// message to its target. An item whose target was never set sends to the
// window its menu bar is in, as the window's own menus expect.
//
// Shortcuts are command-key shortcuts; the command key is Ctrl on Linux, so
// the shortcut 'S' is Ctrl+S (extra modifiers: B_SHIFT_KEY, B_OPTION_KEY)
// and is shown as "Ctrl+S" beside the label. Letters match in either case.
//
// An item belongs to at most one menu, which deletes it. Changes to an
// item shown in an open menu redraw that menu; make them with the menu's
// window locked, as every change to a window's views.

#include <string>

#include "platform/app/BInvoker.h"
#include "platform/interface/BRect.h"

class BMenu;

class BMenuItem : public BInvoker {
public:
  // Takes ownership of message (may be NULL).
  BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
  // An item that opens submenu, titled with the submenu's name; takes
  // ownership of both.
  explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
  ~BMenuItem() override;

  const char* Label() const { return fLabel.c_str(); }
  virtual void SetLabel(const char* label);

  // A disabled item is greyed and cannot be chosen. An item with a submenu
  // is enabled only while that menu is as well.
  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const;

  virtual void SetMarked(bool marked);
  bool IsMarked() const { return fMarked; }

  virtual void SetShortcut(char shortcut, uint32 modifiers);
  // The shortcut character (0: none) and, in *modifiers, its extra keys
  // with B_COMMAND_KEY.
  char Shortcut(uint32* modifiers = nullptr) const;
  // The shortcut as shown beside the label ("Ctrl+S"), empty without one.
  std::string ShortcutText() const;

  BMenu* Submenu() const { return fSubmenu; }
  // The menu the item is in (NULL when in none).
  BMenu* Menu() const { return fMenu; }
  // Where the menu laid the item out, in the menu's own coordinates (the
  // pop-up's while it is open).
  BRect Frame() const { return fFrame; }

  // Sends message (or a copy of the item's own) to the target; an item
  // without a target sends to its menu bar's window. B_BAD_VALUE when there
  // is no message, B_BAD_PORT_ID when there is nowhere to send it.
  status_t Invoke(BMessage* message = nullptr) override;

protected:
  // BSeparatorItem.
  explicit BMenuItem(bool separator);

private:
  friend class BMenu;
  friend class MenuTracker;

  bool IsSeparator() const { return fSeparator; }
  // The item's menu redraws it if it is on the screen.
  void Changed();

  std::string fLabel;
  BMenu* fSubmenu = nullptr;
  BMenu* fMenu = nullptr;
  char fShortcut = 0;
  uint32 fModifiers = 0;
  bool fEnabled = true;
  bool fMarked = false;
  bool fSeparator = false;
  BRect fFrame;
};
