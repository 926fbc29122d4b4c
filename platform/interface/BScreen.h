#pragma once

// The screen a window is on. There is one screen: the display's first.

#include "platform/interface/BRect.h"
#include "platform/support/SupportDefs.h"

class BWindow;

struct screen_id {
  int32 id;
};
inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
public:
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
  explicit BScreen(BWindow* window);

  bool IsValid() const { return true; }
  // The screen's frame, left-top at the origin, inclusive edges: a screen
  // of 1024 x 768 pixels is (0, 0, 1023, 767).
  BRect Frame() const;
};
