#pragma once

// An alert: a small modal window with a message, an icon for its type and
// one to three buttons, the last of which is the default (Enter presses
// it). Go shows the alert, waits until the user picks a button and returns
// its index (0 for the first); the alert then deletes itself.
//
// Waiting blocks the calling thread. When that thread is a window's, the
// window keeps drawing what is invalidated meanwhile (every 50 ms at
// most), so it never shows stale content behind the alert; its other
// messages wait. An alert closed without a choice (the application quits)
// makes Go return -1.
//
// Keys: Enter chooses the default button; a button given a shortcut with
// SetShortcut is chosen by that key, and Escape chooses the button whose
// shortcut is B_ESCAPE or, in an alert with one button, that button.

#include <string>
#include <vector>

#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"

class BButton;

enum alert_type {
  B_EMPTY_ALERT = 0,
  B_INFO_ALERT,
  B_IDEA_ALERT,
  B_WARNING_ALERT,
  B_STOP_ALERT,
};

// How wide the buttons are: at least the usual width, all as wide as the
// widest label needs, or each as wide as its own label needs.
enum button_width {
  B_WIDTH_AS_USUAL,
  B_WIDTH_FROM_WIDEST,
  B_WIDTH_FROM_LABEL,
};

class BAlert : public BWindow {
public:
  BAlert(const char* title, const char* text, const char* button1, const char* button2 = nullptr,
         const char* button3 = nullptr, button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
  ~BAlert() override;

  // Shows the alert and returns the index of the button chosen; must not be
  // called on the alert's own thread, and only once.
  int32 Go();

  void SetShortcut(int32 index, char key);
  char Shortcut(int32 index) const;
  BButton* ButtonAt(int32 index) const;
  alert_type Type() const { return fType; }
  // The message as given, before it was wrapped into lines.
  const char* Text() const { return fText.c_str(); }

  void Quit() override;
  void MessageReceived(BMessage* message) override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;

private:
  class Face;  // the background: icon and text

  void Choose(int32 index);
  void WakeCaller(int32 result);

  alert_type fType;
  std::string fText;
  std::vector<BButton*> fButtons;
  std::vector<char> fShortcuts;
  // Set by Go before the alert's thread starts; the alert writes the
  // result, then deletes the semaphore, which releases Go.
  sem_id fSem = -1;
  int32* fResult = nullptr;
};
