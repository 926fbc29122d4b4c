/*
 * Runs the open menus of one menu bar, turning pointer and key input into menus opened,
 * highlighted, chosen from or closed. fLevels holds the open pop-ups, outermost first; each
 * further level belongs to the highlighted item of the one before. StartWithMouse begins a
 * session; later mouse input comes through WindowMouse or PopupInput, meets in Pointer as screen
 * coordinates and becomes a Hit for Track or Choose, while keys go to Key. A session finishes in
 * End and Release. gOpenWindow is shared by the trackers of all windows, so that opening a menu in
 * one can ask another to close its own.
 */
#include "platform/interface/MenuTracker.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/app/BMessenger.h"
#include "platform/display/DisplayServer.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/MenuPopup.h"
#include "platform/interface/WindowPrivate.h"

namespace {

// The window whose menus are open, if any; any thread.
std::mutex gOpenLock;
BMessenger gOpenWindow;

void SetOpenWindow(BWindow* window) {
  std::lock_guard<std::mutex> g(gOpenLock);
  gOpenWindow = BMessenger(window, window);
}

void ClearOpenWindow(BWindow* window) {
  BMessenger mine(window, window);
  std::lock_guard<std::mutex> g(gOpenLock);
  // Another window may have registered itself meanwhile; its entry must stay, or its menus could
  // no longer be cancelled from elsewhere.
  if (gOpenWindow == mine)
    gOpenWindow = BMessenger();
}

// Whether item can be chosen: it, its menu and every menu above it are
// enabled.
bool EnabledInTree(const BMenuItem* item) {
  // Climbs from the item to its menu, then to the item that opens that menu, and stops at a menu
  // without a superitem. A disabled title in the bar thus blocks an enabled item two menus down.
  for (const BMenuItem* i = item; i != nullptr; i = i->Menu() != nullptr ? i->Menu()->Superitem() : nullptr) {
    if (!i->IsEnabled() || (i->Menu() != nullptr && !i->Menu()->IsEnabled()))
      return false;
  }
  return true;
}

// Searches depth first, an item before its submenu, and returns the first match whether or not it
// is enabled. key must already be lower case and modifiers reduced to Shift and Option, as
// Shortcut does.
BMenuItem* FindShortcut(const BMenu* menu, char key, uint32 modifiers) {
  for (int32 i = 0; i < menu->CountItems(); i++) {
    BMenuItem* item = menu->ItemAt(i);
    uint32 itemModifiers = 0;
    char c = item->Shortcut(&itemModifiers);
    if (c != 0 && std::tolower(static_cast<unsigned char>(c)) == key &&
        (itemModifiers & (B_SHIFT_KEY | B_OPTION_KEY)) == modifiers)
      return item;
    if (item->Submenu() != nullptr)
      if (BMenuItem* found = FindShortcut(item->Submenu(), key, modifiers))
        return found;
  }
  return nullptr;
}

}  // namespace

MenuTracker::MenuTracker(BMenuBar* bar) : fBar(bar) {}

// fWindow is set while menus are open and also while a release is still being swallowed; either
// way the capture and the window's pointer to this tracker have to be undone.
MenuTracker::~MenuTracker() {
  if (fWindow != nullptr)
    End(false);
}

BRect MenuTracker::Screen() const {
  return BScreen(fWindow).Frame();
}

bool MenuTracker::Selectable(const BMenuItem* item) {
  return item != nullptr && !item->IsSeparator() && item->IsEnabled();
}

// Returns the next item that can be chosen in the direction of step (1 or -1), going round the
// ends, or -1 if there is none. A negative from starts at the first or the last item.
int32 MenuTracker::NextSelectable(const BMenu* menu, int32 from, int32 step) {
  int32 count = menu->CountItems();
  if (count == 0)
    return -1;
  int32 i = from;
  for (int32 tries = 0; tries < count; tries++) {
    // With 4 items, going down from 3 gives (3 + 1 + 4) % 4 = 0 and going up from 0 gives (0 - 1 +
    // 4) % 4 = 3. The last try comes back to from itself, so a sole selectable item keeps the
    // highlight.
    i = from < 0 && tries == 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
    if (Selectable(menu->ItemAt(i)))
      return i;
  }
  return -1;
}

