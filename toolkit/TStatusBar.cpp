/*
 * Each paint redoes the whole strip, whatever rectangle was asked for: background first, then the
 * two bevel lines, then the label. A new label is painted at once, while a resize only invalidates
 * the strips next to the moved edges.
 */
#include "toolkit/TStatusBar.h"

TStatusBar::TStatusBar(BRect frame)
  : BView(frame, "StatusBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS),
    fLastBounds(0, 0, -1, -1) {
  SetViewColor(B_TRANSPARENT_32_BIT);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetLabel(const char* text) {
  fLabel = text != nullptr ? text : "";
  Draw(Bounds());
}

void TStatusBar::Draw(BRect) {
  BRect b = Bounds();
  SetHighColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  FillRect(BRect(b.left, b.top + 2, b.right, b.bottom));
  SetHighColor(255, 255, 255, 255);
  StrokeLine(BPoint(b.left, b.top + 1), BPoint(b.right, b.top + 1));
  SetHighColor(152, 152, 152, 255);
  StrokeLine(BPoint(b.left, b.top), BPoint(b.right, b.top));
  SetHighColor(0, 0, 0, 255);
  DrawString(fLabel, BPoint(4, 12));
}

void TStatusBar::FrameResized(float width, float height) {
  BView::FrameResized(width, height);
  // fLastBounds starts with right and bottom at -1, so the first resize invalidates everything.
  // Later, growing from 100 to 150 wide invalidates x 100 to 150.
  if (width > fLastBounds.right)
    Invalidate(BRect(fLastBounds.right, 0, width, height));
  else
    Invalidate(BRect(width, 0, width, height));
  if (height > fLastBounds.bottom)
    Invalidate(BRect(0, fLastBounds.bottom, width, height));
  else
    Invalidate(BRect(0, height, width, height));
  fLastBounds = Bounds();
}
