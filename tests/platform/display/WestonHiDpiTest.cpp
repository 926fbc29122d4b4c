// A HiDPI Wayland desktop end to end: Weston at scale 2 (nested in Xvfb,
// see WestonSession), our windows through SDL2's Wayland driver, and the
// X screen read back. A picture shown pixel for pixel must arrive pixel for
// pixel, not drawn at half the size and upscaled (blurred) by the desktop,
// a part of it that changes alone must arrive so too, and the pointer must
// come in the same pixels.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/interface/BBitmap.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"
#include "platform/kernel/OS.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WestonSession.h"
#include "tests/support/XvfbSession.h"

using namespace xvfbtest;
using testwait::WaitUntil;

namespace {

// The output: 320 x 240 points at scale 2.
constexpr int kPoints = 320, kPointsHigh = 240, kScale = 2;
constexpr uint32 kWhite = 0xffffff, kBlack = 0, kRed = 0xff0000;

// A one-pixel checkerboard, the finest detail a photo can have, with a
// red last column to show the width.
class Checkers : public BView {
public:
  explicit Checkers(BRect r) : BView(r, "checkers", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fBitmap(r, B_RGB32) {
    SetViewColor(B_TRANSPARENT_32_BIT);
    int32 w = r.IntegerWidth() + 1, h = r.IntegerHeight() + 1;
    for (int32 y = 0; y < h; y++) {
      uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(fBitmap.Bits()) + y * fBitmap.BytesPerRow());
      for (int32 x = 0; x < w; x++)
        row[x] = 0xff000000 | (x == w - 1 ? kRed : ((x + y) & 1) ? kWhite : kBlack);
    }
  }
  void Draw(BRect) override {
    DrawBitmap(&fBitmap, BPoint(0, 0));
    if (fPatch != nullptr)
      DrawBitmap(fPatch, fPatchAt);
  }

  // A 40 x 20 patch of colours that tell every pixel from its neighbours,
  // put over the checkers at where; only its area is invalidated.
  static uint32 PatchColour(int32 x, int32 y) { return uint32(x * 6) << 16 | uint32(y * 12) << 8 | 0x80; }
  void ShowPatch(BPoint where) {
    fPatch = new BBitmap(BRect(0, 0, 39, 19), B_RGB32);
    for (int32 y = 0; y < 20; y++) {
      uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(fPatch->Bits()) + y * fPatch->BytesPerRow());
      for (int32 x = 0; x < 40; x++)
        row[x] = 0xff000000 | PatchColour(x, y);
    }
    fPatchAt = where;
    Invalidate(BRect(where.x, where.y, where.x + 39, where.y + 19));
  }
  ~Checkers() override { delete fPatch; }

private:
  BBitmap fBitmap;
  BBitmap* fPatch = nullptr;
  BPoint fPatchAt;
};

