#pragma once

// A view that shows one line of text, aligned left, centred or right and
// centred vertically, in the view's font and high colour on its view
// colour.

#include <string>

#include "platform/interface/BView.h"

class BStringView : public BView {
public:
  BStringView(BRect frame, const char* name, const char* text,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);

  void SetText(const char* text);
  const char* Text() const { return fText.c_str(); }
  void SetAlignment(alignment a);
  alignment Alignment() const { return fAlignment; }

  void Draw(BRect updateRect) override;

private:
  std::string fText;
  alignment fAlignment = B_ALIGN_LEFT;
};
