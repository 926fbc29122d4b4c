#pragma once

// A rectangle in float pixel coordinates. Edges are inclusive: the rectangle
// (0, 0, 9, 9) covers 10 x 10 pixels, so Width() is right - left (9) and
// IntegerWidth() rounds that up. A rectangle whose right is left of its
// left (or bottom above top) is invalid; the default rectangle is invalid.

#include <cmath>

#include "platform/interface/BPoint.h"
#include "platform/support/SupportDefs.h"

class BRect {
public:
  float left = 0;
  float top = 0;
  float right = -1;
  float bottom = -1;

  constexpr BRect() = default;
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr BRect(BPoint leftTop, BPoint rightBottom)
    : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

  void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }

  constexpr bool IsValid() const { return left <= right && top <= bottom; }
  constexpr float Width() const { return right - left; }
  constexpr float Height() const { return bottom - top; }
  int32 IntegerWidth() const { return static_cast<int32>(std::ceil(right - left)); }
  int32 IntegerHeight() const { return static_cast<int32>(std::ceil(bottom - top)); }

  constexpr BPoint LeftTop() const { return {left, top}; }
  constexpr BPoint RightBottom() const { return {right, bottom}; }
  constexpr BPoint LeftBottom() const { return {left, bottom}; }
  constexpr BPoint RightTop() const { return {right, top}; }

  void SetLeftTop(BPoint p) { left = p.x; top = p.y; }
  void SetRightBottom(BPoint p) { right = p.x; bottom = p.y; }

  BRect& OffsetBy(float dx, float dy);
  BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
  BRect& OffsetTo(float x, float y);
  BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
  BRect& InsetBy(float dx, float dy);
  BRect OffsetByCopy(float dx, float dy) const { BRect r(*this); return r.OffsetBy(dx, dy); }
  BRect OffsetToCopy(float x, float y) const { BRect r(*this); return r.OffsetTo(x, y); }
  BRect InsetByCopy(float dx, float dy) const { BRect r(*this); return r.InsetBy(dx, dy); }

  constexpr bool Contains(BPoint p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  constexpr bool Contains(const BRect& r) const {
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
  }
  bool Intersects(const BRect& r) const;

  // Intersection; invalid when the rectangles do not meet.
  BRect operator&(const BRect& r) const;
  // The smallest rectangle holding both.
  BRect operator|(const BRect& r) const;

  constexpr bool operator==(const BRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  constexpr bool operator!=(const BRect& r) const { return !(*this == r); }

  void PrintToStream() const;
};
