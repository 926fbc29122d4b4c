/*
 * Lets a test thread drive a BWindow and check what reaches its views and its display. The hooks
 * of RecordingView turn each call into a Recorded and append it to a list under a mutex, while the
 * test thread reads copies of that list, polls it with WaitFor and empties it with Clear between
 * steps. Shown copies the displayed frame into a Picture for pixel checks, and CloseWindow ends
 * the window under its own lock.
 */
#pragma once

// Shared pieces of the window tests: the headless display is chosen before
// anything starts it, and a view records what reaches it, for the test
// thread to wait on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app/BMessage.h"
#include "platform/display/headless/HeadlessHarness.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/platform/interface/PixelCheck.h"

// Runs before main, before any window exists.
inline const bool kHeadlessChosen = [] {
  // The last argument overwrites a value inherited from the environment, so the caller's shell
  // cannot select another display.
  setenv("ZIV_DISPLAY", "headless", 1);
  return true;
}();

struct Recorded {
  Recorded(std::string w = "") : what(std::move(w)) {}
  std::string what;  // "down", "up", "moved", "key", "drop", "draw", "resized"
  // For "resized" this holds the new width and height, not a position.
  BPoint where;
  int32 buttons = 0;
  uint32 transit = 0;
  std::string bytes;
  std::vector<entry_ref> refs;
  thread_id thread = -1;
};

class RecordingView : public BView {
public:
  RecordingView(BRect frame, const char* name, uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS)
    : BView(frame, name, mode, flags) {}

  void Draw(BRect) override { Add({"draw"}); }
  void MouseDown(BPoint where) override { Add(Mouse("down", where)); }
  void MouseUp(BPoint where) override { Add(Mouse("up", where)); }
  void MouseMoved(BPoint where, uint32 transit, const BMessage*) override {
    Recorded r = Mouse("moved", where);
    r.transit = transit;
    Add(r);
  }
  void KeyDown(const char* bytes, int32 numBytes) override {
    Recorded r{"key"};
    r.bytes.assign(bytes, numBytes);
    Add(r);
  }
  void FrameResized(float w, float h) override {
    Recorded r{"resized"};
    r.where = BPoint(w, h);
    Add(r);
  }
  void MessageReceived(BMessage* message) override {
    if (message->what == B_SIMPLE_DATA) {
      Recorded r{"drop"};
      entry_ref ref;
      // Indices run from 0 until FindRef fails, so a message without refs is still recorded, with
      // an empty list.
      for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
        r.refs.push_back(ref);
      Add(r);
      return;
    }
    BView::MessageReceived(message);
  }

  std::vector<Recorded> Events() {
    std::lock_guard<std::mutex> g(fLock);
    return fEvents;
  }
  std::vector<Recorded> EventsOf(const std::string& what) {
    std::vector<Recorded> out;
    // Events returns a copy, so the lock is already released while the entries are filtered.
    for (const Recorded& r : Events())
      if (r.what == what)
        out.push_back(r);
    return out;
  }
  // The count covers everything since the last Clear, so an earlier event of the same kind
  // satisfies it at once.
  bool WaitFor(const std::string& what, size_t count = 1) {
    return headless::WaitUntil([&] { return EventsOf(what).size() >= count; }, 5000000);
  }
  void Clear() {
    std::lock_guard<std::mutex> g(fLock);
    fEvents.clear();
  }

private:
  Recorded Mouse(const char* what, BPoint where) {
    Recorded r{what};
    r.where = where;
    // Buttons come from the message being dispatched; without a window or a current message they
    // stay 0.
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
      r.buttons = Window()->CurrentMessage()->GetInt32("buttons", 0);
    return r;
  }
  void Add(Recorded r) {
    r.thread = find_thread(nullptr);
    std::lock_guard<std::mutex> g(fLock);
    fEvents.push_back(std::move(r));
  }

  std::mutex fLock;
  std::vector<Recorded> fEvents;
};

// Closes a window from the test thread, as its owner would.
inline void CloseWindow(BWindow* w) {
  if (w->Lock())
    w->Quit();
}

// The frame the display shows, as a Picture.
inline Picture Shown(BWindow* w) {
  display::DisplayFrame f;
  Picture p;
  // A failed read gives a default-constructed Picture.
  if (!headless::ReadFrame(w, &f))
    return p;
  p = Picture(f.width, f.height);
  // Rows are copied one by one because the display's rows may be padded: with width 100 and
  // bytesPerRow 512, row 2 is read at byte 1024 and written at byte 800.
  for (int32 y = 0; y < f.height; y++)
    std::memcpy(&p.pixels[static_cast<size_t>(y) * f.width * 4], &f.pixels[static_cast<size_t>(y) * f.bytesPerRow],
                static_cast<size_t>(f.width) * 4);
  return p;
}
