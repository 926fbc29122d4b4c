// The software rasteriser: exact pixel coverage of fills, lines and bitmap
// copies, the edges of scaled bitmaps, the fast scaler against the plain
// reference, pixel layouts, and text.

#include "platform/interface/Rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/interface/BFont.h"
#include "tests/platform/interface/PixelCheck.h"

namespace {

raster::Target TargetOf(Picture& p) {
  return raster::Target{p.pixels.data(), p.width, p.height, p.width * 4};
}

raster::Source SourceOf(const Picture& p) {
  raster::Source s;
  s.bits = p.pixels.data();
  s.width = p.width;
  s.height = p.height;
  s.bytesPerRow = p.width * 4;
  s.space = B_RGB32;
  return s;
}

Picture RandomPicture(int32 w, int32 h, uint32 seed) {
  Picture p(w, h);
  std::mt19937 rng(seed);
  for (auto& b : p.pixels)
    b = static_cast<uint8>(rng());
  return p;
}

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr uint32 kRedPixel = 0xffff0000;
constexpr uint32 kWhite = 0xffffffff;

}  // namespace

TEST(Rasterizer, FillRectCoversInclusivePixelsInsideTheClip) {
  struct Case {
    const char* what;
    BRect rect;
    raster::Clip clip;
    int32 l, t, r, b;  // expected red pixels
  };
  const Case cases[] = {
    {"whole pixels", BRect(2, 3, 5, 6), {0, 0, 9, 9}, 2, 3, 5, 6},
    {"single pixel", BRect(4, 4, 4, 4), {0, 0, 9, 9}, 4, 4, 4, 4},
    {"fractions round to nearest", BRect(1.4f, 1.6f, 3.5f, 3.4f), {0, 0, 9, 9}, 1, 2, 4, 3},
    {"beyond the target", BRect(-5, -5, 20, 2), {0, 0, 9, 9}, 0, 0, 9, 2},
    {"cut by the clip", BRect(0, 0, 9, 9), {3, 4, 6, 5}, 3, 4, 6, 5},
    {"empty clip", BRect(0, 0, 9, 9), {5, 5, 4, 4}, 1, 1, 0, 0},
    {"invalid rectangle", BRect(5, 5, 4, 4), {0, 0, 9, 9}, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture actual(10, 10, kWhite), expected(10, 10, kWhite);
    raster::FillRect(TargetOf(actual), c.clip, c.rect, kRed, B_OP_COPY);
    expected.Fill(c.l, c.t, c.r, c.b, kRedPixel);
    EXPECT_TRUE(SamePicture(actual, expected, 0, true));
  }
}

TEST(Rasterizer, FillRectBlendsByAlphaOnlyInAlphaMode) {
  Picture p(2, 1, 0xff000000);
  rgb_color half = {255, 255, 255, 128};
  raster::FillRect(TargetOf(p), raster::Clip{0, 0, 0, 0}, BRect(0, 0, 0, 0), half, B_OP_ALPHA);
  raster::FillRect(TargetOf(p), raster::Clip{1, 0, 1, 0}, BRect(1, 0, 1, 0), half, B_OP_COPY);
  EXPECT_NEAR(p.At(0, 0) & 0xff, 128, 1);
  EXPECT_EQ(p.At(1, 0) & 0xffffff, 0xffffffu);
}

TEST(Rasterizer, AnUnscaledAlphaBitmapBlendsEachPixelByItsOwnAlpha) {
  // Rows that are opaque throughout are copied whole; a row with a single
  // transparent or translucent pixel is still blended pixel by pixel.
  const uint32 under = 0xff204060;
  struct Case {
    const char* what;
    uint32 last;      // the row's last pixel; the others are opaque
    uint32 expected;  // what that pixel leaves on the target
  };
  const Case cases[] = {
    {"opaque", 0xff10c0f0, 0xff10c0f0},
    {"transparent", 0x00ffffff, under},
    {"half", 0x80ffffff, 0xff90a0b0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture src(37, 2, 0xff0a0b0c), p(37, 2, under);
    src.Set(36, 1, c.last);
    raster::Source s = SourceOf(src);
    s.space = B_RGBA32;
    raster::Target t = TargetOf(p);
    raster::CopyBitmap(t, raster::WholeTarget(t), s, BPoint(0, 0), B_OP_ALPHA);
    for (int32 x = 0; x < 37; x++)
      EXPECT_EQ(p.At(x, 0), 0xff0a0b0cu) << x;
    for (int32 x = 0; x < 36; x++)
      EXPECT_EQ(p.At(x, 1), 0xff0a0b0cu) << x;
    for (int ch = 0; ch < 32; ch += 8)
      EXPECT_NEAR((p.At(36, 1) >> ch) & 0xff, (c.expected >> ch) & 0xff, 1) << ch;
  }
}

TEST(Rasterizer, LinesIncludeBothEndPixels) {
  struct Case {
    const char* what;
    BPoint a, b;
    std::vector<std::pair<int, int>> pixels;
  };
  const Case cases[] = {
    {"horizontal", BPoint(1, 2), BPoint(4, 2), {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
    {"vertical upwards", BPoint(3, 4), BPoint(3, 1), {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
    {"diagonal", BPoint(0, 0), BPoint(3, 3), {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"other diagonal", BPoint(0, 3), BPoint(3, 0), {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
    {"a point", BPoint(2, 2), BPoint(2, 2), {{2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture actual(6, 6, kWhite), expected(6, 6, kWhite);
    raster::StrokeLine(TargetOf(actual), raster::Clip{0, 0, 5, 5}, c.a, c.b, kRed, B_OP_COPY);
    for (auto [x, y] : c.pixels)
      expected.Set(x, y, kRedPixel);
    EXPECT_TRUE(SamePicture(actual, expected, 0, true));
  }
}

TEST(Rasterizer, HugeLineCoordinatesAreClippedNotWalked) {
  // A line from far outside must draw its visible part, quickly.
  Picture actual(8, 8, kWhite), expected(8, 8, kWhite);
  raster::StrokeLine(TargetOf(actual), raster::WholeTarget(TargetOf(actual)), BPoint(-1e9f, 3),
                     BPoint(1e9f, 3), kRed, B_OP_COPY);
  expected.Fill(0, 3, 7, 3, kRedPixel);
  EXPECT_TRUE(SamePicture(actual, expected));
  raster::StrokeLine(TargetOf(actual), raster::WholeTarget(TargetOf(actual)), BPoint(-1e30f, -1e30f),
                     BPoint(-1e29f, -1e29f), kRed, B_OP_COPY);
  EXPECT_TRUE(SamePicture(actual, expected));
}

TEST(Rasterizer, CopyBitmapPlacesTheSourceAtTheRoundedPointAndClips) {
  Picture src = RandomPicture(4, 3, 7);
  struct Case {
    const char* what;
    BPoint at;
    int32 dx, dy;
  };
  const Case cases[] = {
    {"inside", BPoint(2, 1), 2, 1},
    {"half pixel rounds right and down", BPoint(1.5f, 0.5f), 2, 1},
    {"partly left and above", BPoint(-2, -1), -2, -1},
    {"partly right and below", BPoint(7, 6), 7, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture actual(9, 8, kWhite), expected(9, 8, kWhite);
    raster::CopyBitmap(TargetOf(actual), raster::Clip{0, 0, 8, 7}, SourceOf(src), c.at, B_OP_COPY);
    for (int32 y = 0; y < 3; y++)
      for (int32 x = 0; x < 4; x++)
        if (x + c.dx >= 0 && x + c.dx < 9 && y + c.dy >= 0 && y + c.dy < 8)
          expected.Set(x + c.dx, y + c.dy, src.At(x, y));
    EXPECT_TRUE(SamePicture(actual, expected, 0, true));
  }
}

TEST(Rasterizer, ScaledBitmapFillsExactlyTheRoundedRectangle) {
  struct Case {
    const char* what;
    int32 sw, sh;
    BRect dest;
    int32 l, t, r, b;
  };
  const Case cases[] = {
    {"shrink", 100, 100, BRect(10, 10, 59, 59), 10, 10, 59, 59},
    {"enlarge", 5, 4, BRect(3, 2, 40, 30), 3, 2, 40, 30},
    {"fractional height (a 400 x 100 picture in a 201 x 50.25 cell)", 400, 100,
     BRect(0, 75.375f, 200, 125.625f), 0, 75, 200, 126},
    {"one axis shrinks, the other grows", 60, 3, BRect(1, 1, 20, 50), 1, 1, 20, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture src(c.sw, c.sh, 0xff00ff00);
    Picture actual(70, 130, kWhite), expected(70, 130, kWhite);
    raster::Target t = TargetOf(actual);
    raster::ScaleBitmap(t, raster::WholeTarget(t), SourceOf(src), c.dest, B_OP_COPY);
    expected.Fill(c.l, c.t, std::min(c.r, 69), c.b, 0xff00ff00);
    EXPECT_TRUE(SamePicture(actual, expected, 0, true));
  }
}

TEST(Rasterizer, AreaAveragingMixesTheCoveredSourcePixels) {
  // A 2 x 2 checkerboard of black and white shrinks to mid grey; a 3 x 1
  // row (0, 90, 180) shrunk to 2 pixels gives (30, 150) by covered area.
  Picture checker(2, 2, 0xff000000);
  checker.Set(1, 0, kWhite);
  checker.Set(0, 1, kWhite);
  Picture out(1, 1);
  raster::Target t = TargetOf(out);
  raster::ScaleBitmap(t, raster::WholeTarget(t), SourceOf(checker), BRect(0, 0, 0, 0), B_OP_COPY);
  EXPECT_NEAR(static_cast<int>(out.At(0, 0) & 0xff), 128, 1);

  Picture row(3, 1);
  row.Set(0, 0, 0xff000000);
  row.Set(1, 0, 0xff5a5a5a);
  row.Set(2, 0, 0xffb4b4b4);
  Picture two(2, 1);
  raster::Target t2 = TargetOf(two);
  raster::ScaleBitmap(t2, raster::WholeTarget(t2), SourceOf(row), BRect(0, 0, 1, 0), B_OP_COPY);
  EXPECT_NEAR(static_cast<int>(two.At(0, 0) & 0xff), 30, 1);
  EXPECT_NEAR(static_cast<int>(two.At(1, 0) & 0xff), 150, 1);
}

TEST(Rasterizer, FastScalingMatchesTheReference) {
  struct Case {
    int32 sw, sh;
    BRect dest;
    raster::Clip clip;
  };
  const Case cases[] = {
    {64, 48, BRect(0, 0, 19, 14), {0, 0, 99, 99}},        // shrink by 3.2
    {97, 31, BRect(3, 5, 40, 20), {0, 0, 99, 99}},        // odd ratios
    {7, 5, BRect(0, 0, 60, 44), {0, 0, 99, 99}},          // enlarge
    {50, 4, BRect(2, 2, 21, 70), {0, 0, 99, 99}},         // mixed axes
    {120, 90, BRect(-10, -7, 70, 50), {5, 6, 30, 40}},    // clipped, off the target
    {33, 33, BRect(0.5f, 0.25f, 32.5f, 16.7f), {0, 0, 99, 99}},  // fractional edges
  };
  uint32 seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " into " << c.dest.left << "," << c.dest.top
                                    << "," << c.dest.right << "," << c.dest.bottom);
    Picture src = RandomPicture(c.sw, c.sh, seed++);
    Picture fast(100, 100, kWhite), reference(100, 100, kWhite);
    raster::ScaleBitmap(TargetOf(fast), c.clip, SourceOf(src), c.dest, B_OP_COPY);
    raster::ScaleBitmapReference(TargetOf(reference), c.clip, SourceOf(src), c.dest, B_OP_COPY);
    EXPECT_TRUE(SamePicture(fast, reference, 1, true));
  }
}

TEST(Rasterizer, LargePicturesScaledInBandsMatchTheReference) {
  // Big enough to be shared among threads; the bands must meet without a
  // seam and stay inside the clip, also when a thumbnail has fewer rows
  // than there are threads, and when alpha is blended.
  struct Case {
    const char* what;
    int32 w, h;  // target
    raster::Clip clip;
    BRect dest;
    color_space space;
    drawing_mode mode;
  };
  const Case cases[] = {
    {"clipped", 320, 300, {3, 2, 310, 296}, BRect(1, 0, 315, 299), B_RGB32, B_OP_COPY},
    {"three rows", 21, 3, {0, 0, 20, 2}, BRect(0, 0, 20, 2), B_RGB32, B_OP_COPY},
    {"alpha thumbnail", 40, 30, {0, 0, 39, 29}, BRect(0, 0, 39, 29), B_RGBA32, B_OP_ALPHA},
  };
  Picture src = RandomPicture(2100, 2000, 99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raster::Source s = SourceOf(src);
    s.space = c.space;
    Picture fast(c.w, c.h, kWhite), reference(c.w, c.h, kWhite);
    raster::ScaleBitmap(TargetOf(fast), c.clip, s, c.dest, c.mode);
    raster::ScaleBitmapReference(TargetOf(reference), c.clip, s, c.dest, c.mode);
    EXPECT_TRUE(SamePicture(fast, reference, 1, true));
  }
}

TEST(Rasterizer, OtherPixelLayoutsAreConvertedOnTheWay) {
  // B_RGB15: x1 r5 g5 b5 little-endian; full red is 0x7c00.
  uint8 rgb15[4] = {0x00, 0x7c, 0x1f, 0x00};  // red, blue
  raster::Source s15{rgb15, 2, 1, 4, B_RGB15, nullptr};
  // B_CMAP8 through a palette.
  rgb_color palette[256] = {};
  palette[3] = {10, 20, 30, 255};
  uint8 cmap[4] = {3, 0, 0, 0};
  raster::Source s8{cmap, 1, 1, 4, B_CMAP8, palette};
  Picture p(3, 1, kWhite);
  raster::Target t = TargetOf(p);
  raster::CopyBitmap(t, raster::WholeTarget(t), s15, BPoint(0, 0), B_OP_COPY);
  raster::CopyBitmap(t, raster::WholeTarget(t), s8, BPoint(2, 0), B_OP_COPY);
  EXPECT_EQ(p.At(0, 0) & 0xffffff, 0xff0000u);
  EXPECT_EQ(p.At(1, 0) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(p.At(2, 0) & 0xffffff, 0x0a141eu);
}

TEST(Rasterizer, OtherPixelLayoutsScaleAsTheReferenceDoes) {
  // Rows of other layouts are converted while scaling, and rows shared by
  // neighbouring target rows are converted once: every layout, shrunk and
  // enlarged, copied and blended, matches the reference.
  const struct {
    color_space space;
    int32 bytes;
  } layouts[] = {{B_RGB15, 2}, {B_RGBA15, 2}, {B_RGB16, 2}, {B_RGB24, 3}, {B_CMAP8, 1}, {B_GRAY8, 1}};
  rgb_color palette[256];
  std::mt19937 rng(7);
  for (rgb_color& c : palette)
    c = {static_cast<uint8>(rng()), static_cast<uint8>(rng()), static_cast<uint8>(rng()), 255};
  uint32 seed = 300;
  for (const auto& layout : layouts) {
    for (const BRect dest : {BRect(0, 0, 16, 10), BRect(0, 0, 29, 21)}) {
      for (drawing_mode mode : {B_OP_COPY, B_OP_ALPHA}) {
        const int32 w = dest.right > 20 ? 7 : 93, h = dest.right > 20 ? 5 : 61;
        SCOPED_TRACE(testing::Message() << "layout " << layout.space << ", " << w << "x" << h << " into "
                                        << dest.right + 1 << "x" << dest.bottom + 1 << ", mode " << mode);
        std::vector<uint8> bits(static_cast<size_t>(w) * h * layout.bytes);
        std::mt19937 fill(seed++);
        for (uint8& b : bits)
          b = static_cast<uint8>(fill());
        raster::Source s{bits.data(), w, h, w * layout.bytes, layout.space, palette};
        Picture fast(30, 22, 0xff336699), reference(30, 22, 0xff336699);
        raster::ScaleBitmap(TargetOf(fast), raster::WholeTarget(TargetOf(fast)), s, dest, mode);
        raster::ScaleBitmapReference(TargetOf(reference), raster::WholeTarget(TargetOf(reference)), s, dest, mode);
        EXPECT_TRUE(SamePicture(fast, reference, 1, true));
      }
    }
  }
}

TEST(Rasterizer, UnusableSourcesDrawNothing) {
  Picture p(4, 4, kWhite), untouched(4, 4, kWhite);
  raster::Target t = TargetOf(p);
  raster::Source none;
  raster::CopyBitmap(t, raster::WholeTarget(t), none, BPoint(0, 0), B_OP_COPY);
  raster::ScaleBitmap(t, raster::WholeTarget(t), none, BRect(0, 0, 3, 3), B_OP_COPY);
  Picture src(2, 2);
  raster::ScaleBitmap(t, raster::WholeTarget(t), SourceOf(src), BRect(3, 3, 2, 2), B_OP_COPY);
  EXPECT_TRUE(SamePicture(p, untouched, 0, true));
}

namespace {

// What a scaling case draws: random bytes (every channel, alpha included),
// or a white page ruled every 10 rows and every 10 columns with 1-pixel
// black lines (thin lines over a large light area: the sums of the largest
// ratios).
enum class Content { kRandom, kRuledPage };

Picture ContentOf(Content content, int32 w, int32 h, uint32 seed) {
  if (content == Content::kRandom)
    return RandomPicture(w, h, seed);
  Picture p(w, h, kWhite);
  for (int32 y = 0; y < h; y++)
    for (int32 x = 0; x < w; x++)
      if (y % 10 == 0 || x % 10 == 0)
        p.Set(x, y, 0xff000000);
  return p;
}

struct Ratio {
  const char* what;
  int32 sw, sh;  // source
  int32 dw, dh;  // destination pixels
};

// Shrinking from 1:1 to 500:1 in x only, y only and both, at whole and odd
// ratios; enlarging likewise; and the two mixed.
std::vector<Ratio> RatioTable() {
  std::vector<Ratio> table;
  const struct {
    const char* name;
    double ratio;
  } shrink[] = {{"1:1", 1},     {"1.37:1", 1.37}, {"2:1", 2},     {"3.125:1", 3.125}, {"7.3:1", 7.3},
                {"28:1", 28},   {"41.7:1", 41.7}, {"60:1", 60},   {"90:1", 90},       {"128.4:1", 128.4},
                {"150:1", 150}, {"256:1", 256},   {"333.3:1", 333.3}, {"500:1", 500}};
  for (const auto& s : shrink) {
    const int32 big = static_cast<int32>(std::lround(3 * s.ratio));
    table.push_back({s.name, big, 5, 3, 5});   // x only
    table.push_back({s.name, 5, big, 5, 3});   // y only
    table.push_back({s.name, big, big, 3, 3});  // both
  }
  const struct {
    const char* name;
    int32 src, dst;
  } grow[] = {{"1:1.5", 4, 6}, {"1:2", 3, 6}, {"1:7", 3, 21}, {"1:28", 3, 84}, {"1:100", 3, 300}, {"1:500", 2, 1000}};
  for (const auto& g : grow) {
    table.push_back({g.name, g.src, 5, g.dst, 5});
    table.push_back({g.name, 5, g.src, 5, g.dst});
    table.push_back({g.name, g.src, g.src, g.dst, std::min(g.dst, 300)});
  }
  table.push_back({"x 150:1, y 1:7", 450, 3, 3, 21});
  table.push_back({"x 1:7, y 150:1", 3, 450, 21, 3});
  return table;
}

std::string Describe(const Ratio& r, Content content) {
  std::string axes = r.sw != r.dw && r.sh != r.dh ? "both axes" : r.sw != r.dw ? "x only" : "y only";
  return std::string(r.what) + " " + axes + " (" + std::to_string(r.sw) + "x" + std::to_string(r.sh) + " into " +
         std::to_string(r.dw) + "x" + std::to_string(r.dh) + ")" +
         (content == Content::kRuledPage ? ", ruled page" : ", random");
}

}  // namespace

TEST(Rasterizer, FastScalingMatchesTheReferenceUpTo500TimesEitherWay) {
  uint32 seed = 100;
  for (Content content : {Content::kRandom, Content::kRuledPage}) {
    for (const Ratio& r : RatioTable()) {
      SCOPED_TRACE(Describe(r, content));
      Picture src = ContentOf(content, r.sw, r.sh, seed++);
      Picture fast(r.dw, r.dh, 0xff204060), reference(r.dw, r.dh, 0xff204060);
      const BRect dest(0, 0, r.dw - 1, r.dh - 1);
      raster::ScaleBitmap(TargetOf(fast), raster::WholeTarget(TargetOf(fast)), SourceOf(src), dest, B_OP_COPY);
      raster::ScaleBitmapReference(TargetOf(reference), raster::WholeTarget(TargetOf(reference)), SourceOf(src),
                                   dest, B_OP_COPY);
      ASSERT_TRUE(SamePicture(fast, reference, 1, true));
    }
  }
}

TEST(Rasterizer, ARuledPageShrunkFarStaysTheGreyOfItsInk) {
  // One row in ten and one column in ten black: at a ratio that is a
  // multiple of ten every target pixel covers 81 % white, 0.81 * 255 =
  // 206.55, however far it is shrunk.
  for (int32 ratio : {30, 60, 90, 150, 300, 500}) {
    SCOPED_TRACE(testing::Message() << ratio << ":1");
    Picture page = ContentOf(Content::kRuledPage, 4 * ratio, 4 * ratio, 0);
    Picture out(4, 4);
    raster::ScaleBitmap(TargetOf(out), raster::WholeTarget(TargetOf(out)), SourceOf(page), BRect(0, 0, 3, 3),
                        B_OP_COPY);
    int darkest = 255, lightest = 0;
    for (int32 y = 0; y < 4; y++)
      for (int32 x = 0; x < 4; x++)
        for (int32 c = 0; c < 3; c++) {
          const int v = (out.At(x, y) >> (8 * c)) & 0xff;
          darkest = std::min(darkest, v);
          lightest = std::max(lightest, v);
        }
    EXPECT_GE(darkest, 206);
    EXPECT_LE(lightest, 207);
  }
}

namespace {

raster::Source AlphaSourceOf(const Picture& p) {
  raster::Source s = SourceOf(p);
  s.space = B_RGBA32;
  return s;
}

// Opaque red in the middle third of each axis; elsewhere transparent, with
// white stored under the transparency, as a PNG often keeps it.
Picture RedOnTransparentWhite(int32 w, int32 h) {
  Picture p(w, h, 0x00ffffff);
  p.Fill(w / 3, h / 3, 2 * w / 3 - 1, 2 * h / 3 - 1, kRedPixel);
  return p;
}

}  // namespace

TEST(Rasterizer, TransparentPixelsBlendOverTheTargetAndHideTheirColour) {
  // Drawn over black in B_OP_ALPHA, copied and scaled (down and up): the
  // white under the transparency never shows, so no pixel gets any green
  // or blue, and the red stays red.
  struct Case {
    const char* what;
    int32 sw, sh;
    BRect dest;  // null width: an unscaled copy at its left-top
    bool copy;
  };
  const Case cases[] = {
    {"copied", 30, 30, BRect(5, 5, 34, 34), true},
    {"shrunk 3.23:1", 97, 97, BRect(0, 0, 29, 29), false},
    {"shrunk 150.03:1", 4501, 30, BRect(0, 0, 29, 29), false},
    {"enlarged 1:4", 9, 9, BRect(2, 2, 37, 37), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture src = RedOnTransparentWhite(c.sw, c.sh);
    Picture out(40, 40, 0xff000000);
    raster::Target t = TargetOf(out);
    if (c.copy)
      raster::CopyBitmap(t, raster::WholeTarget(t), AlphaSourceOf(src), c.dest.LeftTop(), B_OP_ALPHA);
    else
      raster::ScaleBitmap(t, raster::WholeTarget(t), AlphaSourceOf(src), c.dest, B_OP_ALPHA);
    Picture expected = out;
    int red = 0;
    for (int32 y = 0; y < 40; y++)
      for (int32 x = 0; x < 40; x++) {
        expected.Set(x, y, out.At(x, y) & 0xffff0000);  // the same red, no green or blue
        red += (out.At(x, y) & 0xff0000) == 0xff0000;
      }
    EXPECT_TRUE(SamePicture(out, expected));
    EXPECT_GT(red, 9);
  }
}

TEST(Rasterizer, BlendedScalingMatchesTheReference) {
  // B_OP_ALPHA and B_OP_OVER of random straight-alpha pixels over a random
  // target, at the ratios of the table: fast and reference agree.
  uint32 seed = 500;
  for (drawing_mode mode : {B_OP_ALPHA, B_OP_OVER}) {
    for (const Ratio& r : RatioTable()) {
      if (static_cast<int64>(r.sw) * r.sh > 300000)
        continue;  // the reference blends slowly; the table's big cases are above
      SCOPED_TRACE(Describe(r, Content::kRandom) + (mode == B_OP_ALPHA ? ", B_OP_ALPHA" : ", B_OP_OVER"));
      Picture src = RandomPicture(r.sw, r.sh, seed++);
      // Some pixels fully transparent and some opaque, as pictures have.
      for (size_t i = 3; i < src.pixels.size(); i += 4)
        if (src.pixels[i] < 60)
          src.pixels[i] = 0;
        else if (src.pixels[i] > 200)
          src.pixels[i] = 255;
      Picture fast = RandomPicture(r.dw, r.dh, seed++);
      Picture reference = fast;
      const BRect dest(0, 0, r.dw - 1, r.dh - 1);
      raster::ScaleBitmap(TargetOf(fast), raster::WholeTarget(TargetOf(fast)), AlphaSourceOf(src), dest, mode);
      raster::ScaleBitmapReference(TargetOf(reference), raster::WholeTarget(TargetOf(reference)),
                                   AlphaSourceOf(src), dest, mode);
      ASSERT_TRUE(SamePicture(fast, reference, 1, true));
    }
  }
}

TEST(Rasterizer, OverSkipsOnlyFullyTransparentPixelsAndCopiesTheRest) {
  // B_OP_OVER as the platform defines it: a pixel of alpha 0 leaves the
  // target, any other is copied (colour and alpha), half-transparent ones
  // too.
  Picture src(3, 1);
  src.Set(0, 0, 0x00ffffff);
  src.Set(1, 0, 0x80ff0000);
  src.Set(2, 0, 0xff00ff00);
  Picture out(3, 1, 0xff000080);
  raster::Target t = TargetOf(out);
  raster::CopyBitmap(t, raster::WholeTarget(t), AlphaSourceOf(src), BPoint(0, 0), B_OP_OVER);
  EXPECT_EQ(out.At(0, 0), 0xff000080u);
  EXPECT_EQ(out.At(1, 0), 0x80ff0000u);
  EXPECT_EQ(out.At(2, 0), 0xff00ff00u);
  // Scaled by two, each source pixel keeps its own two target pixels.
  Picture wide(6, 1, 0xff000080);
  raster::Target tw = TargetOf(wide);
  raster::ScaleBitmap(tw, raster::WholeTarget(tw), AlphaSourceOf(src), BRect(0, 0, 5, 0), B_OP_OVER);
  EXPECT_EQ(wide.At(0, 0), 0xff000080u);
  EXPECT_EQ(wide.At(5, 0), 0xff00ff00u);
}

TEST(Fonts, WidthsGrowWithTextAndBoldIsWider) {
  EXPECT_EQ(be_plain_font->StringWidth(""), 0);
  float i = be_plain_font->StringWidth("i");
  float word = be_plain_font->StringWidth("Zivezerez");
  EXPECT_GT(i, 0);
  EXPECT_GT(word, 5 * i);
  EXPECT_GT(be_bold_font->StringWidth("Zivezerez"), word);
  EXPECT_FLOAT_EQ(be_plain_font->StringWidth("Zivezerez", 3), be_plain_font->StringWidth("Ziv"));
  font_height h;
  be_plain_font->GetHeight(&h);
  EXPECT_GT(h.ascent, 6);
  EXPECT_GT(h.descent, 1);
}

TEST(Fonts, DrawStringPaintsInTheHighColourAboveTheBaseline) {
  Picture p(60, 20, kWhite);
  raster::Target t = TargetOf(p);
  float end = be_plain_font->Draw(t, raster::WholeTarget(t), BPoint(2, 14), "Hi", -1, {0, 0, 0, 255});
  EXPECT_NEAR(end, 2 + be_plain_font->StringWidth("Hi"), 0.01);
  int dark = 0, belowBaseline = 0;
  for (int32 y = 0; y < 20; y++)
    for (int32 x = 0; x < 60; x++)
      if ((p.At(x, y) & 0xff) < 100) {
        dark++;
        if (y > 14)
          belowBaseline++;
        EXPECT_LE(x, static_cast<int32>(end) + 1);
      }
  EXPECT_GT(dark, 10);
  EXPECT_EQ(belowBaseline, 0);  // "Hi" has no descenders
}

TEST(Fonts, MalformedTextIsDrawnWithoutReadingPastIt) {
  const char bad[] = {'\xe2', '\x82', 'A', '\xff', '\xc3', 0};
  Picture p(80, 20, kWhite);
  raster::Target t = TargetOf(p);
  be_plain_font->Draw(t, raster::WholeTarget(t), BPoint(0, 14), bad, -1, {0, 0, 0, 255});
  EXPECT_GT(be_plain_font->StringWidth(bad), 0);
  // A length that ends inside a character.
  const char euro[] = "\xe2\x82\xac";
  EXPECT_GE(be_plain_font->StringWidth(euro, 2), 0);
}
