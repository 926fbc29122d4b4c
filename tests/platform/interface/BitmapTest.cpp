// Bitmaps: sizes, rows, bounds of what may be allocated, children; the
// system colour map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/interface/BBitmap.h"
#include "platform/interface/BView.h"
#include "platform/interface/SystemColors.h"

TEST(Bitmap, SizesAndRowsPerColourSpace) {
  struct Case {
    color_space space;
    int width;
    int32 rowBytes;
  };
  const Case cases[] = {
    {B_RGB32, 3, 12}, {B_RGBA32, 1, 4}, {B_RGB15, 3, 8}, {B_RGB16, 2, 4},
    {B_CMAP8, 5, 8},  {B_GRAY8, 4, 4},  {B_RGB24, 3, 12}, {B_GRAY1, 33, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.space));
    BBitmap b(BRect(0, 0, float(c.width - 1), 9), c.space);
    ASSERT_EQ(b.InitCheck(), B_OK);
    EXPECT_EQ(b.BytesPerRow(), c.rowBytes);
    EXPECT_EQ(b.BitsLength(), c.rowBytes * 10);
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), 10);
    EXPECT_EQ(b.ColorSpace(), c.space);
    const uint8* p = static_cast<const uint8*>(b.Bits());
    for (int32 i = 0; i < b.BitsLength(); i++)
      ASSERT_EQ(p[i], 0);
  }
  // Bounds that do not start at zero keep their size.
  BBitmap shifted(BRect(10, 20, 13, 21), B_RGB32);
  EXPECT_EQ(shifted.Width(), 4);
  EXPECT_EQ(shifted.Bounds(), BRect(10, 20, 13, 21));
}

TEST(Bitmap, RefusesWhatCannotBeAllocated) {
  struct Case {
    const char* what;
    BRect bounds;
    color_space space;
  };
  const Case cases[] = {
    {"invalid bounds", BRect(0, 0, -1, 5), B_RGB32},
    {"above 2^28 pixels", BRect(0, 0, 69999, 69999), B_RGB32},
    {"just above 2^28 pixels", BRect(0, 0, 16384 - 1, 16384), B_CMAP8},
    {"row size overflows", BRect(0, 0, 1e9f, 0), B_RGB32},
    {"infinite", BRect(0, 0, INFINITY, 1), B_RGB32},
    {"no colour space", BRect(0, 0, 9, 9), B_NO_COLOR_SPACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BBitmap b(c.bounds, c.space);
    EXPECT_NE(b.InitCheck(), B_OK);
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(b.Bits(), nullptr);
    EXPECT_EQ(b.BitsLength(), 0);
  }
  // Exactly 2^28 one-byte pixels is still allowed by the bound (not
  // allocated here: the row size alone shows it passes the checks).
  EXPECT_EQ(BBitmap::RowBytesFor(B_RGB32, 16384), 65536);
  // An explicit row length shorter than a row is refused.
  BBitmap shortRows(BRect(0, 0, 9, 9), 0, B_RGB32, 20);
  EXPECT_EQ(shortRows.InitCheck(), B_BAD_VALUE);
  BBitmap padded(BRect(0, 0, 9, 9), 0, B_RGB32, 64);
  EXPECT_EQ(padded.BytesPerRow(), 64);
}

TEST(Bitmap, LargeBitmapsStartClearedAndKeepEveryPixel) {
  // Around the size from which pixels come from a mapping of their own,
  // with sizes that fill their last huge page and ones that do not; made
  // and freed several times over, so that a mapping freed with the wrong
  // length would take memory still in use with it.
  struct Case {
    int32 width, height;
    uint32 flags;
  };
  const Case cases[] = {
    {1023, 1024, 0}, {1024, 1024, 0}, {1024, 1024, B_BITMAP_CLEAR_TO_WHITE}, {1536, 1024, 0},
    {1920, 1080, 0}, {3001, 2000, B_BITMAP_CLEAR_TO_WHITE},
  };
  for (int round = 0; round < 3; round++) {
    std::vector<std::unique_ptr<BBitmap>> kept;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
      auto b = std::make_unique<BBitmap>(BRect(0, 0, float(c.width - 1), float(c.height - 1)), c.flags, B_RGB32);
      ASSERT_EQ(b->InitCheck(), B_OK);
      const uint8* p = static_cast<const uint8*>(b->Bits());
      const uint8 clear = (c.flags & B_BITMAP_CLEAR_TO_WHITE) ? 0xff : 0;
      const size_t length = size_t(b->BitsLength());
      ASSERT_EQ(length, size_t(c.width) * 4 * size_t(c.height));
      EXPECT_EQ(std::count(p, p + length, clear), std::ptrdiff_t(length));
      uint8* bits = static_cast<uint8*>(b->Bits());
      for (size_t i = 0; i < length; i += 4093)
        bits[i] = uint8(i * 7 + round);
      bits[length - 1] = 0x5a;
      kept.push_back(std::move(b));
    }
    // Everything written is still there with every bitmap alive.
    for (const auto& b : kept) {
      const uint8* bits = static_cast<const uint8*>(b->Bits());
      const size_t length = size_t(b->BitsLength());
      for (size_t i = 0; i < length - 1; i += 4093)
        ASSERT_EQ(bits[i], uint8(i * 7 + round)) << i;
      EXPECT_EQ(bits[length - 1], 0x5a);
    }
  }
}

