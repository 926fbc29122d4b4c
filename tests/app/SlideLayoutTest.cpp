// The slideshow's geometry without a display: the thumbnail grid, the
// cells, and where a picture goes in an area (centred, never enlarged,
// shrunk to fit with its aspect ratio kept).

#include <gtest/gtest.h>

#include "app/SlideLooper.h"

TEST(SlideLayout, GridColumnsAreTheNearestIntegerToTheRootAndRowsGrowToFit) {
  struct Case {
    int32 count, columns, rows;
  };
  const Case cases[] = {
    {1, 1, 1},   {2, 1, 2},   {3, 2, 2},   {4, 2, 2},   {5, 2, 3},   {6, 2, 3},   {7, 3, 3},
    {9, 3, 3},   {10, 3, 4},  {12, 3, 4},  {13, 4, 4},  {16, 4, 4},  {17, 4, 5},  {20, 4, 5},
    {21, 5, 5},  {30, 5, 6},  {42, 6, 7},  {100, 10, 10},
  };
  for (const Case& c : cases) {
    int32 columns = 0, rows = 0;
    SlideLooper::Grid(c.count, &columns, &rows);
    EXPECT_EQ(columns, c.columns) << c.count << " entries";
    EXPECT_EQ(rows, c.rows) << c.count << " entries";
    EXPECT_GE(columns * rows, c.count);
  }
}

TEST(SlideLayout, CellsFillRowsLeftToRightAndAreInsetByFour) {
  // Three entries on a 208 x 208 sheet: two columns, two rows of 104.
  EXPECT_EQ(SlideLooper::Cell(0, 3, 208, 208), BRect(4, 4, 100, 100));
  EXPECT_EQ(SlideLooper::Cell(1, 3, 208, 208), BRect(108, 4, 204, 100));
  EXPECT_EQ(SlideLooper::Cell(2, 3, 208, 208), BRect(4, 108, 100, 204));
  // Two entries are one column of two rows.
  EXPECT_EQ(SlideLooper::Cell(1, 2, 100, 200), BRect(4, 104, 96, 196));
  // Fractional cells stay fractional.
  EXPECT_EQ(SlideLooper::Cell(4, 7, 100, 100), BRect(100.f / 3 + 4, 100.f / 3 + 4, 200.f / 3 - 4, 200.f / 3 - 4));
}

TEST(SlideLayout, APictureIsCentredNeverEnlargedAndShrunkToFit) {
  struct Case {
    const char* what;
    long width, height;
    BRect area;
    bool scaled;
    BRect expected;  // unscaled: its left-top is the corner
  };
  const BRect cell(0, 0, 200, 200);
  const Case cases[] = {
    {"100 x 50 fits: unscaled, centred", 100, 50, cell, false, BRect(50, 75, 149, 124)},
    {"400 x 100 is 201 wide and 50.25 high, centred vertically", 400, 100, cell, true,
     BRect(-0.5f, 74.875f, 200.5f, 125.125f)},
    {"100 x 400 touches top and bottom", 100, 400, cell, true, BRect(74.875f, -0.5f, 125.125f, 200.5f)},
    {"201 x 201 just fits", 201, 201, cell, false, BRect(-0.5f, -0.5f, 199.5f, 199.5f)},
    {"202 x 10 is shrunk", 202, 10, cell, true, BRect(-0.5f, 100 - 201.f / 202 * 10 / 2, 200.5f, 100 + 201.f / 202 * 10 / 2)},
    {"in an offset cell", 100, 50, BRect(4, 4, 204, 204), false, BRect(54, 79, 153, 128)},
    {"odd sizes are not rounded", 101, 51, BRect(0, 0, 1023, 767), false, BRect(461, 358, 561, 408)},
  };
  for (const Case& c : cases) {
    bool scaled = !c.scaled;
    BRect r = SlideLooper::Place(c.width, c.height, c.area, &scaled);
    EXPECT_EQ(scaled, c.scaled) << c.what;
    if (c.scaled) {
      EXPECT_FLOAT_EQ(r.left, c.expected.left) << c.what;
      EXPECT_FLOAT_EQ(r.top, c.expected.top) << c.what;
      EXPECT_FLOAT_EQ(r.right, c.expected.right) << c.what;
      EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom) << c.what;
    } else {
      EXPECT_EQ(r.LeftTop(), c.expected.LeftTop()) << c.what;
    }
  }
}

TEST(SlideLayout, DegenerateCellsGiveNoDrawableRectangle) {
  // A sheet far too small for its entries: the inset cell is inverted.
  BRect cell = SlideLooper::Cell(0, 100, 50, 50);
  EXPECT_FALSE(cell.IsValid());
  EXPECT_FALSE(cell.Contains(BPoint(2, 2)));
  bool scaled = false;
  EXPECT_FALSE(SlideLooper::Place(300, 200, cell, &scaled).IsValid());
  EXPECT_FALSE(SlideLooper::Cell(0, 0, 100, 100).IsValid());
}
