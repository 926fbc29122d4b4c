/*
 * Measures a line of text in Update and paints it in DrawItem. Update stores the baseline and
 * width for the given font; DrawItem uses the stored baseline, or measures with the owner's font
 * if there is none yet. Both use the same margin and indent, so the measured width matches what is
 * drawn.
 */
#include "platform/interface/BStringItem.h"

#include <cmath>

#include "platform/interface/BFont.h"
#include "platform/interface/BView.h"
#include "platform/interface/InterfaceDefs.h"

namespace {

// Pixels from the frame's left edge to the text, and per outline level.
constexpr float kTextMargin = 4;
constexpr float kLevelIndent = 12;

// A disabled item's text: halfway between the text and the background.
rgb_color Faded(rgb_color text, rgb_color background) {
  // The sums are computed as int, so two bright channels do not overflow: 0 and 216 give 108.
  return rgb_color{uint8((text.red + background.red) / 2), uint8((text.green + background.green) / 2),
                   uint8((text.blue + background.blue) / 2), text.alpha};
}

}  // namespace

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
  : BListItem(outlineLevel, expanded), fText(text != nullptr ? text : "") {}

BStringItem::~BStringItem() = default;

void BStringItem::SetText(const char* text) {
  // The width stays as last measured until Update runs again.
  fText = text != nullptr ? text : "";
}

void BStringItem::Update(BView* owner, const BFont* font) {
  BListItem::Update(owner, font);
  if (font == nullptr)
    return;
  font_height fh;
  font->GetHeight(&fh);
  fBaseline = std::ceil(fh.ascent);
  // At outline level 2 this is 8 + 24 = 32 pixels plus the text.
  SetWidth(kTextMargin * 2 + kLevelIndent * OutlineLevel() + font->StringWidth(fText.c_str()));
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete) {
  if (owner == nullptr)
    return;
  rgb_color high = owner->HighColor();
  rgb_color low = owner->LowColor();
  // Otherwise just the text is drawn, so the background must already be clear.
  if (IsSelected() || complete) {
    owner->SetHighColor(IsSelected() ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : low);
    owner->FillRect(frame);
  }
  float baseline = fBaseline;
  if (baseline == 0) {
    // Not measured yet: the owner's font decides.
    font_height fh;
    owner->GetFontHeight(&fh);
    baseline = std::ceil(fh.ascent);
  }
  rgb_color text = IsSelected() ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR) : high;
  if (!IsEnabled())
    text = Faded(text, low);
  owner->SetHighColor(text);
  owner->DrawString(fText.c_str(), BPoint(std::floor(frame.left + kTextMargin + kLevelIndent * OutlineLevel()),
                                          std::floor(frame.top + baseline)));
  // The owner draws with these colours too, and the next item takes its text colour from them.
  owner->SetHighColor(high);
  owner->SetLowColor(low);
}
