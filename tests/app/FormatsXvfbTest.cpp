// Pictures of the formats other viewers show beside photographs, in a
// real show on the X display (Xvfb, the SDL2 backend): an SVG drawing, a
// TIFF recorded as turned a quarter, a QOI and a farbfeld picture come out
// in their places on the thumbnail sheet, the right way up. A screenshot
// of the sheet is kept in the test's output folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/SlideWnd.h"
#include "platform/interface/BScreen.h"
#include "platform/kernel/OS.h"
#include "tests/app/SlideTestSupport.h"
#include "tests/support/XScreenshot.h"
#include "tests/support/XvfbSession.h"

using namespace slidetest;
using namespace xvfbtest;

namespace {

constexpr int kWidth = 320, kHeight = 240;

bool Save(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string BigEndian32(uint32 v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A 40 x 40 QOI picture of one colour: the colour, then runs.
std::string QOI(uint8 r, uint8 g, uint8 b) {
  std::string q = "qoif" + BigEndian32(40) + BigEndian32(40) + std::string("\x03\x00", 2);
  q += {char(0xfe), char(r), char(g), char(b)};
  for (int left = 40 * 40 - 1; left > 0; left -= 62)
    q += char(0xc0 | (std::min(left, 62) - 1));
  return q + std::string(7, '\0') + '\x01';
}

// A 40 x 40 farbfeld picture of one colour, 16 bits a sample.
std::string Farbfeld(uint16 r, uint16 g, uint16 b) {
  std::string f = "farbfeld" + BigEndian32(40) + BigEndian32(40);
  for (int i = 0; i < 40 * 40; i++)
    for (uint16 v : {r, g, b, uint16(0xffff)})
      f += {char(v >> 8), char(v & 0xff)};
  return f;
}

// A 40 x 20 TIFF, blue on the left and yellow on the right, recorded as
// to be turned a quarter clockwise (orientation 6): shown 20 x 40, blue
// on top.
bool TurnedTIFF(const std::string& path) {
  BBitmap b(BRect(0, 0, 39, 19), B_RGB32);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 40; x++) {
      uint8* p = static_cast<uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      bool left = x < 20;
      p[0] = left ? 255 : 0, p[1] = left ? 0 : 255, p[2] = left ? 0 : 255, p[3] = 255;
    }
  if (!picturetest::WriteBitmapFile(&b, B_TIFF_FORMAT, path))
    return false;
  // Our writer records orientation 1: the tag's value is changed in place.
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr)
    return false;
  std::vector<uint8> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;)
    bytes.push_back(uint8(c));
  bool little = bytes.size() > 8 && bytes[0] == 'I';
  auto get = [&](size_t at, int n) {
    uint32 v = 0;
    for (int i = 0; i < n; i++)
      v |= uint32(bytes[at + size_t(little ? i : n - 1 - i)]) << (8 * i);
    return v;
  };
  bool done = false;
  if (bytes.size() > 8) {
    uint32 ifd = get(4, 4);
    for (uint32 i = 0; ifd + 2 + i * 12 + 12 <= bytes.size() && i < get(ifd, 2); i++) {
      size_t e = ifd + 2 + i * 12;
      if (get(e, 2) == 0x0112) {
        std::fseek(f, long(e + 8 + (little ? 0 : 1)), SEEK_SET);
        std::fputc(6, f);
        done = true;
      }
    }
  }
  return std::fclose(f) == 0 && done;
}

int RunSheet(const std::string& display, const std::vector<std::string>& paths) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr)
    return 2;
  // Four pictures in a 2 x 2 grid of 160 x 120 cells, each centred.
  const uint32 red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, yellow = 0xffff00, white = 0xffffff, black = 0;
  SlideWnd* w = new SlideWnd(kWidth - 1, kHeight - 1, PathList(paths), 2, 0);
  const std::vector<std::pair<std::pair<int, int>, uint32>> probes = {
    {{80, 60}, red},     {{62, 42}, red},      {{59, 60}, black},  // the drawing, 40 x 40
    {{240, 48}, blue},   {{240, 72}, yellow},  {{228, 60}, black},  // the TIFF, 20 x 40 once turned
    {{80, 180}, green},  {{99, 199}, green},                        // QOI
    {{240, 180}, white}, {{221, 161}, white},                       // farbfeld
  };
  bigtime_t end = system_time() + 15000000;
  bool shown = false;
  while (!shown && system_time() < end) {
    shown = true;
    for (const auto& [at, rgb] : probes)
      if (ScreenPixel(d, at.first, at.second) != rgb)
        shown = false;
    if (!shown)
      snooze(20000);
  }
  SaveScreen(d, 0, 0, kWidth, kHeight, "formats-sheet");
  if (!shown)
    for (const auto& [at, rgb] : probes)
      std::fprintf(stderr, "  (%d, %d): 0x%06x, expected 0x%06x\n", at.first, at.second,
                   ScreenPixel(d, at.first, at.second), rgb);
  if (w->Lock())
    w->Quit();
  XCloseDisplay(d);
  return shown ? 0 : 1;
}

}  // namespace

TEST(FormatsXvfb, NewFormatsShowOnTheThumbnailSheetTheRightWayUp) {
  if (FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed";
  PictureFolder folder;
  const std::string svg = folder.Path("drawing.svg"), tiff = folder.Path("turned.tif"), qoi = folder.Path("green.qoi"),
                    ff = folder.Path("white.ff");
  ASSERT_TRUE(Save(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                        "<rect width='40' height='40' fill='#ff0000'/></svg>"));
  ASSERT_TRUE(TurnedTIFF(tiff));
  ASSERT_TRUE(Save(qoi, QOI(0, 255, 0)));
  ASSERT_TRUE(Save(ff, Farbfeld(0xffff, 0xffff, 0xffff)));
  XvfbSession x;
  ASSERT_TRUE(x.Start(kWidth, kHeight, 152)) << x.Error();
  std::vector<std::string> paths = {svg, tiff, qoi, ff};
  int status = x.RunClient([&](const std::string& display) { return RunSheet(display, paths); });
  x.Stop();
  ASSERT_GE(status, 0) << "the show's process died";
  EXPECT_EQ(status, 0) << "the sheet did not show the pictures where they belong (see above)";
}
