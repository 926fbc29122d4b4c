#pragma once

// Shared pieces of the menu tests on the headless display: a window that
// records what its menus send and when its menu hooks run, and input for
// the pop-up windows of open menus, which are native windows of the
// display rather than BWindows.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/display/headless/HeadlessHarness.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuBar.h"
#include "platform/interface/BMenuItem.h"
#include "platform/interface/BWindow.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/ScreenshotPng.h"

namespace menutest {

// Records the messages that reach the window (other than its own input)
// and counts MenusBeginning and MenusEnded; beginning, when set, runs in
// MenusBeginning on the window's thread.
template <typename Base>
class Recording : public Base {
public:
  using Base::Base;

  void MessageReceived(BMessage* message) override {
    {
      std::lock_guard<std::mutex> g(fLock);
      fReceived.push_back(message->what);
      fFields.push_back(message->CountNames(B_ANY_TYPE));
    }
    Base::MessageReceived(message);
  }
  void MenusBeginning() override {
    fPopupsAtBeginning = static_cast<int32>(headless::ShownPopups().size());
    fBeginnings++;
    if (beginning)
      beginning();
  }
  void MenusEnded() override { fEndings++; }

  std::vector<uint32> Received() {
    std::lock_guard<std::mutex> g(fLock);
    return fReceived;
  }
  // The number of fields of the last message received.
  int32 LastFields() {
    std::lock_guard<std::mutex> g(fLock);
    return fFields.empty() ? -1 : fFields.back();
  }
  bool WaitForMessage(uint32 what) {
    return headless::WaitUntil([&] {
      for (uint32 w : Received())
        if (w == what)
          return true;
      return false;
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> g(fLock);
    fReceived.clear();
    fFields.clear();
  }

  std::function<void()> beginning;
  std::atomic<int32> fBeginnings{0};
  std::atomic<int32> fEndings{0};
  std::atomic<int32> fPopupsAtBeginning{-1};

private:
  std::mutex fLock;
  std::vector<uint32> fReceived;
  std::vector<int32> fFields;
};

using MenuWindow = Recording<BWindow>;

// The centre of a rectangle, rounded to a pixel.
inline BPoint Centre(BRect r) {
  return BPoint(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2));
}

// Where title i of bar lies, in window coordinates.
inline BPoint TitlePoint(BWindow* w, BMenuBar* bar, int32 i) {
  BPoint p;
  if (w->Lock()) {
    p = bar->ConvertToParent(Centre(bar->ItemAt(i)->Frame()));
    w->Unlock();
  }
  return p;
}

// Where item i of an open menu lies in its pop-up.
inline BPoint ItemPoint(BWindow* w, BMenu* menu, int32 i) {
  BPoint p;
  if (w->Lock()) {
    p = Centre(menu->ItemAt(i)->Frame());
    w->Unlock();
  }
  return p;
}

inline BRect ItemFrame(BWindow* w, BMenu* menu, int32 i) {
  BRect r;
  if (w->Lock()) {
    r = menu->ItemAt(i)->Frame();
    w->Unlock();
  }
  return r;
}

inline void PopupMouse(display::window_id popup, display::EventType type, BPoint where, uint32 buttons) {
  display::DisplayEvent e;
  e.type = type;
  e.window = popup;
  e.x = where.x;
  e.y = where.y;
  e.buttons = buttons;
  headless::Inject(e);
}

inline void ClickPopup(display::window_id popup, BPoint where) {
  PopupMouse(popup, display::EventType::MouseDown, where, 1);
  PopupMouse(popup, display::EventType::MouseUp, where, 0);
}

inline void Click(BWindow* w, BPoint where) {
  headless::MouseDown(w, where, 1);
  headless::MouseUp(w, where, 0);
}

// Waits until everything settled and count pop-ups are shown.
inline bool PopupsShown(size_t count) {
  return headless::WaitForIdle() && headless::WaitUntil([count] { return headless::ShownPopups().size() == count; });
}

inline display::window_id Popup(size_t i) {
  std::vector<display::window_id> ids = headless::ShownPopups();
  return i < ids.size() ? ids[i] : 0;
}

inline BRect PopupFrame(display::window_id id) {
  BRect f;
  headless::NativeState(id, &f, nullptr);
  return f;
}

inline Picture PopupPicture(display::window_id id) {
  display::DisplayFrame f;
  Picture p;
  if (!headless::ReadFrame(id, &f))
    return p;
  p = Picture(f.width, f.height);
  for (int32 y = 0; y < f.height; y++)
    std::memcpy(&p.pixels[static_cast<size_t>(y) * f.width * 4], &f.pixels[static_cast<size_t>(y) * f.bytesPerRow],
                static_cast<size_t>(f.width) * 4);
  return p;
}

inline void SavePng(const Picture& p, const std::string& name) {
  screenshot::WritePng(name, p.width, p.height, p.pixels.data(), p.width * 4);
}

// Pixels inside r (clipped to the picture) within tolerance of rgb
// (0xRRGGBB).
inline int32 CountNear(const Picture& p, BRect r, uint32 rgb, int tolerance = 8) {
  int32 n = 0;
  for (int32 y = std::max(0, int32(r.top)); y <= std::min(p.height - 1, int32(r.bottom)); y++)
    for (int32 x = std::max(0, int32(r.left)); x <= std::min(p.width - 1, int32(r.right)); x++) {
      uint32 c = p.At(x, y);
      if (std::abs(int((c >> 16) & 0xff) - int((rgb >> 16) & 0xff)) <= tolerance &&
          std::abs(int((c >> 8) & 0xff) - int((rgb >> 8) & 0xff)) <= tolerance &&
          std::abs(int(c & 0xff) - int(rgb & 0xff)) <= tolerance)
        n++;
    }
  return n;
}

// The colours of the plain look.
inline constexpr uint32 kPanel = 0xd8d8d8, kSelection = 0x6698cb, kText = 0x000000, kDisabled = 0x808080,
                        kSelectedText = 0xffffff;

}  // namespace menutest
