#pragma once

// A tooltip: a small borderless window that shows one line of text near
// the resting pointer. Clients only post '-001' with a "text" field,
// typically on every mouse move over the area concerned; the tooltip
// decides from the pointer and its own clock when to show the tip (after
// the pointer rested 1 s), how long to keep it (until 3 s after the text
// came, or until the pointer moves more than 6 pixels) and when to drop a
// request. It polls with 'tick' messages to itself only while a tip is
// pending or shown. The window stays shown for its whole life; an idle tip
// is parked off screen at (-100, -100).

#include "foundation/MString.h"
#include "platform/interface/BWindow.h"

class BStringView;

inline constexpr uint32 kTooltipShow = 0x2D303031;  // '-001'
inline constexpr uint32 kTooltipTick = 0x7469636B;  // 'tick'

class TTooltip : public BWindow {
public:
  TTooltip();
  ~TTooltip() override;

  void MessageReceived(BMessage* message) override;

private:
  void Park();
  float Distance() const;

  BStringView* fTextView;
  bool fShown = false;
  bool fPending = false;
  MString fText;
  bool fHasPosition = false;
  float fX = 0, fY = 0;  // the recorded pointer position, screen coordinates
  bigtime_t fTextTime = 0;
  BPoint fPointer;       // the pointer as read for the current message
};
