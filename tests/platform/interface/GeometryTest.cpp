/*
 * Checks BRect arithmetic with edges that belong to the rectangle, and the clamping of a point
 * into one.
 */
#include <gtest/gtest.h>

#include "platform/interface/BRect.h"

TEST(BRect, InclusiveSizesAndValidity)
{
  BRect r(0, 0, 9, 4);
  EXPECT_TRUE(r.IsValid());
  // Right minus left: 9, though columns 0 to 9 are ten.
  EXPECT_FLOAT_EQ(r.Width(), 9);
  EXPECT_EQ(r.IntegerHeight(), 4);
  EXPECT_FALSE(BRect().IsValid());
  EXPECT_TRUE(r.Contains(BPoint(9, 4)));
  EXPECT_FALSE(r.Contains(BPoint(9.5f, 4)));
}

TEST(BRect, IntersectionUnionAndMoves)
{
  BRect a(0, 0, 10, 10), b(5, 5, 20, 20);
  EXPECT_EQ(a & b, BRect(5, 5, 10, 10));
  EXPECT_EQ(a | b, BRect(0, 0, 20, 20));
  // Left edge 11 lies past a's right edge 10, so nothing overlaps.
  EXPECT_FALSE((a & BRect(11, 0, 12, 1)).IsValid());
  EXPECT_FALSE(a.Intersects(BRect(11, 0, 12, 1)));
  EXPECT_EQ(a.OffsetToCopy(3, 4), BRect(3, 4, 13, 14));
  EXPECT_EQ(a.InsetByCopy(2, 1), BRect(2, 1, 8, 9));
  BPoint p(-5, 30);
  // Each coordinate moves to the nearest edge: -5 to 0, 30 to 10.
  p.ConstrainTo(a);
  EXPECT_EQ(p, BPoint(0, 10));
}
