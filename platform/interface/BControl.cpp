/*
 * Holds the state shared by controls and turns an invocation into a message. The setters return
 * early when nothing changes, so repeated calls cost no redraw, and setting a value sends nothing;
 * only Invoke does.
 */
#include "platform/interface/BControl.h"

#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                   uint32 flags)
  : BView(frame, name, resizingMode, flags), BInvoker(message, BMessenger()), fLabel(label != nullptr ? label : "") {
  SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label) {
  std::string l = label != nullptr ? label : "";
  if (l == fLabel)
    return;
  fLabel = std::move(l);
  Invalidate();
}

void BControl::SetValue(int32 value) {
  if (value == fValue)
    return;
  fValue = value;
  Invalidate();
}

void BControl::SetEnabled(bool enabled) {
  if (enabled == fEnabled)
    return;
  fEnabled = enabled;
  // MakeFocus refuses only to give focus to a disabled control, so this release still goes through
  // with fEnabled already false.
  if (!enabled && IsFocus())
    MakeFocus(false);
  Invalidate();
}

status_t BControl::Invoke(BMessage* message) {
  if (message == nullptr)
    message = Message();
  if (message == nullptr)
    return B_BAD_VALUE;
  // The fields go into a copy; added to the stored message, they would pile up with each call.
  BMessage copy(*message);
  copy.AddInt64("when", system_time());
  copy.AddPointer("source", this);
  copy.AddInt32("be:value", fValue);
  return BInvoker::Invoke(&copy);
}

void BControl::AttachedToWindow() {
  BView::AttachedToWindow();
  if (!Messenger().IsValid())
    BInvoker::SetTarget(Window());
}

void BControl::MakeFocus(bool focused) {
  if (focused && !fEnabled)
    return;
  BView::MakeFocus(focused);
  // The focus ring comes and goes.
  Invalidate();
}

// A focus ring may depend on the window being active, as BButton's does, so activation redraws.
void BControl::WindowActivated(bool active) {
  BView::WindowActivated(active);
  Invalidate();
}
