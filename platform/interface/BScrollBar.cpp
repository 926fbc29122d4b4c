/*
 * Turns mouse, wheel and program input into a new value and passes it to the target view. Input
 * goes through SetValue, which limits and rounds it, stores it, redraws and calls ValueChanged to
 * scroll the target. ComputeLayout derives the arrows, trough and thumb from the bounds and the
 * current value; drawing and hit testing both use it, so they agree. The bar and its target point
 * at each other, and SetTarget keeps both links in step.
 */
#include "platform/interface/BScrollBar.h"

#include <algorithm>
#include <cmath>

#include "platform/app/AppDefs.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"

namespace {

constexpr float kMinThumb = 12;

// A small filled triangle pointing along dir (0 up, 1 down, 2 left,
// 3 right), centred in r, drawn as lines of shrinking length.
void DrawArrow(BView* view, BRect r, int dir, rgb_color color) {
  rgb_color saved = view->HighColor();
  view->SetHighColor(color);
  float cx = std::floor((r.left + r.right) / 2), cy = std::floor((r.top + r.bottom) / 2);
  // Four lines with half-lengths 3, 2, 1, 0 at offsets -2 to 1 from the centre; the last is the
  // tip. Up and left negate the offset to turn the shape round.
  for (int i = 0; i < 4; i++) {
    float half = 3 - i;
    float off = i - 2;
    switch (dir) {
      case 0:
        view->StrokeLine(BPoint(cx - half, cy - off), BPoint(cx + half, cy - off));
        break;
      case 1:
        view->StrokeLine(BPoint(cx - half, cy + off), BPoint(cx + half, cy + off));
        break;
      case 2:
        view->StrokeLine(BPoint(cx - off, cy - half), BPoint(cx - off, cy + half));
        break;
      default:
        view->StrokeLine(BPoint(cx + off, cy - half), BPoint(cx + off, cy + half));
        break;
    }
  }
  view->SetHighColor(saved);
}

rgb_color Darker(rgb_color c, int by) {
  // Works in int and stops at 0, so a dark channel does not wrap: 10 less 24 gives 0.
  auto ch = [by](uint8 v) { return uint8(std::max(0, int(v) - by)); };
  return rgb_color{ch(c.red), ch(c.green), ch(c.blue), c.alpha};
}

}  // namespace

// Bounds given in the wrong order are swapped. The target starts as null so that SetTarget finds
// no earlier link to undo.
BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max, orientation posture)
  : BView(frame, name,
          posture == B_VERTICAL ? (B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT) : (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM),
          B_WILL_DRAW | B_FRAME_EVENTS),
    fTarget(nullptr),
    fOrientation(posture),
    fMin(std::min(min, max)),
    fMax(std::max(min, max)),
    fValue(fMin) {
  SetViewColor(look::Panel());
  SetTarget(target);
}

BScrollBar::~BScrollBar() {
  // Takes this bar out of the target's slot, so the view keeps no pointer to a deleted bar.
  SetTarget(nullptr);
}

void BScrollBar::SetTarget(BView* target) {
  // The view has one slot per orientation. It is cleared only if it still holds this bar, since
  // another bar may have taken it over.
  if (fTarget != nullptr && fTarget->fScrollBars[fOrientation] == this)
    fTarget->fScrollBars[fOrientation] = nullptr;
  fTarget = target;
  if (fTarget != nullptr)
    fTarget->fScrollBars[fOrientation] = this;
}

void BScrollBar::SetValue(float value) {
  value = std::round(std::clamp(value, fMin, fMax));
  // An unchanged value ends here. As scrolling the target sets the bar in turn, this stops the two
  // from calling each other endlessly, which is also why fValue is stored before ValueChanged
  // runs.
  if (value == fValue)
    return;
  fValue = value;
  Invalidate();
  ValueChanged(value);
}

