// Controls on the real display path: an X server (Xvfb), the SDL2 backend,
// and real keys and clicks from xdotool. A small form with two text fields
// and two buttons is typed into (including characters outside ASCII),
// copied from one field to the other through the X clipboard, confirmed
// with Return, which opens an alert from the window's own thread, and
// dismissed. Screenshots of the X screen go to the test output folder.
//
// The form runs in a child process (see XvfbSession).

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;

namespace {

constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr uint32 kOk = four_char_code("__ok");
constexpr uint32 kCancel = four_char_code("cncl");
const char kTyped[] = "Gr\xc3\xbc\xc3\x9f" "e 5";  // Grüße 5

class Form : public BWindow {
public:
  Form() : BWindow(BRect(40, 30, 359, 169), "form", B_TITLED_WINDOW, B_NOT_RESIZABLE) {
    BView* panel = new BView(Bounds(), "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    fName = new BTextControl(BRect(10, 10, 309, 29), "name", "Name", "", nullptr);
    fCopy = new BTextControl(BRect(10, 40, 309, 59), "copy", "Copy", "", nullptr);
    fCancel = new BButton(BRect(150, 100, 224, 124), "cancel", "Cancel", new BMessage(kCancel));
    fOk = new BButton(BRect(230, 100, 304, 124), "ok", "OK", new BMessage(kOk));
    fName->SetDivider(60);
    fCopy->SetDivider(60);
    panel->AddChild(fName);
    panel->AddChild(fCopy);
    panel->AddChild(fCancel);
    panel->AddChild(fOk);
    fOk->MakeDefault(true);
    AddChild(panel);
  }

  void MessageReceived(BMessage* m) override {
    if (m->what == kOk || m->what == kCancel) {
      {
        std::lock_guard<std::mutex> g(fLock);
        fCodes.push_back(m->what);
      }
      if (m->what == kOk) {
        // Asked on the window's own thread, as a dialog's caller does.
        BAlert* alert = new BAlert("Done", "Thank you for typing.", "OK");
        fAlert = alert;
        fAnswer = alert->Go();
      }
      return;
    }
    BWindow::MessageReceived(m);
  }

  std::vector<uint32> Codes() {
    std::lock_guard<std::mutex> g(fLock);
    return fCodes;
  }
  std::string TextOf(BTextControl* c) {
    std::string t;
    if (LockWithTimeout(1000000) == B_OK) {
      t = c->Text();
      Unlock();
    }
    return t;
  }

  BTextControl* fName;
  BTextControl* fCopy;
  BButton* fCancel;
  BButton* fOk;
  std::atomic<BAlert*> fAlert{nullptr};
  std::atomic<int32> fAnswer{-99};

private:
  std::mutex fLock;
  std::vector<uint32> fCodes;
};

template <typename F>
bool WaitFor(F&& condition, bigtime_t timeout = 15000000) {
  for (bigtime_t end = system_time() + timeout; system_time() < end; snooze(20000))
    if (condition())
      return true;
  return condition();
}

// Writes a part of the X screen as <output>/<name>.png.
bool WriteScreen(Display* d, int x, int y, int w, int h, const std::string& name) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (img == nullptr)
    return false;
  BBitmap bitmap(BRect(0, 0, w - 1, h - 1), B_RGB32);
  uint8* bits = static_cast<uint8*>(bitmap.Bits());
  for (int row = 0; row < h; row++) {
    for (int col = 0; col < w; col++) {
      unsigned long p = XGetPixel(img, col, row);
      uint8* px = bits + row * bitmap.BytesPerRow() + col * 4;
      px[0] = p & 0xff;
      px[1] = (p >> 8) & 0xff;
      px[2] = (p >> 16) & 0xff;
      px[3] = 255;
    }
  }
  XDestroyImage(img);
  const char* dir = std::getenv("ZIV_TEST_OUTPUT");
  std::string folder = dir != nullptr ? dir : ".";
  std::system(("mkdir -p '" + folder + "'").c_str());
  return picturetest::WriteBitmapFile(&bitmap, B_PNG_FORMAT, folder + "/" + name + ".png");
}

// How many dark (text) pixels a part of the X screen has.
int DarkPixels(Display* d, int x, int y, int w, int h) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (img == nullptr)
    return -1;
  int dark = 0;
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++)
      if ((XGetPixel(img, col, row) & 0xff) < 100)
        dark++;
  XDestroyImage(img);
  return dark;
}

bool Xdotool(std::vector<const char*> args) {
  if (RunProgram("xdotool", args))
    return true;
  std::fprintf(stderr, "xdotool failed:");
  for (const char* a : args)
    std::fprintf(stderr, " %s", a);
  std::fprintf(stderr, "\n");
  return false;
}

