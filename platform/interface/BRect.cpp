/*
 * Shifts and insets change the rectangle in place and return it, so calls can be chained, while
 * the two set operators build a new one.
 */
#include "platform/interface/BRect.h"

#include <algorithm>
#include <cstdio>

void BPoint::ConstrainTo(const BRect& r)
{
  // The upper bound is never below r.left, because std::clamp needs ordered bounds. With the
  // default rectangle (0, 0, -1, -1) every point moves to (0, 0).
  x = std::clamp(x, r.left, std::max(r.left, r.right));
  y = std::clamp(y, r.top, std::max(r.top, r.bottom));
}

BRect& BRect::OffsetBy(float dx, float dy)
{
  left += dx; right += dx;
  top += dy; bottom += dy;
  return *this;
}

BRect& BRect::OffsetTo(float x, float y)
{
  // Right and bottom move first, while the old left and top still give the distance.
  right += x - left; bottom += y - top;
  left = x; top = y;
  return *this;
}

BRect& BRect::InsetBy(float dx, float dy)
{
  left += dx; right -= dx;
  top += dy; bottom -= dy;
  return *this;
}

bool BRect::Intersects(const BRect& r) const
{
  return IsValid() && r.IsValid() && left <= r.right && r.left <= right && top <= r.bottom &&
         r.top <= bottom;
}

BRect BRect::operator&(const BRect& r) const
{
  return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
               std::min(bottom, r.bottom));
}

BRect BRect::operator|(const BRect& r) const
{
  return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
               std::max(bottom, r.bottom));
}

void BRect::PrintToStream() const
{
  std::printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}
