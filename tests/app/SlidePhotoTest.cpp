// Shows of real material: 24-megapixel photographs shrunk to the screen
// and into thumbnail cells, a picture with transparency beside them, clicks
// that arrive while such a photograph is being decoded, Escape while a slow
// picture decodes, and a long fast show that is redrawn and clicked all
// along. The photographs are made once per test process; every frame the
// shows present is logged.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/SlideTestSupport.h"

using namespace slidetest;

namespace {

constexpr int32 kScreenWidth = 320, kScreenHeight = 240;
constexpr int32 kPhotoLong = 6000, kPhotoShort = 4000;

// What a part of the screen must show: a photograph made by MakePhoto
// spread over rect, one colour, or anything (not checked). Rects are in
// the platform's inclusive coordinates, as the show places pictures; the
// drawing covers the whole pixels they round to.
struct Region {
  enum Kind { kPhoto, kColor, kAnything };
  BRect rect;
  Kind kind;
  uint32 color = 0;
};

int Channel(uint32 c, int shift) {
  return int((c >> shift) & 0xff);
}

int32 Round(float v) {
  return static_cast<int32>(std::floor(v + 0.5f));
}

// Checks every pixel of shown inside a region and outside all of them,
// which must be black; the pixels next to a region's edge may be either. A
// photograph shows its gradients at each place, within tolerance. Writes
// the frame as a PNG to the test output folder.
::testing::AssertionResult Shows(const Picture& shown, const std::vector<Region>& regions, const char* name,
                                 int tolerance = 14) {
  if (const char* folder = std::getenv("ZIV_TEST_OUTPUT")) {
    std::filesystem::create_directories(folder);
    BBitmap* bitmap = new BBitmap(BRect(0, 0, float(shown.width - 1), float(shown.height - 1)), B_RGB32);
    for (int32 y = 0; y < shown.height; y++)
      std::memcpy(static_cast<uint8*>(bitmap->Bits()) + static_cast<size_t>(y) * bitmap->BytesPerRow(),
                  &shown.pixels[static_cast<size_t>(y) * shown.width * 4], static_cast<size_t>(shown.width) * 4);
    picturetest::WriteBitmapFile(bitmap, B_PNG_FORMAT, std::string(folder) + "/" + name + ".png");
    delete bitmap;
  }
  if (shown.width != kScreenWidth || shown.height != kScreenHeight)
    return ::testing::AssertionFailure() << "frame of " << shown.width << " x " << shown.height;
  for (int32 y = 0; y < shown.height; y++) {
    for (int32 x = 0; x < shown.width; x++) {
      const Region* inside = nullptr;
      bool edge = false;
      int32 l = 0, t = 0, r = 0, b = 0;
      for (const Region& region : regions) {
        const int32 rl = Round(region.rect.left), rt = Round(region.rect.top);
        const int32 rr = Round(region.rect.right), rb = Round(region.rect.bottom);
        if (x > rl && x < rr && y > rt && y < rb) {
          inside = &region;
          l = rl, t = rt, r = rr, b = rb;
        } else if (x >= rl - 1 && x <= rr + 1 && y >= rt - 1 && y <= rb + 1) {
          edge = true;
        }
      }
      if ((inside == nullptr && edge) || (inside != nullptr && inside->kind == Region::kAnything))
        continue;
      const uint32 c = Rgb(shown.At(x, y));
      uint32 expected = 0;
      int slack = 0;
      if (inside != nullptr && inside->kind == Region::kPhoto) {
        const int red = int(std::lround((float(x - l) + 0.5f) / float(r - l + 1) * 255));
        const int green = int(std::lround((float(y - t) + 0.5f) / float(b - t + 1) * 255));
        expected = uint32(red) << 16 | uint32(green) << 8 | 128;
        slack = tolerance;
      } else if (inside != nullptr) {
        expected = Rgb(inside->color);
        slack = 2;
      }
      for (int shift : {16, 8, 0})
        if (std::abs(Channel(c, shift) - Channel(expected, shift)) > slack)
          return ::testing::AssertionFailure() << name << ": (" << x << ", " << y << ") shows 0x" << std::hex << c
                                               << ", expected about 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// A picture with transparency: the left half opaque green, the right half
// fully transparent over hidden white.
std::string HalfTransparent(const PictureFolder& folder, int32 width, int32 height) {
  BBitmap* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGBA32);
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + static_cast<size_t>(y) * bitmap->BytesPerRow();
    for (int32 x = 0; x < width; x++) {
      const bool opaque = x < width / 2;
      row[x * 4 + 0] = opaque ? 0 : 255;
      row[x * 4 + 1] = 255;
      row[x * 4 + 2] = opaque ? 0 : 255;
      row[x * 4 + 3] = opaque ? 255 : 0;
    }
  }
  const std::string path = folder.Path("half.png");
  EXPECT_TRUE(picturetest::WriteBitmapFile(bitmap, B_PNG_FORMAT, path));
  delete bitmap;
  return path;
}

class SlidePhoto : public ::testing::Test {
protected:
  void SetUp() override { headless::SetScreenSize(kScreenWidth, kScreenHeight); }
  void TearDown() override {
    for (SlideWnd* w : SlideWindows())
      CloseWindow(w);
    EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }, 20000000));
  }

  SlideWnd* Open(const std::vector<std::string>& paths, long mode, float delay = 5.0f) {
    return new SlideWnd(kScreenWidth - 1, kScreenHeight - 1, PathList(paths), mode, delay);
  }

  PictureFolder fFolder;
  FrameLog fFrames;
};