void MenuTracker::StartWithMouse(int32 title) {
  BWindow* window = fBar->Window();
  if (window == nullptr || fActive)
    return;
  CloseMenusElsewhere(window);
  // Before anything opens, so the window can set its items' states; the
  // tracker is not active yet, so changes made there close nothing.
  window->MenusBeginning();
  BMenuItem* item = fBar->ItemAt(title);
  // Looked up only after MenusBeginning, which may have disabled the title, removed it or taken
  // the bar out of the window. MenusEnded still balances the call.
  if (fBar->Window() != window || item == nullptr || !item->IsEnabled() || !fBar->IsEnabled()) {
    window->MenusEnded();
    return;
  }
  // A release still awaited from the last session is given up here, before fWindow is set, because
  // Release clears fWindow.
  if (fSwallowing)
    Release();
  fWindow = window;
  fActive = true;
  fSticky = false;
  fPointerInPopup = false;
  fWindow->fMenuTracking = this;
  SetOpenWindow(fWindow);
  // With the pointer captured, the window goes on receiving the drag and the release when they
  // happen outside it.
  display::DisplayServer::Get().CapturePointer(fWindow->NativeWindow(), true);
  fCaptured = true;
  OpenTitle(title, false);
}

// Closes whatever is open and makes title the current one. highlightFirst is for the keyboard,
// which needs a highlight to move from; the mouse starts with none.
void MenuTracker::OpenTitle(int32 title, bool highlightFirst) {
  CloseFrom(0);
  fTitle = title;
  fBar->Invalidate();
  BMenuItem* item = fBar->ItemAt(title);
  BMenu* menu = item != nullptr ? item->Submenu() : nullptr;
  if (menu == nullptr)
    return;  // a plain item in the bar: chosen when released on
  Level level;
  level.menu = menu;
  level.popup = std::make_unique<MenuPopup>(fWindow, menu);
  level.highlight = highlightFirst ? NextSelectable(menu, -1, 1) : -1;
  // Below the title, kept on the screen: moved left if it would pass the
  // right edge, above the title if there is no room below.
  BRect t = fBar->ConvertToScreen(item->Frame());
  BRect size = level.popup->Size();
  BRect s = Screen();
  float x = t.left, y = fBar->ConvertToScreen(fBar->Bounds()).bottom + 1;
  // With the screen's right edge at 1023, a title at 980 and a width of 99, x becomes 1023 - 99 =
  // 924. The max calls below come last, so a menu too large for the screen shows its left-top
  // part.
  if (x + size.Width() > s.right)
    x = s.right - size.Width();
  if (y + size.Height() > s.bottom)
    y = t.top - size.Height() - 1 >= s.top ? t.top - size.Height() - 1 : s.bottom - size.Height();
  x = std::max(x, s.left);
  y = std::max(y, s.top);
  level.popup->Show(BPoint(x, y), level.highlight);
  fLevels.push_back(std::move(level));
}

