#pragma once

// MVector2: a plain two-component single-precision vector, copied freely and
// returned by value. Arithmetic runs in double precision and is stored back
// as float; lengths are rounded to float before they are used.

class MVector2 {
public:
	MVector2(float x = 0.0f, float y = 0.0f) : x(x), y(y) {}

	MVector2 operator()(float newX, float newY);

	MVector2 operator+(const MVector2& o) const;
	MVector2 operator-(const MVector2& o) const;
	MVector2 operator+=(const MVector2& o);
	MVector2 operator-=(const MVector2& o);
	MVector2 operator*(float s) const;
	MVector2 operator/(float s) const;
	MVector2 operator*=(float s);
	MVector2 operator/=(float s);

	float Dot(const MVector2& o) const;
	float SquaredMag() const;
	float Mag() const;
	// A zero-length vector normalises to (0, 1).
	MVector2 Norm() const;
	MVector2 NormMe();

	// out = this vector turned a quarter turn counter-clockwise.
	void GetOrthogonal(MVector2* out) const;
	// Rotates in place by angle radians; the cosine and sine of the last
	// angle are cached (see MVector2.cpp).
	void Rotate(float angle);

	float x;
	float y;
};

MVector2 operator*(float s, const MVector2& v);
// Divides every component of v by s: the same as v / s.
MVector2 operator/(float s, const MVector2& v);
