#pragma once

// The window's display sink: turns the display's events for one native
// window into messages to the window. It runs on the display server's
// thread, so it reads only what is safe there (the flags, atomic; the frame
// as last seen, under its lock) and posts.
//
// A busy window (one locked for long, as the slideshow is while it decodes)
// must not lose input to its full queue. Pointer motion is coalesced: while
// a move for the window is still queued with no other input after it, a
// new move updates that message's fields instead of queueing another, so a
// move never overtakes a button change, key, drop, exit, focus or frame
// message. Everything else but exposures (only a wake-up, which any other
// message also gives) is queued past the queue's limit, never refused.

#include "platform/display/Display.h"
#include "platform/interface/BWindow.h"

class BWindow::Sink : public display::DisplaySink {
public:
  explicit Sink(BWindow* window) : fWindow(window) {}

  void HandleDisplayEvent(const display::DisplayEvent& e) override;

private:
  // Folds the move into one still queued, or queues it.
  void PostMove(BMessage* move);
  // Queues input that must not be lost.
  void PostInput(BMessage* message);

  BWindow* fWindow;
};
