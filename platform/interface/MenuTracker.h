#pragma once

// The open menus of one menu bar, and the input that works them.
//
// Pressing a title of the bar starts the tracker: the window's
// MenusBeginning runs, the pointer is captured (so a press anywhere
// outside the menus is seen: DisplayBackend::CapturePointer) and the
// title's menu pops up below it (MenuPopup). From then on the window hands
// every mouse and key message to the tracker instead of its views
// (BWindow::fMenuTracking), and the pop-ups send theirs here too
// (kMenuInput), so one state machine on the window's thread sees all
// input, in screen coordinates:
//
// - Moving highlights the enabled item under the pointer and opens its
//   submenu; over another title it opens that title's menu instead.
// - Releasing on an enabled item chooses it; releasing on the title that
//   was pressed leaves the menu open ("sticky") until the next click.
//   Releasing elsewhere after dragging from the title closes the menus.
// - A press on the open title or outside every menu closes the menus; its
//   release is swallowed, so nothing under the pointer gets half a click.
// - Up and Down move within the innermost menu, skipping separators and
//   disabled items; Right opens a submenu or the next title's menu, Left
//   closes a submenu or opens the previous title's; Enter or Space chooses;
//   Escape closes the innermost menu.
//
// Choosing closes every menu, then sends the item's message, then runs
// MenusEnded. Only one window has open menus at a time: a press in
// another window closes them (kMenuCancel).

#include <memory>
#include <vector>

#include "platform/interface/BPoint.h"
#include "platform/interface/BRect.h"
#include "platform/support/SupportDefs.h"

class BMenu;
class BMenuBar;
class BMenuItem;
class BMessage;
class BWindow;
class MenuPopup;

class MenuTracker {
public:
  explicit MenuTracker(BMenuBar* bar);
  // Closes the menus without MenusEnded.
  ~MenuTracker();

  MenuTracker(const MenuTracker&) = delete;
  MenuTracker& operator=(const MenuTracker&) = delete;

  bool IsOpen() const { return fActive; }
  // The bar's title whose menu is open (-1: none).
  int32 OpenTitle() const { return fTitle; }

  // A press on title; the bar's MouseDown.
  void StartWithMouse(int32 title);

  // Input the window hands over while the tracker is its fMenuTracking.
  // True when the tracker took the message.
  bool WindowMouse(BMessage* message);
  bool Key(uint32 what, const char* bytes);
  void PopupInput(BMessage* message);
  // Closes the menus (Escape from outside, a press in another window, the
  // window hiding), with MenusEnded.
  void Cancel();
  // The bar is leaving its window: closes the menus, with MenusEnded
  // unless the window is going away.
  void Detach();

  // A menu of the bar's tree changed; structure: items came or went.
  void MenuChanged(BMenu* menu, bool structure);

  // The window's own keys: Ctrl and a shortcut choose an item of the bar.
  // True when the key is a shortcut of the bar's (it is then consumed,
  // even when its item turned out disabled).
  static bool Shortcut(BWindow* window, BMenuBar* bar, const char* bytes, uint32 modifiers);
  // A press in window: menus open in any other window close.
  static void CloseMenusElsewhere(BWindow* window);

private:
  struct Level {
    BMenu* menu = nullptr;
    std::unique_ptr<MenuPopup> popup;
    int32 highlight = -1;
  };
  // Where a screen point lies: a pop-up level (0 the outermost), the bar
  // (kBar) or nothing (kNowhere); index is the item there, or -1.
  static constexpr int32 kBar = -1;
  static constexpr int32 kNowhere = -2;
  struct Hit {
    int32 level = kNowhere;
    int32 index = -1;
  };

  void Pointer(uint32 what, BPoint screen, uint32 buttons);
  void Track(const Hit& hit);
  Hit HitTest(BPoint screen) const;

  void OpenTitle(int32 title, bool highlightFirst);
  void OpenSubmenu(size_t level, bool highlightFirst);
  void CloseFrom(size_t level);
  void Highlight(size_t level, int32 index);
  void MoveHighlight(int32 step);
  void SwitchTitle(int32 step);
  void Choose(int32 level, int32 index);
  // Closes everything. swallowRelease keeps the tracker as the window's,
  // and the pointer captured, until the buttons are released.
  void End(bool notify, bool swallowRelease = false);
  // Hands the window its input back.
  void Release();

  static bool Selectable(const BMenuItem* item);
  static int32 NextSelectable(const BMenu* menu, int32 from, int32 step);
  BRect Screen() const;

  BMenuBar* fBar;
  BWindow* fWindow = nullptr;  // while open or swallowing
  bool fActive = false;
  bool fSwallowing = false;
  bool fCaptured = false;
  bool fSticky = false;
  bool fPointerInPopup = false;
  int32 fTitle = -1;
  std::vector<Level> fLevels;
};
