#pragma once

// SlideWnd: the borderless window of one slideshow, at leftTop (a
// monitor's left-top corner) and as large as asked (that monitor, for a
// full-screen show). It holds one SlideView, which owns and runs the show.

#include "toolkit/TWindow.h"

class BList;
class BMessenger;

class SlideWnd : public TWindow {
public:
  // Opens and shows the window. list (BStringItem* paths, at least one)
  // becomes the show's with its items; mode 0 automatic, 1 manual, 2
  // thumbnail sheet; delay is the seconds per picture (ignored in mode 2).
  // leftTop: where the window's frame starts (the monitor the show opens
  // on). opened, when given, receives a messenger to the window, taken
  // before anything can close it.
  SlideWnd(float width, float height, BList* list, long mode, float delay, BPoint leftTop = BPoint(0, 0),
           BMessenger* opened = nullptr);
  ~SlideWnd() override;
};
