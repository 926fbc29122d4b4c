#pragma once

// A one-line status strip along a window's bottom edge: a panel-coloured
// bar with a two-line bevel on top and one text label. The window sizes it
// (14 pixels high, the window's width) and sets its text through
// TWindow::SetStatusBar. It paints every pixel itself, so the platform
// never erases it first.

#include "foundation/MString.h"
#include "platform/interface/BView.h"

class TStatusBar : public BView {
public:
  explicit TStatusBar(BRect frame);
  ~TStatusBar() override;

  // Stores the text (null as empty) and draws at once; the caller holds
  // the window's lock.
  void SetLabel(const char* text);
  const char* Label() const { return fLabel; }

  void Draw(BRect updateRect) override;
  // Invalidates only what the resize uncovered.
  void FrameResized(float width, float height) override;

private:
  BRect fLastBounds;
  MString fLabel;
};
