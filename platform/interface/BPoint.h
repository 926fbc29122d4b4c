#pragma once

// A position in a view, a window or on the screen, in float pixel
// coordinates: x grows to the right, y downwards.

class BRect;

class BPoint {
public:
  float x = 0;
  float y = 0;

  constexpr BPoint() = default;
  constexpr BPoint(float ax, float ay) : x(ax), y(ay) {}

  void Set(float ax, float ay) { x = ax; y = ay; }
  // Moves the point onto the nearest position inside r.
  void ConstrainTo(const BRect& r);

  constexpr BPoint operator+(const BPoint& o) const { return {x + o.x, y + o.y}; }
  constexpr BPoint operator-(const BPoint& o) const { return {x - o.x, y - o.y}; }
  constexpr BPoint operator-() const { return {-x, -y}; }
  BPoint& operator+=(const BPoint& o) { x += o.x; y += o.y; return *this; }
  BPoint& operator-=(const BPoint& o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const BPoint& o) const { return !(*this == o); }
};

inline constexpr BPoint B_ORIGIN(0, 0);
