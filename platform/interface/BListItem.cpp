/*
 * Gives a row its default height, the font's line height rounded up (13.9 becomes 14); a null font
 * keeps the old height.
 */
#include "platform/interface/BListItem.h"

#include <cmath>

#include "platform/interface/BFont.h"

BListItem::BListItem(uint32 outlineLevel, bool expanded) : fOutlineLevel(outlineLevel), fExpanded(expanded) {}

BListItem::~BListItem() = default;

void BListItem::Update(BView*, const BFont* font) {
  if (font == nullptr)
    return;
  font_height fh;
  font->GetHeight(&fh);
  fHeight = std::ceil(fh.ascent + fh.descent + fh.leading);
}
