/*
 * Keeps a text and an alignment, and works out the text position anew on each draw. The setters
 * redraw only on a real change.
 */
#include "platform/interface/BStringView.h"

#include <cmath>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode, uint32 flags)
  : BView(frame, name, resizingMode, flags), fText(text != nullptr ? text : "") {
  SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
}

void BStringView::SetText(const char* text) {
  std::string t = text != nullptr ? text : "";
  if (t == fText)
    return;
  fText = std::move(t);
  Invalidate();
}

void BStringView::SetAlignment(alignment a) {
  if (a == fAlignment)
    return;
  fAlignment = a;
  Invalidate();
}

// Inclusive edges make the size Width() + 1. In 100 pixels, a text 40 wide starts at 30 when
// centred and 60 when right-aligned. With a height of 20, ascent 10 and descent 4, the baseline is
// at 3 + 10 = 13.
void BStringView::Draw(BRect) {
  if (fText.empty())
    return;
  BRect b = Bounds();
  font_height fh;
  GetFontHeight(&fh);
  float width = StringWidth(fText.c_str());
  float x = b.left;
  if (fAlignment == B_ALIGN_CENTER)
    x = b.left + (b.Width() + 1 - width) / 2;
  else if (fAlignment == B_ALIGN_RIGHT)
    x = b.right + 1 - width;
  // The line box (ascent + descent) centred in the bounds.
  float y = b.top + (b.Height() + 1 - (fh.ascent + fh.descent)) / 2 + fh.ascent;
  DrawString(fText.c_str(), BPoint(std::floor(x), std::floor(y)));
}
