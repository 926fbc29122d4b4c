/*
 * Measures and paints one list row, a sign followed by a label. Update derives the row's height,
 * width and baseline from the font, and DrawItem reuses that baseline relative to whatever frame
 * it is given. The two sign painters leave the view's high colour changed, so DrawItem saves the
 * colours first and restores them last.
 */
#include "platform/interface/PanelEntryItem.h"

#include <algorithm>
#include <cmath>

#include "platform/interface/BFont.h"
#include "platform/interface/BView.h"
#include "platform/interface/ControlLook.h"

namespace {

// The sign's box, and the gaps around it and the text.
constexpr float kSignSize = 12;
constexpr float kSignMargin = 4;
constexpr float kTextGap = 5;

void DrawFolderSign(BView* owner, BRect box, bool selected) {
  rgb_color fill = selected ? rgb_color{250, 220, 140, 255} : rgb_color{232, 186, 76, 255};
  rgb_color edge = rgb_color{150, 110, 30, 255};
  BRect tab(box.left, box.top + 1, box.left + 5, box.top + 3);
  BRect body(box.left, box.top + 3, box.right, box.bottom - 1);
  owner->SetHighColor(fill);
  owner->FillRect(tab);
  owner->FillRect(body);
  owner->SetHighColor(edge);
  owner->StrokeRect(body);
  owner->StrokeLine(BPoint(tab.left, tab.top), BPoint(tab.right, tab.top));
  owner->StrokeLine(BPoint(tab.left, tab.top), BPoint(tab.left, body.top));
}

void DrawDocumentSign(BView* owner, BRect box) {
  BRect page(box.left + 2, box.top, box.right - 2, box.bottom);
  owner->SetHighColor(255, 255, 255);
  owner->FillRect(page);
  owner->SetHighColor(look::Border());
  owner->StrokeRect(page);
  owner->SetHighColor(170, 170, 170);
  // With a 12-pixel box this gives four text lines, at 3, 5, 7 and 9 below the page's top.
  for (float y = page.top + 3; y < page.bottom - 1; y += 2)
    owner->StrokeLine(BPoint(page.left + 2, y), BPoint(page.right - 2, y));
}

}  // namespace

PanelEntryItem::PanelEntryItem(PanelEntry entry) : fEntry(std::move(entry)) {}

PanelEntryItem::~PanelEntryItem() = default;

void PanelEntryItem::Update(BView* owner, const BFont* font) {
  BListItem::Update(owner, font);
  if (font == nullptr)
    return;
  font_height fh;
  font->GetHeight(&fh);
  // A little air between rows, and room for the sign.
  SetHeight(std::max(Height() + 2, kSignSize + 4));
  // Needs the final height, so it follows SetHeight: height 16, ascent 10.2 and descent 2.6 give
  // floor(1.5 + 10.2) = 11.
  fBaseline = std::floor((Height() - std::ceil(fh.ascent + fh.descent)) / 2 + fh.ascent);
  SetWidth(kSignMargin + kSignSize + kTextGap + font->StringWidth(fEntry.label.c_str()) + kSignMargin);
}

void PanelEntryItem::DrawItem(BView* owner, BRect frame, bool complete) {
  if (owner == nullptr)
    return;
  rgb_color high = owner->HighColor();
  rgb_color low = owner->LowColor();
  // An unselected row is cleared only on a complete redraw; otherwise it is drawn over what is
  // there.
  if (IsSelected() || complete) {
    owner->SetHighColor(IsSelected() ? look::Selection() : low);
    owner->FillRect(frame);
  }
  // Rect edges are inclusive, hence the + 1: a frame from 20 to 35 has 16 rows, so the sign starts
  // at 22.
  float top = std::floor(frame.top + (frame.Height() + 1 - kSignSize) / 2);
  BRect sign(frame.left + kSignMargin, top, frame.left + kSignMargin + kSignSize - 1, top + kSignSize - 1);
  if (fEntry.folder)
    DrawFolderSign(owner, sign, IsSelected());
  else
    DrawDocumentSign(owner, sign);
  float baseline = fBaseline;
  // Zero means no baseline has been stored by Update, so one is taken from the view and made
  // relative to the frame.
  if (baseline == 0)
    baseline = look::CenteredBaseline(owner, frame) - frame.top;
  owner->SetHighColor(IsSelected() ? look::SelectedText() : high);
  owner->DrawString(fEntry.label.c_str(), BPoint(sign.right + 1 + kTextGap, frame.top + baseline));
  owner->SetHighColor(high);
  owner->SetLowColor(low);
}
