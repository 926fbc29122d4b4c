#pragma once

// A scroll bar: a value between a minimum and a maximum that scrolls its
// target view. Arrows at both ends step by the small step, a click in the
// trough pages by the large step, the thumb can be dragged, and the mouse
// wheel over the bar or its target steps it. The thumb's length shows the
// proportion of the content that is visible.
//
// The value is the target's scroll position along the bar's orientation:
// setting it scrolls the target, and scrolling the target sets it.

#include "platform/interface/BView.h"

class BScrollBar : public BView {
public:
  BScrollBar(BRect frame, const char* name, BView* target, float min, float max, orientation posture);
  ~BScrollBar() override;

  void Draw(BRect updateRect) override;
  void MouseDown(BPoint where) override;
  void MouseUp(BPoint where) override;
  void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
  void MessageReceived(BMessage* message) override;

  // Clamped to the range and rounded to whole pixels; the target scrolls
  // when the value changes.
  void SetValue(float value);
  float Value() const { return fValue; }
  // Called when the value changes; the default scrolls the target.
  virtual void ValueChanged(float newValue);

  void SetRange(float min, float max);
  void GetRange(float* min, float* max) const;
  // The visible part of the content, 0 to 1.
  void SetProportion(float proportion);
  float Proportion() const { return fProportion; }
  void SetSteps(float smallStep, float largeStep);
  void GetSteps(float* smallStep, float* largeStep) const;

  void SetTarget(BView* target);
  BView* Target() const { return fTarget; }
  orientation Orientation() const { return fOrientation; }

private:
  friend class BView;  // clears the target when the target goes

  struct Layout {
    BRect lessArrow, moreArrow, trough, thumb;
  };
  Layout ComputeLayout() const;
  float Along(BPoint p) const { return fOrientation == B_VERTICAL ? p.y : p.x; }
  bool Scrollable() const { return fMax > fMin; }

  BView* fTarget;
  orientation fOrientation;
  float fMin, fMax;
  float fValue;
  float fProportion = 0;
  float fSmallStep = 1, fLargeStep = 10;
  // Thumb dragging: the grab point's offset within the thumb; < 0 when
  // not dragging.
  float fGrab = -1;
  int fPressed = 0;  // -1 less arrow, 1 more arrow, 0 none
};