// Opens the submenu of the parent level's highlighted item, so the highlight has to be set before
// the call. Levels deeper than parent close first, even when that item turns out to have no
// submenu.
void MenuTracker::OpenSubmenu(size_t parent, bool highlightFirst) {
  if (parent >= fLevels.size())
    return;
  CloseFrom(parent + 1);
  BMenuItem* item = fLevels[parent].menu->ItemAt(fLevels[parent].highlight);
  if (!Selectable(item) || item->Submenu() == nullptr)
    return;
  BMenu* menu = item->Submenu();
  Level level;
  level.menu = menu;
  level.popup = std::make_unique<MenuPopup>(fWindow, menu);
  level.highlight = highlightFirst ? NextSelectable(menu, -1, 1) : -1;
  // Right of the parent, its first item level with the parent's item; left
  // of the parent when there is no room on the right.
  BRect p = fLevels[parent].popup->Frame();
  BRect size = level.popup->Size();
  BRect s = Screen();
  // The submenu overlaps its parent by a few pixels on either side, which leaves no gap for the
  // pointer to cross.
  float x = p.right - 2;
  float y = p.top + item->Frame().top - 1 - look::kMenuMargin;
  if (x + size.Width() > s.right)
    x = p.left - size.Width() + 2;
  if (y + size.Height() > s.bottom)
    y = s.bottom - size.Height();
  x = std::max(x, s.left);
  y = std::max(y, s.top);
  level.popup->Show(BPoint(x, y), level.highlight);
  fLevels.push_back(std::move(level));
}

void MenuTracker::CloseFrom(size_t level) {
  while (fLevels.size() > level)
    fLevels.pop_back();  // the pop-up closes with its level
}

void MenuTracker::Highlight(size_t level, int32 index) {
  // Mouse moves within one item arrive here again and again; an unchanged index costs no redraw.
  if (level >= fLevels.size() || fLevels[level].highlight == index)
    return;
  fLevels[level].highlight = index;
  fLevels[level].popup->Redraw(index);
}

MenuTracker::Hit MenuTracker::HitTest(BPoint p) const {
  Hit hit;
  // Goes from the innermost pop-up outwards because a submenu overlaps its parent and lies above
  // it. The bar is tried only when no pop-up contains the point.
  for (size_t i = fLevels.size(); i-- > 0;) {
    BRect f = fLevels[i].popup->Frame();
    if (!f.Contains(p))
      continue;
    hit.level = static_cast<int32>(i);
    BPoint local(p.x - f.left, p.y - f.top);
    const BMenu* menu = fLevels[i].menu;
    for (int32 j = 0; j < menu->CountItems(); j++)
      if (menu->ItemAt(j)->Frame().Contains(local))
        hit.index = j;
    return hit;
  }
  if (fBar->Window() != nullptr && fBar->ConvertToScreen(fBar->Bounds()).Contains(p)) {
    hit.level = kBar;
    BPoint local = fBar->ConvertFromScreen(p);
    for (int32 j = 0; j < fBar->CountItems(); j++)
      if (fBar->ItemAt(j)->Frame().Contains(local))
        hit.index = j;
  }
  return hit;
}

// Returns true when the message is used up here and false when the window should handle it as
// usual.
bool MenuTracker::WindowMouse(BMessage* message) {
  BPoint where;
  if (message->FindPoint("where", &where) != B_OK)
    return true;
  uint32 buttons = static_cast<uint32>(message->GetInt32("buttons", 0));
  if (!fActive) {
    // Swallowing the release of the press that closed the menus.
    if (message->what == B_MOUSE_DOWN || (message->what == B_MOUSE_MOVED && buttons == 0)) {
      // A new press, or a move with no button down, shows that the awaited release has already
      // happened. Swallowing stops and this message goes on to the window.
      Release();
      return false;
    }
    // Only the release of the last button ends the swallowing; while another is still held,
    // messages go on being dropped.
    if (message->what == B_MOUSE_UP && buttons == 0)
      Release();
    return true;
  }
  Pointer(message->what, fWindow->ConvertToScreen(where), buttons);
  return true;
}