TEST(Bitmap, SetBitsCopiesAndStaysInside) {
  BBitmap b(BRect(0, 0, 1, 1), B_RGB32);
  uint8 data[32];
  for (int i = 0; i < 32; i++)
    data[i] = uint8(i + 1);
  b.SetBits(data, 32, 4, B_RGB32);  // only 12 bytes fit
  const uint8* p = static_cast<const uint8*>(b.Bits());
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[4], 1);
  EXPECT_EQ(p[15], 12);

  BBitmap mapped(BRect(0, 0, 1, 0), B_CMAP8);
  const uint8 white_red[8] = {255, 255, 255, 255, 0, 0, 255, 255};
  mapped.SetBits(white_red, 8, 0, B_RGB32);
  const color_map* map = system_colors();
  const uint8* m = static_cast<const uint8*>(mapped.Bits());
  EXPECT_EQ(map->color_list[m[0]], (rgb_color{255, 255, 255, 255}));
  EXPECT_EQ(map->color_list[m[1]], (rgb_color{255, 0, 0, 255}));
}

TEST(Bitmap, ChildrenOnlyWhenAcceptingViews) {
  BBitmap plain(BRect(0, 0, 9, 9), B_RGB32);
  BView* stray = new BView(BRect(0, 0, 9, 9), nullptr, B_FOLLOW_ALL_SIDES, 0);
  plain.AddChild(stray);
  EXPECT_EQ(plain.CountChildren(), 0);
  delete stray;

  auto* drawable = new BBitmap(BRect(0, 0, 9, 9), B_RGB32, true);
  BView* a = new BView(BRect(0, 0, 9, 9), nullptr, B_FOLLOW_ALL_SIDES, 0);
  BView* b = new BView(BRect(0, 0, 4, 4), nullptr, B_FOLLOW_ALL_SIDES, 0);
  drawable->AddChild(a);
  drawable->AddChild(b);
  drawable->AddChild(a);  // already there
  EXPECT_EQ(drawable->CountChildren(), 2);
  EXPECT_EQ(drawable->ChildAt(1), b);
  EXPECT_EQ(drawable->ChildAt(2), nullptr);
  EXPECT_TRUE(drawable->RemoveChild(b));
  EXPECT_FALSE(drawable->RemoveChild(b));
  delete b;
  ASSERT_TRUE(drawable->Lock());
  EXPECT_TRUE(drawable->IsLocked());
  drawable->Unlock();
  delete drawable;  // deletes a (the sanitizer build reports a leak otherwise)
}

TEST(SystemColors, CubeGreysAndTables) {
  const color_map* map = system_colors();
  ASSERT_EQ(map, system_colors());
  EXPECT_EQ(map->color_list[0], (rgb_color{0, 0, 0, 255}));
  EXPECT_EQ(map->color_list[215], (rgb_color{255, 255, 255, 255}));
  EXPECT_EQ(map->color_list[36 * 5 + 6 * 2 + 1], (rgb_color{255, 102, 51, 255}));
  // The greys: all distinct from each other and from the cube's greys.
  for (int i = 216; i < 256; i++) {
    const rgb_color& c = map->color_list[i];
    EXPECT_EQ(c.red, c.green);
    EXPECT_EQ(c.red, c.blue);
    EXPECT_NE(c.red % 51, 0);
    if (i > 216) {
      EXPECT_GT(c.red, map->color_list[i - 1].red);
    }
  }
  // Exact colours map to themselves; inverses are exact for the cube.
  EXPECT_EQ(index_for_color(255, 255, 255), 215);
  EXPECT_EQ(index_for_color(0, 0, 0), 0);
  EXPECT_EQ(map->inversion_map[0], 215);
  EXPECT_EQ(map->inversion_map[36 * 5], 6 * 5 + 5);  // red -> cyan
  // Every 15-bit entry is a nearest colour: no entry is farther than the
  // cube's half step plus the 15-bit rounding.
  for (int i = 0; i < 32768; i += 97) {
    int r = ((i >> 10) & 31) * 255 / 31, g = ((i >> 5) & 31) * 255 / 31, b = (i & 31) * 255 / 31;
    const rgb_color& c = map->color_list[map->index_map[i]];
    EXPECT_LE(std::abs(c.red - r) + std::abs(c.green - g) + std::abs(c.blue - b), 3 * 27);
  }
}

// The tables against a plain search over all 256 entries (the lowest index
// among equally near ones), for every 15-bit colour and every inverse.
TEST(SystemColors, TablesMatchAFullSearch) {
  const color_map* map = system_colors();
  auto nearest = [map](int r, int g, int b) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 256; i++) {
      const rgb_color& c = map->color_list[i];
      int d = (c.red - r) * (c.red - r) + (c.green - g) * (c.green - g) + (c.blue - b) * (c.blue - b);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  };
  auto expand = [](int v) { return (v << 3) | (v >> 2); };
  int wrong = 0;
  for (int i = 0; i < 32768 && wrong < 10; i++) {
    int r = expand((i >> 10) & 31), g = expand((i >> 5) & 31), b = expand(i & 31);
    if (map->index_map[i] != nearest(r, g, b)) {
      ADD_FAILURE() << "15-bit colour " << r << "," << g << "," << b << ": " << int(map->index_map[i])
                    << " instead of " << nearest(r, g, b);
      wrong++;
    }
  }
  for (int i = 0; i < 256; i++) {
    const rgb_color& c = map->color_list[i];
    EXPECT_EQ(map->inversion_map[i], nearest(255 - c.red, 255 - c.green, 255 - c.blue)) << i;
  }
}
