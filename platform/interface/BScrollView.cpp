/*
 * Sizes itself around the target, then moves the target inside and places the bars next to it.
 * FrameFor adds the border and bar sizes and the constructor subtracts the same amounts, so the
 * target's area keeps its size; the two must change together. After that the bars and the target
 * work directly with each other, and this view only draws the border and hands on wheel messages.
 */
#include "platform/interface/BScrollView.h"

#include "platform/app/AppDefs.h"
#include "platform/interface/ControlLook.h"

namespace {

float BorderWidth(border_style border) {
  switch (border) {
    case B_FANCY_BORDER:
      return 2;
    case B_PLAIN_BORDER:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Static because it runs before the base class is constructed. A negative inset grows the frame: a
// target at (10, 10, 109, 59) with a fancy border gives (8, 8, 111, 61), before any bars are added
// to the right and bottom.
BRect BScrollView::FrameFor(BView* target, bool horizontal, bool vertical, border_style border) {
  BRect f = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
  float b = BorderWidth(border);
  f.InsetBy(-b, -b);
  if (vertical)
    f.right += B_V_SCROLL_BAR_WIDTH;
  if (horizontal)
    f.bottom += B_H_SCROLL_BAR_HEIGHT;
  return f;
}

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags, bool horizontal,
                         bool vertical, border_style border)
  : BView(FrameFor(target, horizontal, vertical, border), name, resizingMode, flags | B_WILL_DRAW | B_FRAME_EVENTS),
    fTarget(target),
    fBorder(border) {
  SetViewColor(look::Panel());
  float b = BorderWidth(border);
  BRect bounds = Bounds();
  BRect inner(b, b, bounds.right - b - (vertical ? B_V_SCROLL_BAR_WIDTH : 0),
              bounds.bottom - b - (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0));
  if (fTarget != nullptr) {
    // The base constructor has already read the target's old frame, so it can now move to this
    // view's own coordinates.
    fTarget->MoveTo(inner.LeftTop());
    AddChild(fTarget);
  }
  // The bars sit just outside the target, inside the border.
  if (vertical) {
    // The range 0 to 0 leaves the bar unscrollable until SetRange is called. Its constructor also
    // links it to the target.
    fVertical = new BScrollBar(BRect(inner.right + 1, inner.top, inner.right + B_V_SCROLL_BAR_WIDTH, inner.bottom),
                               "_VSB_", fTarget, 0, 0, B_VERTICAL);
    AddChild(fVertical);
  }
  if (horizontal) {
    fHorizontal = new BScrollBar(BRect(inner.left, inner.bottom + 1, inner.right, inner.bottom + B_H_SCROLL_BAR_HEIGHT),
                                 "_HSB_", fTarget, 0, 0, B_HORIZONTAL);
    AddChild(fHorizontal);
  }
}

BScrollView::~BScrollView() = default;

// Null when that bar was not asked for at construction.
BScrollBar* BScrollView::ScrollBar(orientation posture) const {
  return posture == B_VERTICAL ? fVertical : fHorizontal;
}

void BScrollView::Draw(BRect) {
  BRect b = Bounds();
  switch (fBorder) {
    case B_FANCY_BORDER:
      look::DrawFieldFrame(this, b, look::Panel());
      break;
    case B_PLAIN_BORDER: {
      rgb_color saved = HighColor();
      SetHighColor(look::Border());
      StrokeRect(b);
      SetHighColor(saved);
      break;
    }
    default:
      break;
  }
}

void BScrollView::MessageReceived(BMessage* message) {
  // The wheel over the border or the corner scrolls the target.
  if (message->what == B_MOUSE_WHEEL_CHANGED && (fVertical != nullptr || fHorizontal != nullptr)) {
    float dy = 0;
    message->FindFloat("be:wheel_delta_y", &dy);
    // Vertical movement goes to the vertical bar if there is one, other movement to the horizontal
    // bar. A lone bar gets both, and the test above ensures that bar is not null.
    BScrollBar* bar = (dy != 0 && fVertical != nullptr) || fHorizontal == nullptr ? fVertical : fHorizontal;
    bar->MessageReceived(message);
    return;
  }
  BView::MessageReceived(message);
}
