#pragma once

// A list item that shows one line of text. The text is the item's own
// copy. Items of a deeper outline level are drawn indented; a selected
// item is drawn on the selection colour.

#include <string>

#include "platform/interface/BListItem.h"

class BStringItem : public BListItem {
public:
  explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
  ~BStringItem() override;

  void DrawItem(BView* owner, BRect frame, bool complete = false) override;
  // Width of the text (with its indentation and margins) and the font's
  // line height.
  void Update(BView* owner, const BFont* font) override;

  // Null text is kept as the empty text.
  void SetText(const char* text);
  const char* Text() const { return fText.c_str(); }

private:
  std::string fText;
  float fBaseline = 0;  // from the frame's top, set by Update
};