// Screen coordinates of a view's centre, as xdotool arguments.
std::vector<std::string> CentreOnScreen(BView* v) {
  BPoint p;
  if (v->LockLooper()) {
    BRect b = v->Bounds();
    p = v->ConvertToScreen(BPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    v->UnlockLooper();
  }
  return {std::to_string(static_cast<int>(p.x)), std::to_string(static_cast<int>(p.y))};
}

bool ClickOn(BView* v) {
  std::vector<std::string> at = CentreOnScreen(v);
  return Xdotool({"mousemove", at[0].c_str(), at[1].c_str(), "click", "1"});
}

#define CHECK(cond, ...)                  \
  do {                                    \
    if (!(cond)) {                        \
      std::fprintf(stderr, __VA_ARGS__);  \
      std::fprintf(stderr, "\n");         \
      return 1;                           \
    }                                     \
  } while (0)

int RunForm(Display* d, Form* w) {
  // Shown: the panel and the white fields are on the screen.
  CHECK(WaitFor([&] { return ScreenPixel(d, 45, 35) == 0xd8d8d8 && ScreenPixel(d, 300, 50) == 0xffffff; }),
        "the form did not appear: (45, 35) 0x%06x, (300, 50) 0x%06x", ScreenPixel(d, 45, 35), ScreenPixel(d, 300, 50));

  // Click into the first field and type, non-ASCII letters included.
  CHECK(ClickOn(w->fName->TextView()), "click");
  CHECK(WaitFor([&] {
          bool focused = false;
          if (w->LockWithTimeout(1000000) == B_OK) {
            focused = w->fName->TextView()->IsFocus();
            w->Unlock();
          }
          return focused;
        }),
        "the click did not focus the field");
  CHECK(Xdotool({"type", "--delay", "60", kTyped}), "type");
  CHECK(WaitFor([&] { return w->TextOf(w->fName) == kTyped; }), "typed \"%s\", the field holds \"%s\"", kTyped,
        w->TextOf(w->fName).c_str());

  // Copy it all, Tab to the other field and paste: the X clipboard.
  CHECK(Xdotool({"key", "--delay", "60", "ctrl+a", "ctrl+c", "Tab", "ctrl+v"}), "keys");
  CHECK(WaitFor([&] { return w->TextOf(w->fCopy) == kTyped; }), "pasted \"%s\"", w->TextOf(w->fCopy).c_str());

  // Shift+Home selects back to the start; typing replaces; Backspace and
  // the arrows edit.
  CHECK(Xdotool({"key", "--delay", "60", "Left", "Left", "shift+Home"}), "keys");
  CHECK(Xdotool({"type", "--delay", "60", "\xc3\xb8"}), "type");  // ø
  CHECK(Xdotool({"key", "--delay", "60", "End", "BackSpace"}), "keys");
  CHECK(WaitFor([&] { return w->TextOf(w->fCopy) == "\xc3\xb8" " "; }), "edited to \"%s\"", w->TextOf(w->fCopy).c_str());
  CHECK(WaitFor([&] { return DarkPixels(d, 100, 42, 200, 14) > 20; }), "no text shows in the first field");
  WriteScreen(d, 30, 20, 340, 160, "controls-typed");

  // Return presses the default button; the window asks in an alert from its
  // own thread and keeps its frame on the screen meanwhile.
  CHECK(Xdotool({"key", "Return"}), "Return");
  CHECK(WaitFor([&] { return w->fAlert.load() != nullptr; }), "no alert");
  BAlert* alert = w->fAlert;
  BButton* alertOk = alert->ButtonAt(0);
  bool alertShows = WaitFor([&] {
    std::vector<std::string> at = CentreOnScreen(alertOk);
    return ScreenPixel(d, std::stoi(at[0]) - 30, std::stoi(at[1])) == 0xf5f5f5;
  });
  if (!alertShows)
    WriteScreen(d, 0, 0, kScreenWidth, kScreenHeight, "controls-alert-missing");
  CHECK(alertShows, "the alert's button does not show at (%s, %s)", CentreOnScreen(alertOk)[0].c_str(),
        CentreOnScreen(alertOk)[1].c_str());
  WriteScreen(d, 0, 0, kScreenWidth, kScreenHeight, "controls-alert");
  CHECK(ClickOn(alertOk), "click");
  CHECK(WaitFor([&] { return w->fAnswer.load() == 0; }), "the alert's answer is %d", static_cast<int>(w->fAnswer));

  // A click on Cancel sends its message.
  CHECK(ClickOn(w->fCancel), "click");
  CHECK(WaitFor([&] { return w->Codes() == std::vector<uint32>{kOk, kCancel}; }), "the buttons sent %zu messages",
        w->Codes().size());
  return 0;
}

int RunClient(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", display.c_str());
    return 2;
  }
  Form* w = new Form;
  w->Show();
  int status = RunForm(d, w);
  XCloseDisplay(d);
  // After a failure the window may still wait in an alert, holding its
  // lock: the process ends anyway.
  if (w->LockWithTimeout(5000000) == B_OK)
    w->Quit();
  return status;
}

}  // namespace

TEST(ControlsXvfb, AFormIsTypedIntoCopiedPastedAndConfirmedWithRealKeys) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  if (access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "xdotool is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(kScreenWidth, kScreenHeight, 211)) << x.Error();
  int status = x.RunClient(RunClient);
  x.Stop();
  ASSERT_GE(status, 0) << "the client died";
  EXPECT_EQ(status, 0) << "see the messages above";
}
