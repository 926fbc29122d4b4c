#pragma once

// A labelled one-line text field: the label in a column on the left (its
// width set by SetDivider), and a framed BTextView on the right, which is
// the control's first child (ChildAt(0), TextView()) and does the editing.
// A label wider than the column it is given widens the column, so the
// label is never cut off by the field.
//
// The control's message, if any, is sent when the user presses Enter in
// the field and when the field loses the focus after an edit. The text
// view takes the control's place in Tab navigation, and MakeFocus on the
// control focuses the field.

#include "platform/interface/BControl.h"
#include "platform/interface/BTextView.h"

class BTextControl : public BControl {
public:
  BTextControl(BRect frame, const char* name, const char* label, const char* initialText, BMessage* message,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
  ~BTextControl() override;

  void SetText(const char* text);
  const char* Text() const;
  BTextView* TextView() const;

  // The label column's width, from the control's left edge.
  virtual void SetDivider(float position);
  float Divider() const { return fDivider; }

  void SetLabel(const char* label) override;
  void SetEnabled(bool enabled) override;
  void MakeFocus(bool focused = true) override;

  void Draw(BRect updateRect) override;
  void FrameResized(float newWidth, float newHeight) override;

private:
  class Input;  // the text view, telling the control of edits and focus
  friend class Input;

  // Where the field's frame and the label column lie.
  BRect FieldFrame() const;
  void Layout();
  void TextEdited();
  void Commit(bool always);

  uint32 fNavigable;  // B_NAVIGABLE when the caller asked for it
  Input* fInput;
  float fDivider;
  bool fModified = false;
};
