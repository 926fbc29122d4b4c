#pragma once

// The window's display sink: turns the display's events for one native
// window into messages to the window. It runs on the display server's
// thread, so it reads only what is safe there (the flags, atomic; the frame
// as last seen, under its lock) and posts.

#include "platform/display/Display.h"
#include "platform/interface/BWindow.h"

class BWindow::Sink : public display::DisplaySink {
public:
  explicit Sink(BWindow* window) : fWindow(window) {}

  void HandleDisplayEvent(const display::DisplayEvent& e) override;

private:
  BWindow* fWindow;
};
