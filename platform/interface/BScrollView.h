#pragma once

// A scroll view wraps a target view with a border and scroll bars. It
// takes the target's place: its frame is the target's frame grown by the
// border and the bars, and the target becomes its child. The bars follow
// the scroll view's size; the target follows its own resizing mode.

#include "platform/interface/BScrollBar.h"
#include "platform/interface/BView.h"

class BScrollView : public BView {
public:
  // The target must not have a parent yet.
  BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = 0, bool horizontal = false, bool vertical = false,
              border_style border = B_FANCY_BORDER);
  ~BScrollView() override;

  void Draw(BRect updateRect) override;
  void MessageReceived(BMessage* message) override;

  BScrollBar* ScrollBar(orientation posture) const;
  BView* Target() const { return fTarget; }
  border_style Border() const { return fBorder; }

private:
  static BRect FrameFor(BView* target, bool horizontal, bool vertical, border_style border);

  BView* fTarget;
  BScrollBar* fHorizontal = nullptr;
  BScrollBar* fVertical = nullptr;
  border_style fBorder;
};
