/*
 * Holds the state of one menu entry and reports changes to the menu it is in, which passes them up
 * to the bar. Invoke sends to the item's own target or, if none was set, climbs the menus to find
 * a window. The constructor and destructor keep the links to menu and submenu matched when either
 * side is deleted.
 */
#include "platform/interface/BMenuItem.h"

#include <cctype>

#include "platform/interface/BMenu.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/InterfaceDefs.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
  : BInvoker(message, BMessenger()), fLabel(label != nullptr ? label : ""), fShortcut(shortcut),
    fModifiers(modifiers) {}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
  : BInvoker(message, BMessenger()), fSubmenu(submenu) {
  if (fSubmenu != nullptr) {
    fLabel = fSubmenu->Name();
    fSubmenu->fSuperitem = this;
  }
}

BMenuItem::BMenuItem(bool separator) : BInvoker(nullptr, BMessenger()), fEnabled(!separator), fSeparator(separator) {}

BMenuItem::~BMenuItem() {
  // RemoveItem takes the item off the menu's list, so the menu will not delete it a second time.
  // When the menu itself is deleting the item, fMenu is already null.
  if (fMenu != nullptr)
    fMenu->RemoveItem(this);
  if (fSubmenu != nullptr) {
    fSubmenu->fSuperitem = nullptr;
    delete fSubmenu;
  }
}

void BMenuItem::SetLabel(const char* label) {
  fLabel = label != nullptr ? label : "";
  Changed();
}

void BMenuItem::SetEnabled(bool enabled) {
  if (enabled == fEnabled)
    return;
  fEnabled = enabled;
  Changed();
}

bool BMenuItem::IsEnabled() const {
  return fEnabled && (fSubmenu == nullptr || fSubmenu->IsEnabled());
}

void BMenuItem::SetMarked(bool marked) {
  if (marked == fMarked)
    return;
  fMarked = marked;
  Changed();
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers) {
  fShortcut = shortcut;
  fModifiers = modifiers;
  Changed();
}

char BMenuItem::Shortcut(uint32* modifiers) const {
  // B_COMMAND_KEY is added on reading, so fModifiers need hold only the extra keys.
  if (modifiers != nullptr)
    *modifiers = fShortcut != 0 ? (fModifiers | B_COMMAND_KEY) : 0;
  return fShortcut;
}

// The shortcut 's' with B_SHIFT_KEY gives "Ctrl+Shift+S". Bytes from 0x80 up are appended
// unchanged.
std::string BMenuItem::ShortcutText() const {
  if (fShortcut == 0)
    return "";
  std::string text = "Ctrl+";
  if (fModifiers & B_SHIFT_KEY)
    text += "Shift+";
  if (fModifiers & B_OPTION_KEY)
    text += "Alt+";
  unsigned char c = static_cast<unsigned char>(fShortcut);
  text += c < 0x80 ? static_cast<char>(std::toupper(c)) : fShortcut;
  return text;
}

status_t BMenuItem::Invoke(BMessage* message) {
  if (message == nullptr)
    message = Message();
  if (message == nullptr)
    return B_BAD_VALUE;
  // A target once set is kept, even when it has gone: sending then fails.
  if (Messenger() != BMessenger())
    return BInvoker::Invoke(message);
  // No target of its own: the window of the bar the menu hangs from.
  BMenu* top = fMenu;
  // Submenus are not views of a window, so the search goes to the topmost menu.
  while (top != nullptr && top->Supermenu() != nullptr)
    top = top->Supermenu();
  BWindow* window = top != nullptr ? top->Window() : nullptr;
  if (window == nullptr)
    return B_BAD_PORT_ID;
  return BMessenger(window, window).SendMessage(message);
}

void BMenuItem::Changed() {
  if (fMenu != nullptr)
    fMenu->ItemsChanged(false);
}
