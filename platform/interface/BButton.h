#pragma once

// A push button: sends its message when clicked (pressed and released
// over it), or when it has the focus and Space or Enter is pressed. Its
// value is B_CONTROL_ON while the pointer holds it down.
//
// The window's default button is drawn with a dark outer ring and is
// pressed by Enter wherever the focus is (BWindow handles that key). A
// button may be made default before it is attached; it takes the role when
// it joins its window. Clicking a button does not take the focus from a
// text field.

#include "platform/interface/BControl.h"

class BButton : public BControl {
public:
  BButton(BRect frame, const char* name, const char* label, BMessage* message,
          uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BButton() override;

  virtual void MakeDefault(bool flag);
  bool IsDefault() const { return fDefault; }

  // The smallest size that shows the label in the plain look.
  virtual void GetPreferredSize(float* width, float* height);
  virtual void ResizeToPreferred();

  void Draw(BRect updateRect) override;
  void MouseDown(BPoint where) override;
  void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
  void MouseUp(BPoint where) override;
  void KeyDown(const char* bytes, int32 numBytes) override;
  void AttachedToWindow() override;
  void DetachedFromWindow() override;

private:
  bool fDefault = false;
  bool fTracking = false;
};