int HiDpiClient(const std::string& xDisplay, int ox, int oy) {
  Display* d = XOpenDisplay(xDisplay.c_str());
  if (d == nullptr)
    return 2;
  int status = 0;
  const BRect pixels(0, 0, kPoints * kScale - 1, kPointsHigh * kScale - 1);
  BRect screen = BScreen().Frame();
  if (screen != pixels) {
    std::fprintf(stderr, "the screen is (%g, %g, %g, %g), expected its pixels (%g, %g, %g, %g)\n", screen.left,
                 screen.top, screen.right, screen.bottom, pixels.left, pixels.top, pixels.right, pixels.bottom);
    status = 1;
  }
  // A full-screen window of the screen's size, as a slideshow opens it.
  BWindow* w = new BWindow(screen, "hidpi", B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
  w->AddChild(new Checkers(w->Bounds()));
  w->Show();
  // Every pixel of a block in the middle as drawn, and the red column at
  // the right edge of the output's pixels, not of its points.
  auto crisp = [&] {
    for (int y = 100; y < 108; y++)
      for (int x = 200; x < 208; x++)
        if (ScreenPixel(d, ox + x, oy + y) != (((x + y) & 1) ? kWhite : kBlack))
          return false;
    int right = static_cast<int>(screen.right);
    return ScreenPixel(d, ox + right, oy + 50) == kRed && ScreenPixel(d, ox + right - 1, oy + 50) != kRed;
  };
  if (status == 0 && !WaitUntil(crisp, 15000000)) {
    std::fprintf(stderr, "the checkerboard did not arrive pixel for pixel; the screen shows:\n");
    for (int y = 100; y < 104; y++) {
      for (int x = 200; x < 208; x++)
        std::fprintf(stderr, " %06x", ScreenPixel(d, ox + x, oy + y));
      std::fprintf(stderr, "\n");
    }
    status = 1;
  }
  // A patch changed alone reaches the screen alone: through the renderer
  // only its rectangle is uploaded, and the rest of the picture stays.
  if (status == 0 && w->Lock()) {
    static_cast<Checkers*>(w->ChildAt(0))->ShowPatch(BPoint(301, 207));
    w->Unlock();
    auto patched = [&] {
      for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++)
          if (ScreenPixel(d, ox + 301 + x, oy + 207 + y) != Checkers::PatchColour(x, y))
            return false;
      // Around it, the checkers.
      for (int x = 300; x <= 341; x++)
        for (int y : {206, 227})
          if (ScreenPixel(d, ox + x, oy + y) != (((x + y) & 1) ? kWhite : kBlack))
            return false;
      return crisp();
    };
    if (!WaitUntil(patched, 15000000)) {
      std::fprintf(stderr, "the patch did not arrive alone; the screen shows, from (300, 206):\n");
      for (int y = 206; y < 210; y++) {
        for (int x = 300; x < 306; x++)
          std::fprintf(stderr, " %06x", ScreenPixel(d, ox + x, oy + y));
        std::fprintf(stderr, "\n");
      }
      status = 1;
    }
  }
  // The pointer, moved on the output by X input, in the same pixels.
  if (status == 0 && access("/usr/bin/xdotool", X_OK) == 0) {
    std::string x = std::to_string(ox + 100), y = std::to_string(oy + 60);
    BPoint where(-1, -1);
    auto at = [&] {
      if (!w->Lock())
        return false;
      w->ChildAt(0)->GetMouse(&where, nullptr, false);
      w->Unlock();
      return where == BPoint(100, 60);
    };
    // xdotool speaks to the X server, which this process has no name of.
    std::string display = "DISPLAY=" + xDisplay;
    if (!RunProgram("env", {display.c_str(), "xdotool", "mousemove", x.c_str(), y.c_str()}) ||
        !WaitUntil(at, 10000000)) {
      std::fprintf(stderr, "the pointer at pixel (100, 60) came as (%g, %g)\n", where.x, where.y);
      status = 1;
    }
  }
  if (w->Lock())
    w->Quit();
  XCloseDisplay(d);
  return status;
}

}  // namespace

TEST(WestonHiDpi, AFullScreenPictureArrivesPixelForPixelAtScaleTwo) {
  if (FindXvfb().empty() || !HasWeston())
    GTEST_SKIP() << "Xvfb or weston is not installed";
  XvfbSession x;
  ASSERT_TRUE(x.Start(kPoints * kScale + 40, kPointsHigh * kScale + 40)) << x.Error();
  WestonSession weston;
  ASSERT_TRUE(weston.Start(x.DisplayName(), kPoints, kPointsHigh, kScale)) << weston.Error();
  int ox = weston.OutputX(), oy = weston.OutputY();
  int status = weston.RunClient(x.DisplayName(), [&](const std::string& d) { return HiDpiClient(d, ox, oy); });
  weston.Stop();
  x.Stop();
  ASSERT_GE(status, 0) << "the client died";
  EXPECT_EQ(status, 0) << "see the client's messages above";
}
