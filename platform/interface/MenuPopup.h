#pragma once

// The pop-up window of an open menu: a native window of the display (a
// pop-up menu window, above every other window, never focused) into which
// the menu is drawn. It is not a BWindow and has no thread: the window of
// the menu's bar creates, draws and closes it on its own thread, with that
// window locked, and the pop-up's input comes back to that window as
// kMenuInput messages (WindowPrivate.h) carrying the display event:
// "event" (display::EventType), "popup" (the native window's id), "where"
// (in the pop-up's coordinates), "buttons", "modifiers", "bytes".

#include <memory>

#include "platform/app/BMessenger.h"
#include "platform/display/Display.h"
#include "platform/interface/BRect.h"

class BBitmap;
class BMenu;
class BView;
class BWindow;

class MenuPopup {
public:
  // Lays menu out; the native window comes with Show.
  MenuPopup(BWindow* owner, BMenu* menu);
  // Closes the native window; no input of it arrives afterwards.
  ~MenuPopup();

  MenuPopup(const MenuPopup&) = delete;
  MenuPopup& operator=(const MenuPopup&) = delete;

  // The size the menu needs, left-top at the origin.
  BRect Size() const { return fSize; }
  // Shows the pop-up with its left-top corner at where (screen
  // coordinates), drawn first so that it appears complete. Once only.
  void Show(BPoint where, int32 highlighted);
  // Draws the menu again (its items or the highlight changed). With
  // relayout, first lays it out again and resizes the window to fit.
  void Redraw(int32 highlighted, bool relayout = false);

  BMenu* Menu() const { return fMenu; }
  // The window's frame on the screen (valid once shown).
  BRect Frame() const { return fFrame; }
  display::window_id Native() const { return fNative; }

private:
  class Sink;

  void Render(int32 highlighted);

  BMenu* fMenu;
  BRect fSize;
  BRect fFrame;
  std::unique_ptr<Sink> fSink;
  display::window_id fNative = 0;
  std::unique_ptr<BBitmap> fBitmap;
  BView* fView = nullptr;  // draws into fBitmap, which owns it
};
