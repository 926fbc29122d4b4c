/*
 * Turns mouse and key events into button presses and paints the result. MouseDown starts tracking,
 * MouseMoved lets the value follow the pointer, and MouseUp ends the press and invokes the
 * control; Draw reads the value to choose the pressed look. The default role is held both in
 * fDefault and in the window's DefaultButton, which MakeDefault and the attach and detach hooks
 * update together.
 */
#include "platform/interface/BButton.h"

#include <cmath>

#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
                 uint32 flags)
  : BControl(frame, name, label, message, resizingMode, flags) {}

BButton::~BButton() {
  // Deleted while attached: the window must not keep pointing here.
  if (Window() != nullptr && Window()->DefaultButton() == this)
    Window()->SetDefaultButton(nullptr);
}

void BButton::MakeDefault(bool flag) {
  if (flag != fDefault) {
    fDefault = flag;
    Invalidate();
  }
  BWindow* window = Window();
  if (window == nullptr)
    return;
  // Giving up the role clears the window's pointer only if it names this button, so
  // MakeDefault(false) cannot take the role from another one.
  if (flag)
    window->SetDefaultButton(this);
  else if (window->DefaultButton() == this)
    window->SetDefaultButton(nullptr);
}

void BButton::AttachedToWindow() {
  BControl::AttachedToWindow();
  if (fDefault)
    Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow() {
  if (Window()->DefaultButton() == this) {
    // Keep our own flag: attached again, the button is default again.
    bool keep = fDefault;
    Window()->SetDefaultButton(nullptr);
    fDefault = keep;
  }
  // A press does not outlive the detach: a later MouseUp finds no tracking and sends nothing.
  fTracking = false;
  BControl::DetachedFromWindow();
}

void BButton::GetPreferredSize(float* width, float* height) {
  float w = std::ceil(StringWidth(Label())) + 2 * look::kButtonPadX;
  if (w < look::kButtonMinWidth)
    w = look::kButtonMinWidth;
  // Frame sizes count from 0, so 75 pixels are returned as 74. Either pointer may be null.
  if (width != nullptr)
    *width = w - 1;
  if (height != nullptr)
    *height = look::TextRowHeight(this) + 2 * look::kButtonPadY - 1;
}

void BButton::ResizeToPreferred() {
  float w, h;
  GetPreferredSize(&w, &h);
  ResizeTo(w, h);
}

void BButton::Draw(BRect) {
  BRect b = Bounds();
  // A default button's ring takes the outer pixel; every button leaves it
  // so that default and plain buttons of one row line up.
  BRect face = b.InsetByCopy(1, 1);
  if (fDefault)
    look::DrawDefaultRing(this, b, IsEnabled());
  bool pressed = Value() == B_CONTROL_ON;
  look::DrawButtonFrame(this, face, look::ButtonFill(IsEnabled()), pressed);
  if (IsFocus() && Window() != nullptr && Window()->IsActive())
    look::DrawFocusRing(this, face.InsetByCopy(2, 2));
  const char* label = Label();
  if (*label == '\0')
    return;
  // Centres the label over the face's Width() + 1 pixels: left 1, width 97 and a 40-pixel label
  // give 1 + (98 - 40) / 2 = 30.
  float x = std::floor(face.left + (face.Width() + 1 - StringWidth(label)) / 2);
  float y = look::CenteredBaseline(this, face);
  if (pressed) {
    x += 1;
    y += 1;
  }
  SetHighColor(IsEnabled() ? look::Text() : look::DisabledText());
  DrawString(label, BPoint(x, y));
}

void BButton::MouseDown(BPoint where) {
  if (!IsEnabled())
    return;
  // With no current message, or none with a "buttons" field, the press counts as primary.
  BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
  if (current != nullptr && !(current->GetInt32("buttons", B_PRIMARY_MOUSE_BUTTON) & B_PRIMARY_MOUSE_BUTTON))
    return;
  fTracking = true;
  SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*) {
  if (!fTracking)
    return;
  // Held down and dragged off, the button springs up; back over it, it goes
  // down again.
  SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseUp(BPoint where) {
  if (!fTracking)
    return;
  fTracking = false;
  bool inside = Bounds().Contains(where);
  // Released before invoking, so the message carries a be:value of B_CONTROL_OFF. IsEnabled is
  // asked again because the button can be disabled while held.
  SetValue(B_CONTROL_OFF);
  if (inside && IsEnabled())
    Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER) && IsEnabled()) {
    Invoke();
    return;
  }
  BControl::KeyDown(bytes, numBytes);
}
