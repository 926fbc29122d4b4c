/*
 * Runs a small state machine on the window's own messages: a text request makes a tip pending, and
 * ticks turn pending into shown and shown into parked. Each message first reads the pointer anew,
 * and Distance compares it with the position recorded last.
 */
#include "toolkit/TTooltip.h"

#include <cmath>

#include "platform/interface/BScreen.h"
#include "platform/interface/BStringView.h"
#include "platform/kernel/OS.h"

TTooltip::TTooltip()
  : BWindow(BRect(-100, -100, -99, -99), "Tooltips", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
            B_AVOID_FOCUS, B_ALL_WORKSPACES) {
  // Both views follow all sides, so the 1-pixel inset survives resizing and the black background
  // shows as a border.
  BView* background = new BView(Bounds(), nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  background->SetViewColor(0, 0, 0, 255);
  AddChild(background);
  fTextView = new BStringView(Bounds().InsetByCopy(1, 1), nullptr, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  fTextView->SetViewColor(255, 255, 128, 255);
  fTextView->SetAlignment(B_ALIGN_CENTER);
  background->AddChild(fTextView);
  Show();
}

TTooltip::~TTooltip() = default;

void TTooltip::Park() {
  MoveTo(-100, -100);
  ResizeTo(0, 0);
  fShown = false;
}

// Adds the horizontal and vertical offsets: 3 right and 4 down count as 7, enough to drop a tip.
// Before a position is recorded the huge result lets the first request through.
float TTooltip::Distance() const {
  if (!fHasPosition)
    return 1e9f;
  return std::fabs(fPointer.x - fX) + std::fabs(fPointer.y - fY);
}

void TTooltip::MessageReceived(BMessage* message) {
  uint32 buttons;
  fTextView->GetMouse(&fPointer, &buttons, false);
  fPointer = fTextView->ConvertToScreen(fPointer);

  switch (message->what) {
    case kTooltipShow: {
      const char* text = nullptr;
      if (message->FindString("text", &text) != B_OK || text == nullptr)
        return;
      float d = Distance();
      // Repeated requests from small mouse moves end here, so they do not restart the clock.
      if (fText == text && (fPending || fShown) && d < 6)
        return;
      // A timeout records the pointer, so this test keeps the expired tip from coming back while
      // the pointer rests.
      if (d < 2)
        return;
      if (fShown)
        Park();
      fText = text;
      fHasPosition = true;
      fX = fPointer.x;
      fY = fPointer.y;
      fPending = true;
      fTextTime = system_time();
      PostMessage(kTooltipTick);
      return;
    }
    case kTooltipTick: {
      bigtime_t now = system_time();
      if (fShown) {
        // The 3 s count from the request, not from the moment the tip appeared, so it is visible
        // for about 2 s.
        if (now - fTextTime > 3000000) {
          fX = fPointer.x;
          fY = fPointer.y;
          Park();
          fPending = false;
        } else if (Distance() > 6) {
          Park();
          fPending = false;
        } else {
          // The 1 ms pause paces the ticks; the chain ends when a branch posts no further one.
          snooze(1000);
          PostMessage(kTooltipTick);
        }
      } else if (fPending) {
        if (now - fTextTime > 1000000) {
          // From here on, the 6-pixel tolerance is measured from where the tip came up.
          fX = fPointer.x;
          fY = fPointer.y;
          fTextView->SetText(fText);
          float width = fTextView->StringWidth(fText) + 8;
          ResizeTo(width, 16);
          // The screen the tip is about to show on: the pointer's. This
          // window still lies where it was parked, which says nothing of
          // where the tip goes.
          BRect screen = BScreen(fPointer).Frame();
          BRect f = Frame();
          float x = fPointer.x + 16, y = fPointer.y + 16;
          // With a right edge of 1023, a pointer at 950 and a tip 100 wide, 966 + 100 is too far,
          // so x becomes 903. Near the bottom the tip goes above the pointer instead.
          if (x + f.Width() > screen.right)
            x = screen.right - 20 - f.Width();
          if (y + f.Height() > screen.bottom)
            y = fPointer.y - 20;
          MoveTo(x, y);
          fShown = true;
          fPending = false;
          PostMessage(kTooltipTick);
        } else if (Distance() >= 6) {
          fPending = false;
        } else {
          snooze(1000);
          PostMessage(kTooltipTick);
        }
      }
      return;
    }
    default:
      BWindow::MessageReceived(message);
      return;
  }
}