void BScrollBar::ValueChanged(float newValue) {
  if (fTarget == nullptr)
    return;
  // Starts from the current scroll position so that the other axis stays where it is.
  BPoint origin = fTarget->Bounds().LeftTop();
  if (fOrientation == B_VERTICAL)
    origin.y = newValue;
  else
    origin.x = newValue;
  fTarget->ScrollTo(origin);
}

void BScrollBar::SetRange(float min, float max) {
  // A reversed range collapses to min here; it is not swapped as in the constructor.
  if (max < min)
    max = min;
  fMin = min;
  fMax = max;
  Invalidate();
  // Keeps the value in the range, scrolling the target back if it must.
  float clamped = std::round(std::clamp(fValue, fMin, fMax));
  if (clamped != fValue) {
    fValue = clamped;
    ValueChanged(clamped);
  }
}

void BScrollBar::GetRange(float* min, float* max) const {
  if (min != nullptr)
    *min = fMin;
  if (max != nullptr)
    *max = fMax;
}

void BScrollBar::SetProportion(float proportion) {
  proportion = std::clamp(proportion, 0.0f, 1.0f);
  if (proportion != fProportion) {
    fProportion = proportion;
    Invalidate();
  }
}

void BScrollBar::SetSteps(float smallStep, float largeStep) {
  // Values are rounded to whole pixels, so a step of 0.4 from 10 would land on 10 again; the floor
  // of 1 keeps each step visible.
  fSmallStep = std::max(1.0f, smallStep);
  fLargeStep = std::max(1.0f, largeStep);
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const {
  if (smallStep != nullptr)
    *smallStep = fSmallStep;
  if (largeStep != nullptr)
    *largeStep = fLargeStep;
}

// Edges are inclusive, hence the + 1 and - 1 terms. For a vertical bar (0, 0, 14, 99) the arrows
// cover y 0 to 14 and 85 to 99, leaving a trough of 70 pixels from 15 to 84. With proportion 0.5,
// range 0 to 100 and value 40, the thumb is 35 long, starts 35 * 40 / 100 = 14 into the trough and
// covers 29 to 63.
BScrollBar::Layout BScrollBar::ComputeLayout() const {
  Layout l;
  BRect b = Bounds();
  bool vertical = fOrientation == B_VERTICAL;
  float thick = vertical ? b.Width() : b.Height();
  float length = vertical ? b.Height() : b.Width();
  // Arrows are square unless the bar is too short for two squares.
  float arrow = std::min(thick, std::floor((length + 1) / 2));
  if (vertical) {
    l.lessArrow = BRect(b.left, b.top, b.right, b.top + arrow);
    l.moreArrow = BRect(b.left, b.bottom - arrow, b.right, b.bottom);
    l.trough = BRect(b.left, l.lessArrow.bottom + 1, b.right, l.moreArrow.top - 1);
  } else {
    l.lessArrow = BRect(b.left, b.top, b.left + arrow, b.bottom);
    l.moreArrow = BRect(b.right - arrow, b.top, b.right, b.bottom);
    l.trough = BRect(l.lessArrow.right + 1, b.top, l.moreArrow.left - 1, b.bottom);
  }
  float troughLength = vertical ? l.trough.Height() + 1 : l.trough.Width() + 1;
  // Returning here keeps the clamp bounds below in order and fMax - fMin above zero for the
  // division. The default BRect is invalid, which callers read as no thumb.
  if (!Scrollable() || troughLength < kMinThumb) {
    l.thumb = BRect();
    return l;
  }
  // A proportion of 0, the initial value, gives a thumb a tenth of the trough long, subject to the
  // minimum.
  float proportion = fProportion > 0 ? fProportion : 0.1f;
  float thumb = std::clamp(std::round(troughLength * proportion), kMinThumb, troughLength);
  float start = std::round((troughLength - thumb) * (fValue - fMin) / (fMax - fMin));
  if (vertical)
    l.thumb = BRect(l.trough.left, l.trough.top + start, l.trough.right, l.trough.top + start + thumb - 1);
  else
    l.thumb = BRect(l.trough.left + start, l.trough.top, l.trough.left + start + thumb - 1, l.trough.bottom);
  return l;
}

void BScrollBar::Draw(BRect) {
  Layout l = ComputeLayout();
  rgb_color panel = look::Panel();
  rgb_color saved = HighColor();
  SetHighColor(Darker(panel, 24));
  FillRect(l.trough);
  SetHighColor(look::Border());
  StrokeRect(Bounds());
  bool vertical = fOrientation == B_VERTICAL;
  rgb_color arrowColor = Scrollable() ? look::Text() : look::DisabledText();
  if (l.lessArrow.IsValid()) {
    look::DrawButtonFrame(this, l.lessArrow, panel, fPressed < 0);
    DrawArrow(this, l.lessArrow, vertical ? 0 : 2, arrowColor);
  }
  if (l.moreArrow.IsValid()) {
    look::DrawButtonFrame(this, l.moreArrow, panel, fPressed > 0);
    DrawArrow(this, l.moreArrow, vertical ? 1 : 3, arrowColor);
  }
  if (l.thumb.IsValid())
    look::DrawButtonFrame(this, l.thumb, panel, false);
  SetHighColor(saved);
}

void BScrollBar::MouseDown(BPoint where) {
  if (!Scrollable())
    return;
  Layout l = ComputeLayout();
  if (l.lessArrow.Contains(where)) {
    fPressed = -1;
    // Redraws for the pressed look even at the end of the range, where SetValue returns without a
    // redraw.
    Invalidate();
    SetValue(fValue - fSmallStep);
  } else if (l.moreArrow.Contains(where)) {
    fPressed = 1;
    Invalidate();
    SetValue(fValue + fSmallStep);
  } else if (l.thumb.IsValid() && l.thumb.Contains(where)) {
    // Keeps the distance from the thumb's start, so the thumb does not jump to the pointer. It is
    // 0 or more inside the thumb, which leaves negative values free to mean no drag.
    fGrab = Along(where) - Along(l.thumb.LeftTop());
  } else if (l.trough.Contains(where) && l.thumb.IsValid()) {
    // A page toward the click.
    SetValue(Along(where) < Along(l.thumb.LeftTop()) ? fValue - fLargeStep : fValue + fLargeStep);
  }
}

void BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*) {
  if (fGrab < 0)
    return;
  Layout l = ComputeLayout();
  if (!l.thumb.IsValid())
    return;
  bool vertical = fOrientation == B_VERTICAL;
  float troughLength = vertical ? l.trough.Height() + 1 : l.trough.Width() + 1;
  float thumbLength = vertical ? l.thumb.Height() + 1 : l.thumb.Width() + 1;
  // The free travel is zero when the thumb fills the trough; the test below avoids dividing by it.
  float travel = troughLength - thumbLength;
  if (travel <= 0)
    return;
  // Reverses the thumb placement in ComputeLayout. In the example there, a grab 5 pixels into the
  // thumb and a pointer at y 34 give 34 - 5 - 15 = 14, and 100 * 14 / 35 = 40. Pointers beyond the
  // ends are limited by SetValue.
  float start = Along(where) - fGrab - Along(l.trough.LeftTop());
  SetValue(fMin + (fMax - fMin) * start / travel);
}

void BScrollBar::MouseUp(BPoint) {
  fGrab = -1;
  if (fPressed != 0) {
    fPressed = 0;
    Invalidate();
  }
}

void BScrollBar::MessageReceived(BMessage* message) {
  if (message->what == B_MOUSE_WHEEL_CHANGED) {
    float dy = 0, dx = 0;
    message->FindFloat("be:wheel_delta_y", &dy);
    message->FindFloat("be:wheel_delta_x", &dx);
    // The bar's own axis wins and the other one is a fallback, so a plain vertical wheel also
    // moves a horizontal bar. A delta of 1 moves three small steps.
    float delta = fOrientation == B_VERTICAL ? (dy != 0 ? dy : dx) : (dx != 0 ? dx : dy);
    if (delta != 0)
      SetValue(fValue + delta * fSmallStep * 3);
    return;
  }
  BView::MessageReceived(message);
}
