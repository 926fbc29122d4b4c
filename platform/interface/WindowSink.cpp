/*
 * Builds one BMessage per display event on the stack and hands it to the window's queue, which the
 * window reads later in its own time. Pointer motion goes through PostMove, which first searches
 * the queue for a move it may overwrite; other input goes straight to PostInput. Queue order is
 * what ties them together, since the kind of the newest queued input decides whether a move may be
 * folded.
 */
#include "platform/interface/WindowSink.h"

#include <string>

#include "platform/app/BMessage.h"
#include "platform/interface/WindowPrivate.h"
#include "platform/kernel/OS.h"
#include "platform/storage/PathUtils.h"

using namespace window_private;

namespace {

entry_ref RefFromPath(const std::string& path) {
  entry_ref ref;
  split_path(path, &ref.directory, &ref.name);
  return ref;
}

// The messages a queued move must not be folded across: input, and what
// changes how input is read (the frame).
bool OrdersMoves(uint32 what) {
  // B_MOUSE_MOVED is listed too, so the search in PostMove stops at a queued move and can update
  // it. Codes left out, such as kWake, are looked past.
  switch (what) {
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
    case B_MOUSE_WHEEL_CHANGED:
    case B_KEY_DOWN:
    case B_KEY_UP:
    case B_SIMPLE_DATA:
    case B_QUIT_REQUESTED:
    case B_WINDOW_ACTIVATED:
    case kFrameChanged:
    case kMouseExited:
      return true;
    default:
      return false;
  }
}

}  // namespace

void BWindow::Sink::PostMove(BMessage* move) {
  bool folded = false;
  // With a move then kWake queued, the visit skips kWake and updates the move. With a move then
  // B_MOUSE_UP, it stops at the button and the new move is queued behind it.
  fWindow->VisitQueuedMessages([&](BMessage* queued) {
    if (!OrdersMoves(queued->what))
      return true;  // the application's own: look further back
    if (queued->what == B_MOUSE_MOVED) {
      *queued = *move;
      folded = true;
    }
    return false;  // the newest input decides
  });
  if (!folded)
    PostInput(move);
}

void BWindow::Sink::PostInput(BMessage* message) {
  // Fails only when the window is quitting, when its input no longer
  // matters.
  fWindow->PostMessagePastLimit(message);
}

void BWindow::Sink::HandleDisplayEvent(const display::DisplayEvent& e) {
  using display::EventType;
  switch (e.type) {
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseMoved: {
      uint32 what = e.type == EventType::MouseDown ? B_MOUSE_DOWN
                    : e.type == EventType::MouseUp ? B_MOUSE_UP
                                                   : B_MOUSE_MOVED;
      BMessage m(what);
      m.AddInt64("when", system_time());
      m.AddPoint("where", BPoint(e.x, e.y));
      m.AddInt32("buttons", static_cast<int32>(e.buttons));
      m.AddInt32("modifiers", static_cast<int32>(e.modifiers));
      if (what == B_MOUSE_DOWN)
        m.AddInt32("clicks", e.clicks);
      if (what == B_MOUSE_MOVED)
        PostMove(&m);
      else
        PostInput(&m);
      return;
    }
    case EventType::MouseWheel: {
      // Wheel messages are never folded: each carries a delta, and overwriting one would lose
      // scrolling.
      BMessage m(B_MOUSE_WHEEL_CHANGED);
      m.AddInt64("when", system_time());
      m.AddPoint("where", BPoint(e.x, e.y));
      m.AddInt32("modifiers", static_cast<int32>(e.modifiers));
      m.AddFloat("be:wheel_delta_x", e.wheelX);
      m.AddFloat("be:wheel_delta_y", e.wheelY);
      PostInput(&m);
      return;
    }
    case EventType::MouseExited: {
      BMessage m(kMouseExited);
      PostInput(&m);
      return;
    }
    case EventType::KeyDown:
    case EventType::KeyUp: {
      // A key without bytes sends nothing, so the first byte read below exists.
      if (e.bytes.empty())
        return;
      BMessage m(e.type == EventType::KeyDown ? B_KEY_DOWN : B_KEY_UP);
      m.AddInt64("when", system_time());
      m.AddInt32("modifiers", static_cast<int32>(e.modifiers));
      m.AddInt32("key", e.key);
      // A first byte of 0xC3 is -61 here but 195 in "raw_char", which goes through uint8.
      m.AddInt8("byte", static_cast<int8>(e.bytes[0]));
      m.AddString("bytes", e.bytes);
      m.AddInt32("raw_char", static_cast<uint8>(e.bytes[0]));
      PostInput(&m);
      return;
    }
    case EventType::FilesDropped: {
      BMessage m(B_SIMPLE_DATA);
      int32 count = 0;
      for (const std::string& path : e.paths) {
        // Skips relative paths and the bare root, which has no name to refer to.
        if (path.size() < 2 || path[0] != '/')
          continue;
        entry_ref ref = RefFromPath(path);
        if (ref.name.empty())
          continue;
        m.AddRef("refs", &ref);
        count++;
      }
      if (count == 0)
        return;
      // The event's point is relative to the window: a frame at (100, 50) and a drop at (20, 30)
      // give (120, 80) on the screen.
      BRect f = fWindow->FrameSeen();
      m.SetDropPoint(BPoint(f.left + e.x, f.top + e.y), BPoint(0, 0));
      PostInput(&m);
      return;
    }
    case EventType::CloseRequested: {
      if (fWindow->Flags() & B_NOT_CLOSABLE)
        return;
      BMessage m(B_QUIT_REQUESTED);
      PostInput(&m);
      return;
    }
    case EventType::FrameChanged: {
      BMessage m(kFrameChanged);
      m.AddRect("frame", e.frame);
      PostInput(&m);
      return;
    }
    case EventType::FocusChanged: {
      BMessage m(B_WINDOW_ACTIVATED);
      m.AddBool("active", e.focused);
      PostInput(&m);
      return;
    }
    case EventType::Exposed:
      // As OrdersMoves leaves kWake out, an exposure between two moves does not keep them from
      // folding.
      fWindow->PostMessage(kWake);
      return;
  }
}
