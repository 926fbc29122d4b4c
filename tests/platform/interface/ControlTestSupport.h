#pragma once

// Shared pieces of the control tests: a window that records the messages
// its controls send, reading a control's state under the window's lock,
// and screenshots written as PNG files into the test output folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/interface/BBitmap.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/PictureFiles.h"

struct Invocation {
  uint32 what = 0;
  void* source = nullptr;
  int32 value = -1;
  int32 which = -1;
  bool hasWhen = false;
};

// A window whose MessageReceived records every message a control sent
// (those that name their "source").
class RecordingWindow : public BWindow {
public:
  explicit RecordingWindow(BRect frame, const char* title = "controls")
    : BWindow(frame, title, B_TITLED_WINDOW, 0) {}

  void MessageReceived(BMessage* message) override {
    Invocation i;
    if (message->FindPointer("source", &i.source) != B_OK) {
      BWindow::MessageReceived(message);
      return;
    }
    i.what = message->what;
    i.value = message->GetInt32("be:value", -1);
    i.which = message->GetInt32("which", -1);
    int64 when;
    i.hasWhen = message->FindInt64("when", &when) == B_OK;
    std::lock_guard<std::mutex> g(fLock);
    fReceived.push_back(i);
  }

  std::vector<Invocation> Received() {
    std::lock_guard<std::mutex> g(fLock);
    return fReceived;
  }
  std::vector<uint32> Codes() {
    std::vector<uint32> codes;
    for (const Invocation& i : Received())
      codes.push_back(i.what);
    return codes;
  }
  void ClearReceived() {
    std::lock_guard<std::mutex> g(fLock);
    fReceived.clear();
  }

private:
  std::mutex fLock;
  std::vector<Invocation> fReceived;
};

// Runs fn with the window locked (from the test thread).
inline void Locked(BWindow* w, const std::function<void()>& fn) {
  ASSERT_TRUE(w->Lock());
  fn();
  w->Unlock();
}

// The centre of a view, in its window's coordinates (window locked).
inline BPoint CentreInWindow(BView* v) {
  BRect b = v->Bounds();
  BPoint c((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  BPoint s = v->ConvertToScreen(c);
  return v->Window()->ConvertFromScreen(s);
}

inline void Click(BWindow* w, BPoint where, int32 clicks = 1, uint32 modifiers = 0) {
  display::DisplayEvent e;
  e.type = display::EventType::MouseDown;
  e.window = w->NativeWindow();
  e.x = where.x;
  e.y = where.y;
  e.buttons = B_PRIMARY_MOUSE_BUTTON;
  e.clicks = clicks;
  e.modifiers = modifiers;
  headless::Inject(e);
  e.type = display::EventType::MouseUp;
  e.buttons = 0;
  headless::Inject(e);
}

inline std::string TestOutputFolder() {
  const char* dir = std::getenv("ZIV_TEST_OUTPUT");
  std::string folder = dir != nullptr ? dir : ".";
  std::system(("mkdir -p '" + folder + "'").c_str());
  return folder;
}

// Writes a picture as <output>/<name>.png.
inline bool WritePng(const Picture& p, const std::string& name) {
  if (p.width <= 0 || p.height <= 0)
    return false;
  BBitmap bitmap(BRect(0, 0, p.width - 1, p.height - 1), B_RGB32);
  for (int32 y = 0; y < p.height; y++)
    bitmap.SetBits(&p.pixels[static_cast<size_t>(y) * p.width * 4], p.width * 4, y * bitmap.BytesPerRow(), B_RGB32);
  return picturetest::WriteBitmapFile(&bitmap, B_PNG_FORMAT, TestOutputFolder() + "/" + name + ".png");
}

// What the display shows for the window, written as <name>.png.
inline Picture Screenshot(BWindow* w, const std::string& name) {
  Picture p = Shown(w);
  EXPECT_TRUE(WritePng(p, name)) << name;
  return p;
}