bool WaitForIndex(BWindow* w, int32 index) {
  return headless::WaitUntil([&] { return StateOf(w).index == index; }, 60000000);
}

}  // namespace

TEST_F(SlidePhoto, LargePhotographsAreShrunkToTheScreenAndClicksDuringTheirDecodeAllCount) {
  const std::string wide = LargePhoto(kPhotoLong, kPhotoShort), tall = LargePhoto(kPhotoShort, kPhotoLong);
  SlideWnd* w = Open({wide, tall, wide}, 1);
  ASSERT_TRUE(WaitForIndex(w, 0));
  ASSERT_TRUE(headless::WaitForIdle(60000000, {LooperOf(w)}));
  // 6000 x 4000 on 320 x 240: the full width, 213.3 rows high, centred.
  EXPECT_TRUE(Shows(Shown(w), {{BRect(0, 12.83f, 320, 226.17f), Region::kPhoto}}, "wide"));

  // Five clicks in a row, most of them while the window waits for a decode:
  // each one steps the show, none is lost: five steps from the first of
  // three reach the third, the wide photograph again.
  for (int i = 0; i < 5; i++) {
    headless::MouseDown(w, BPoint(10, 10), B_PRIMARY_MOUSE_BUTTON);
    headless::MouseUp(w, BPoint(10, 10));
  }
  ASSERT_TRUE(headless::WaitForIdle(120000000, {LooperOf(w)}));
  EXPECT_EQ(StateOf(w).index, 2);
  EXPECT_TRUE(Shows(Shown(w), {{BRect(0, 12.83f, 320, 226.17f), Region::kPhoto}}, "wide-again"));
  // One step back: 4000 x 6000, the full height, 160 columns wide, centred.
  headless::MouseDown(w, BPoint(10, 10), B_SECONDARY_MOUSE_BUTTON);
  headless::MouseUp(w, BPoint(10, 10));
  ASSERT_TRUE(WaitForIndex(w, 1));
  ASSERT_TRUE(headless::WaitForIdle(60000000, {LooperOf(w)}));
  EXPECT_EQ(StateOf(w).imageHeight, kPhotoLong);
  EXPECT_TRUE(Shows(Shown(w), {{BRect(79.5f, 0, 239.5f, 240), Region::kPhoto}}, "tall"));
}

TEST_F(SlidePhoto, TheSheetShrinksLargePhotographsIntoTheirCells) {
  const std::vector<std::string> paths = {LargePhoto(kPhotoLong, kPhotoShort), LargePhoto(kPhotoShort, kPhotoLong),
                                          HalfTransparent(fFolder, 640, 480), fFolder.Png("red.png", 40, 40, kRed)};
  SlideWnd* w = Open(paths, 2);
  ASSERT_TRUE(WaitForIndex(w, 3));
  ASSERT_TRUE(headless::WaitForIdle(60000000, {LooperOf(w)}));
  // Four cells of 160 x 120, each inset by 4: 152 x 112 inside.
  const std::vector<Region> regions = {
    {BRect(3.5f, 9, 156.5f, 111), Region::kPhoto},            // 6000 x 4000 across its cell
    {BRect(202.33f, 3.5f, 277.67f, 116.5f), Region::kPhoto},  // 4000 x 6000 down its cell
    {BRect(4.67f, 123.5f, 79.5f, 236.5f), Region::kColor, kGreen},  // the opaque half of 640 x 480
    // Its transparent half: how that blends is the drawing's business,
    // tested with the drawing.
    {BRect(79.5f, 123.5f, 155.33f, 236.5f), Region::kAnything},
    {BRect(220, 160, 259, 199), Region::kColor, kRed},  // 40 x 40, unscaled
  };
  EXPECT_TRUE(Shows(Shown(w), regions, "sheet"));
}