void MenuTracker::PopupInput(BMessage* message) {
  if (!fActive)
    return;
  display::window_id id = message->GetInt32("popup", 0);
  const Level* from = nullptr;
  for (const Level& l : fLevels)
    if (l.popup->Native() == id)
      from = &l;
  auto type = static_cast<display::EventType>(message->GetInt32("event", 0));
  if (type == display::EventType::KeyDown || type == display::EventType::KeyUp) {
    // A pop-up only hears keys where the display gave it the focus anyway.
    const char* bytes = nullptr;
    message->FindString("bytes", &bytes);
    // Keys are passed on before the pop-up is looked up, so they count even if their pop-up has
    // closed meanwhile.
    Key(type == display::EventType::KeyDown ? B_KEY_DOWN : B_KEY_UP, bytes);
    return;
  }
  if (from == nullptr)
    return;  // a pop-up that closed meanwhile
  BPoint where;
  message->FindPoint("where", &where);
  // The event is relative to its pop-up: with the frame at (100, 50), a point (12, 8) becomes
  // (112, 58) on the screen.
  BRect f = from->popup->Frame();
  uint32 what = type == display::EventType::MouseDown ? B_MOUSE_DOWN
                : type == display::EventType::MouseUp ? B_MOUSE_UP
                                                      : B_MOUSE_MOVED;
  Pointer(what, BPoint(f.left + where.x, f.top + where.y), static_cast<uint32>(message->GetInt32("buttons", 0)));
}

// Supports both ways of using a menu: press, drag and release on an item, or click the title and
// click again. fSticky tells them apart: it is false from the press on a title until a release
// that neither chose nor closed anything.
void MenuTracker::Pointer(uint32 what, BPoint screen, uint32 buttons) {
  Hit hit = HitTest(screen);
  switch (what) {
    case B_MOUSE_MOVED:
      Track(hit);
      break;
    case B_MOUSE_DOWN:
      if (hit.level >= 0) {
        // A press in a pop-up only highlights; the choice is made on the release.
        Track(hit);
      } else if (hit.level == kBar && hit.index >= 0 && hit.index != fTitle && fBar->ItemAt(hit.index)->IsEnabled()) {
        OpenTitle(hit.index, false);
        // The press on another title starts a new drag, so letting go outside closes the menus
        // again.
        fSticky = false;
      } else {
        // The open title again, the bar beside the titles, or anywhere
        // else: the menus close and the press goes no further.
        End(true, buttons != 0);
      }
      break;
    case B_MOUSE_UP:
      if (hit.level >= 0 && hit.index >= 0) {
        BMenuItem* item = fLevels[hit.level].menu->ItemAt(hit.index);
        if (Selectable(item) && item->Submenu() == nullptr) {
          Choose(hit.level, hit.index);
          return;
        }
      } else if (hit.level == kBar && hit.index >= 0 && hit.index == fTitle && fLevels.empty()) {
        Choose(kBar, fTitle);  // a plain item in the bar
        return;
      } else if (hit.level == kNowhere && !fSticky) {
        End(true);  // dragged from the title and let go outside
        return;
      }
      // Let go on the open title, a separator, a disabled item or one with a submenu: the menus
      // stay open without a button held.
      fSticky = true;
      break;
    default:
      break;
  }
}

// Makes the open levels follow the pointer: another enabled title replaces the open menu, and an
// item takes the highlight and opens or closes submenus to match.
void MenuTracker::Track(const Hit& hit) {
  if (hit.level == kBar && hit.index >= 0 && hit.index != fTitle) {
    if (fBar->ItemAt(hit.index)->IsEnabled())
      OpenTitle(hit.index, false);
    return;
  }
  if (hit.level >= 0) {
    size_t level = static_cast<size_t>(hit.level);
    fPointerInPopup = true;
    BMenuItem* item = fLevels[level].menu->ItemAt(hit.index);
    if (!Selectable(item)) {
      CloseFrom(level + 1);
      Highlight(level, -1);
      return;
    }
    Highlight(level, hit.index);
    if (item->Submenu() == nullptr) {
      CloseFrom(level + 1);
    } else if (fLevels.size() > level + 1 && fLevels[level + 1].menu == item->Submenu()) {
      // The item's submenu is already open, so it is kept rather than opened anew; only levels
      // beyond it close.
      CloseFrom(level + 2);
    } else {
      OpenSubmenu(level, false);
    }
    return;
  }
  // Leaving the pop-ups: the innermost one lets go of its highlight (an
  // item whose submenu is open stays highlighted).
  if (fPointerInPopup && !fLevels.empty()) {
    fPointerInPopup = false;
    Highlight(fLevels.size() - 1, -1);
  }
}

