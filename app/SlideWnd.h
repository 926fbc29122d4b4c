#pragma once

// SlideWnd: the borderless window of one slideshow, at the screen's
// left-top corner and as large as asked (the screen, for a full-screen
// show). It holds one SlideView, which owns and runs the show.

#include "toolkit/TWindow.h"

class BList;
class BMessenger;

class SlideWnd : public TWindow {
public:
  // Opens and shows the window. list (BStringItem* paths, at least one)
  // becomes the show's with its items; mode 0 automatic, 1 manual, 2
  // thumbnail sheet; delay is the seconds per picture (ignored in mode 2).
  // opened, when given, receives a messenger to the window, taken before
  // anything can close it.
  SlideWnd(float width, float height, BList* list, long mode, float delay, BMessenger* opened = nullptr);
  ~SlideWnd() override;
};
