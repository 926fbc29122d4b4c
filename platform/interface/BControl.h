#pragma once

// A control: a view with a label, a value and an enabled state that sends
// its message (through BInvoker) when the user works it.
//
// Invoke sends a copy of the message with "when" (system_time), "source"
// (the control) and "be:value" added. A control without a live target
// when it is attached to a window gets the window as its target.
//
// A disabled control draws greyed, ignores the mouse and the keyboard,
// gives up the keyboard focus and is skipped by Tab navigation.

#include <string>

#include "platform/app/BInvoker.h"
#include "platform/interface/BView.h"

enum {
  B_CONTROL_OFF = 0,
  B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
  // Takes ownership of message (may be NULL).
  BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
           uint32 flags);
  ~BControl() override;

  virtual void SetLabel(const char* label);
  const char* Label() const { return fLabel.c_str(); }

  virtual void SetValue(int32 value);
  int32 Value() const { return fValue; }

  virtual void SetEnabled(bool enabled);
  bool IsEnabled() const { return fEnabled; }

  status_t Invoke(BMessage* message = nullptr) override;

  void AttachedToWindow() override;
  void MakeFocus(bool focused = true) override;
  void WindowActivated(bool active) override;

private:
  std::string fLabel;
  int32 fValue = 0;
  bool fEnabled = true;
};