// Returns false only when no menu is open. Otherwise every key is used up, even one that does
// nothing, so typing does not reach the window behind.
bool MenuTracker::Key(uint32 what, const char* bytes) {
  if (!fActive)
    return false;
  // Keys are told apart by a single byte; releases and longer sequences, such as a UTF-8 letter
  // with an accent, are swallowed here.
  if (what != B_KEY_DOWN || bytes == nullptr || bytes[0] == '\0' || bytes[1] != '\0')
    return true;
  size_t deepest = fLevels.empty() ? 0 : fLevels.size() - 1;
  switch (bytes[0]) {
    case B_ESCAPE:
      // Escape steps back one submenu at a time; with only the title's menu left, or none, it ends
      // the session.
      if (fLevels.size() > 1)
        CloseFrom(deepest);
      else
        End(true);
      break;
    case B_UP_ARROW:
      MoveHighlight(-1);
      break;
    case B_DOWN_ARROW:
      MoveHighlight(1);
      break;
    case B_RIGHT_ARROW: {
      // Right opens the submenu of the highlighted item, and where there is none it moves on to
      // the next title.
      BMenuItem* item = fLevels.empty() ? nullptr : fLevels[deepest].menu->ItemAt(fLevels[deepest].highlight);
      if (Selectable(item) && item->Submenu() != nullptr)
        OpenSubmenu(deepest, true);
      else
        SwitchTitle(1);
      break;
    }
    case B_LEFT_ARROW:
      if (fLevels.size() > 1)
        CloseFrom(deepest);
      else
        SwitchTitle(-1);
      break;
    case B_RETURN:
    case B_SPACE:
      if (fLevels.empty())
        Choose(kBar, fTitle);
      else if (fLevels[deepest].highlight >= 0)
        Choose(static_cast<int32>(deepest), fLevels[deepest].highlight);
      break;
    default:
      break;
  }
  return true;
}

void MenuTracker::MoveHighlight(int32 step) {
  if (fLevels.empty())
    return;
  size_t deepest = fLevels.size() - 1;
  int32 next = NextSelectable(fLevels[deepest].menu, fLevels[deepest].highlight, step);
  if (next >= 0)
    Highlight(deepest, next);
}

// Opens the nearest enabled title in the direction of step, going round the ends. When the search
// comes back to the current title, its open menu is left as it is.
void MenuTracker::SwitchTitle(int32 step) {
  int32 count = fBar->CountItems();
  for (int32 tries = 1; tries <= count; tries++) {
    // The remainder of a negative number is negative in C++, hence the second one: from title 0 of
    // 5 going left, (-1 % 5 + 5) % 5 = 4.
    int32 i = ((fTitle + step * tries) % count + count) % count;
    if (fBar->ItemAt(i)->IsEnabled()) {
      if (i != fTitle || fLevels.empty())
        OpenTitle(i, true);
      return;
    }
  }
}

void MenuTracker::Choose(int32 level, int32 index) {
  BMenuItem* item = level == kBar ? fBar->ItemAt(index) : fLevels[level].menu->ItemAt(index);
  if (!Selectable(item))
    return;
  if (item->Submenu() != nullptr) {
    if (level != kBar) {
      Highlight(level, index);
      OpenSubmenu(level, true);
    }
    return;
  }
  // End clears the levels and may clear fWindow, so item and window are fetched beforehand. The
  // menus close before the item is invoked, and MenusEnded follows the invocation, which is why
  // End is told not to send it.
  BWindow* window = fWindow;
  End(false);
  item->Invoke();
  window->MenusEnded();
}

void MenuTracker::Cancel() {
  if (fActive)
    End(true);
}

void MenuTracker::Detach() {
  if (fWindow == nullptr)
    return;
  // A window that has finished quitting gets no MenusEnded call any more; the rest of the clean-up
  // still happens.
  bool notify = fActive && !fWindow->fQuitDone;
  End(notify);
}