TEST_F(SlidePhoto, ALongFastShowKeepsItsPaceThroughRedrawsAndClicks) {
  // Five pictures without delay: up to ten changes a second. Every change
  // is redrawn once more, and every tenth is followed by a click; the show
  // must go on at no more than ten changes a second, with no more than one
  // timing step waiting in its looper.
  const uint32 colors[] = {kRed, kGreen, kBlue, kYellow, kWhite};
  std::vector<std::string> paths;
  for (int i = 0; i < 5; i++)
    paths.push_back(fFolder.Png("p" + std::to_string(i) + ".png", 80, 60, colors[i]));
  auto place = [&](uint32 value) {
    for (int i = 0; i < 5; i++)
      if (Rgb(colors[i]) == value)
        return i;
    return -1;
  };
  const bigtime_t opened = system_time();
  SlideWnd* w = Open(paths, 0, 0.0f);
  SlideLooper* looper = LooperOf(w);
  int clicks = 0;
  for (size_t n = 1; n <= 60; n++) {
    ASSERT_TRUE(fFrames.WaitForChanges(w, n)) << "change " << n;
    // One timing step, and perhaps the latest click's step.
    ASSERT_LE(looper->CountQueuedMessages(), 2) << "change " << n;
    Expose(w);
    if (n % 10 == 0) {
      headless::MouseDown(w, BPoint(10, 10), B_PRIMARY_MOUSE_BUTTON);
      headless::MouseUp(w, BPoint(10, 10));
      clicks++;
    }
  }
  std::vector<FrameLog::Change> seen = fFrames.Changes(w);
  ASSERT_GE(seen.size(), 60u);
  // The show starts at the first picture and keeps going round.
  EXPECT_EQ(place(seen[0].value), 0);
  int shown[5] = {};
  for (const FrameLog::Change& c : seen)
    if (place(c.value) >= 0)
      shown[place(c.value)]++;
  for (int i = 0; i < 5; i++)
    EXPECT_GE(shown[i], 8) << "picture " << i;
  // One change per timing step at most, each step a tenth of a second at
  // least; clicks step at once, so they may come sooner.
  const bigtime_t earliest = (static_cast<bigtime_t>(seen.size()) - 2 - clicks) * 100000;
  EXPECT_GE(seen.back().when - opened, earliest);
}

TEST_F(SlidePhoto, EscapeClosesAShowAtOnceWhileASlowPictureDecodes) {
  // Pictures are decoded without the window's lock, so Escape does not
  // wait for a decode: the window has gone while the decode still runs,
  // and the looper then drops the picture and ends by itself. The slow
  // picture is decoded ahead once a small one is on screen, or first.
  const std::string photo = LargePhoto(kPhotoLong, kPhotoShort);
  const std::string slowPng = fFolder.Path("slow.png");
  ASSERT_TRUE(WriteSlowPng(slowPng, kPhotoLong, kPhotoShort, 6));
  const std::string red = fFolder.Png("red.png", 40, 40, kRed);
  struct Case {
    const char* what;
    long mode;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
    {"manual show, the photograph ahead", 1, {red, photo}},
    {"manual show, the photograph first", 1, {photo, red}},
    {"automatic show, the PNG ahead", 0, {red, slowPng}},
    {"sheet, the PNG in its first cell", 2, {slowPng, red}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SlideWnd* w = Open(c.paths, c.mode, 3600.0f);
    SlideLooper* looper = LooperOf(w);
    const BMessenger window(nullptr, w), show(nullptr, looper);
    if (c.paths[0] == red) {
      ASSERT_TRUE(WaitForIndex(w, 0));  // the small picture is on screen; the slow one comes next
    }
    ASSERT_TRUE(headless::WaitUntil([&] { return looper->IsPreparing(); }, 60000000));
    const bigtime_t pressed = system_time();
    headless::KeyDown(w, "\x1b");
    // The view and the window are gone once the window's messenger fails.
    ASSERT_TRUE(headless::WaitUntil([&] { return !window.IsValid(); }, 60000000));
    const bigtime_t closed = system_time();
    EXPECT_TRUE(show.IsValid()) << "the show closed only once the decode had finished";
    ASSERT_TRUE(headless::WaitUntil([&] { return !show.IsValid(); }, 120000000))
      << "the looper did not end after its decode";
    std::printf("%s: closed %.1f ms after Escape; the decode went on for %.1f ms\n", c.what,
                double(closed - pressed) / 1000.0, double(system_time() - closed) / 1000.0);
  }
}
