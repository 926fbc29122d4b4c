/*
 * Checks the conversion between RGB and byte-sized hue, saturation and lightness, first each way
 * against known colours and then as a round trip. The full hue circle spans 0 to 255, so both ends
 * mean red and a third of a turn is 85.
 */
#include <gtest/gtest.h>

#include "imaging/ColorConversion.h"

namespace {

struct Hsl {
  int hue, saturation, lightness;
};

TEST(ColorConversion, RgbToHsl)
{
  struct Case {
    unsigned char r, g, b;
    Hsl expected;  // hue -1: left as it was
  };
  // For (64, 32, 32) the lightness is (64 + 32) / 2 = 48 and the saturation 255 * 32 / 96 = 85.
  // Halves round up: yellow's hue of 42.5 becomes 43.
  const Case cases[] = {
      {255, 0, 0, {0, 255, 128}},      {0, 255, 0, {85, 255, 128}},
      {0, 0, 255, {170, 255, 128}},    {255, 255, 0, {43, 255, 128}},
      {0, 255, 255, {128, 255, 128}},  {255, 0, 255, {213, 255, 128}},
      {0, 0, 0, {-1, 0, 0}},           {100, 100, 100, {-1, 0, 100}},
      {255, 255, 255, {-1, 0, 255}},   {64, 32, 32, {0, 85, 48}},
  };
  for (const Case& c : cases) {
    // Greys have no hue and leave the caller's value, so 77 must survive there.
    unsigned char hue = 77, saturation = 1, lightness = 1;
    Mr_RGB_to_HSV(c.r, c.g, c.b, &hue, &saturation, &lightness);
    const int expectedHue = c.expected.hue < 0 ? 77 : c.expected.hue;
    EXPECT_EQ(hue, expectedHue) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(saturation, c.expected.saturation) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(lightness, c.expected.lightness) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(ColorConversion, HslToRgb)
{
  unsigned char r, g, b;
  Mr_HSV_to_RGB(0, 255, 128, &r, &g, &b);
  // Hsl merely carries the three bytes here, so its hue member holds red.
  EXPECT_EQ((Hsl{r, g, b}.hue), 255);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 1);

  for (int hue = 0; hue < 256; hue += 17) {
    for (int saturation = 0; saturation < 256; saturation += 51) {
      Mr_HSV_to_RGB((unsigned char)hue, (unsigned char)saturation, 0, &r, &g, &b);
      EXPECT_EQ(r + g + b, 0) << hue << ", " << saturation;
    }
    Mr_HSV_to_RGB((unsigned char)hue, 0, 93, &r, &g, &b);
    EXPECT_TRUE(r == 93 && g == 93 && b == 93) << hue;
  }

  unsigned char r0, g0, b0;
  Mr_HSV_to_RGB(0, 200, 100, &r0, &g0, &b0);
  Mr_HSV_to_RGB(255, 200, 100, &r, &g, &b);
  EXPECT_TRUE(r == r0 && g == g0 && b == b0);
}

// Saturated colours survive the round trip within the hue's 1.4-degree steps.
TEST(ColorConversion, RoundTripIsClose)
{
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        // Hue needs a starting value because greys do not write it. A hue step moves a channel by
        // about 6, so rounding to the nearest costs up to 3, and the tolerance of 4 leaves room
        // for the other two roundings.
        unsigned char h = 0, s, l, r2, g2, b2;
        Mr_RGB_to_HSV((unsigned char)r, (unsigned char)g, (unsigned char)b, &h, &s, &l);
        Mr_HSV_to_RGB(h, s, l, &r2, &g2, &b2);
        EXPECT_NEAR(r2, r, 4);
        EXPECT_NEAR(g2, g, 4);
        EXPECT_NEAR(b2, b, 4);
      }
}

}  // namespace