// Closes all levels and, unless the release is to be swallowed, gives back the capture. Calling it
// again while swallowing is possible: wasActive is then false, so MenusEnded is not repeated.
void MenuTracker::End(bool notify, bool swallowRelease) {
  BWindow* window = fWindow;
  if (window == nullptr)
    return;
  bool wasActive = fActive;
  // Cleared before anything else, so that a menu change made from MenusEnded finds the tracker
  // inactive and does not end the session twice.
  fActive = false;
  CloseFrom(0);
  if (wasActive) {
    fTitle = -1;
    fBar->Invalidate();
    ClearOpenWindow(window);
  }
  // Swallowing, the capture stays until the release: it would otherwise
  // reach whatever lies under the pointer.
  fSwallowing = swallowRelease;
  if (!fSwallowing)
    Release();
  if (notify && wasActive)
    window->MenusEnded();
}

// The last step of a session, at once or after the swallowed release. fWindow goes last because
// the lines before it still need it.
void MenuTracker::Release() {
  fSwallowing = false;
  if (fWindow == nullptr)
    return;
  if (fCaptured) {
    fCaptured = false;
    display::DisplayServer::Get().CapturePointer(fWindow->NativeWindow(), false);
  }
  // The window may already point to another tracker, which must keep its place.
  if (fWindow->fMenuTracking == this)
    fWindow->fMenuTracking = nullptr;
  fWindow = nullptr;
}

// Called when a menu's items or their states change. With structure set, indices held in fLevels
// and fTitle may no longer fit, so everything closes; otherwise only the level showing menu is
// brought up to date.
void MenuTracker::MenuChanged(BMenu* menu, bool structure) {
  if (!fActive)
    return;
  if (structure) {
    End(true);
    return;
  }
  for (size_t i = 0; i < fLevels.size(); i++) {
    if (fLevels[i].menu != menu)
      continue;
    // An item that can no longer be chosen loses its highlight (and its
    // open submenu).
    if (!Selectable(menu->ItemAt(fLevels[i].highlight))) {
      fLevels[i].highlight = -1;
      CloseFrom(i + 1);
    }
    fLevels[i].popup->Redraw(fLevels[i].highlight, true);
    break;
  }
  // With its title disabled, the open menu could not have been opened, so the session ends.
  if (menu == fBar && fTitle >= 0 && !fBar->ItemAt(fTitle)->IsEnabled())
    End(true);
}

// Returns true when some item in the bar has the shortcut, even if it is disabled and nothing is
// invoked; the key then counts as used.
bool MenuTracker::Shortcut(BWindow* window, BMenuBar* bar, const char* bytes, uint32 modifiers) {
  if (bar == nullptr || bytes == nullptr || bytes[0] == '\0' || bytes[1] != '\0')
    return false;
  char key = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[0])));
  modifiers &= B_SHIFT_KEY | B_OPTION_KEY;
  // Searched once beforehand so that ordinary typing does not trigger MenusBeginning.
  if (FindShortcut(bar, key, modifiers) == nullptr)
    return false;
  // As if the menu opened: the window brings its items up to date first.
  window->MenusBeginning();
  // Searched again because MenusBeginning may have removed, replaced or disabled the item found
  // before.
  BMenuItem* item = FindShortcut(bar, key, modifiers);
  if (item != nullptr && item->Submenu() == nullptr && EnabledInTree(item))
    item->Invoke();
  window->MenusEnded();
  return true;
}

// The other window's menus belong to its own thread, so it is sent a message instead of having its
// tracker called from here.
void MenuTracker::CloseMenusElsewhere(BWindow* window) {
  BMessenger mine(window, window);
  std::lock_guard<std::mutex> g(gOpenLock);
  if (gOpenWindow.IsValid() && gOpenWindow != mine)
    gOpenWindow.SendMessage(window_private::kMenuCancel);
}
