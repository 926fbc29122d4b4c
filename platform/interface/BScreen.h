#pragma once

// A monitor of the display. Frames are in screen coordinates, which span
// every monitor (see platform/display/Display.h): the main screen usually
// lies at the origin, another beside it, say at (1920, 0). Everything is in
// device pixels; the interface is not scaled on a HiDPI monitor.

#include "platform/interface/BPoint.h"
#include "platform/interface/BRect.h"
#include "platform/support/SupportDefs.h"

class BWindow;

// A monitor's index: 0 is the main (primary) one, then the others in the
// display's order.
struct screen_id {
  int32 id;
};
inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
public:
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
  // The monitor the window is on: the one holding most of its frame, or
  // the nearest when the window lies off every monitor (a parked tooltip).
  // The main screen for no window. Reads the window's Frame(), so call it
  // where that may be read (the window's thread, or with it locked).
  explicit BScreen(BWindow* window);
  // The monitor under a point in screen coordinates (or the nearest).
  explicit BScreen(BPoint where);

  // False for an index past the last monitor (at construction or since,
  // when a monitor went away).
  bool IsValid() const;
  screen_id ID() const { return {fIndex}; }
  // The monitor's frame, inclusive edges: a monitor of 1024 x 768 pixels
  // at the origin is (0, 0, 1023, 767). The main screen's frame when the
  // monitor is not valid.
  BRect Frame() const;

private:
  void Choose(BRect area);

  int32 fIndex = 0;
};
