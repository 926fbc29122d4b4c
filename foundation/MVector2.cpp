/*
 * Does two-component arithmetic in double and rounds to float as each component is stored. The
 * compound operators are built on the plain ones, and Norm gets its length through Mag, SquaredMag
 * and Dot, so Dot's rounding reaches all of them. Rotate alone keeps state outside the vector.
 */
#include "foundation/MVector2.h"

#include <cmath>

namespace {

// The cosine and sine of the angle the last Rotate used, reused while the
// angle stays within 0.000001 of it. Each thread keeps its own cache, so
// vectors may rotate on several threads without sharing state.
struct RotationCache {
	bool computed = false;
	float angle = 0.0f;
	float cosine = 1.0f;
	float sine = 0.0f;
};

thread_local RotationCache sCache;

}  // namespace

MVector2 MVector2::operator()(float newX, float newY)
{
	x = newX;
	y = newY;
	return *this;
}

MVector2 MVector2::operator+(const MVector2& o) const
{
	return MVector2(float(double(x) + o.x), float(double(y) + o.y));
}

MVector2 MVector2::operator-(const MVector2& o) const
{
	return MVector2(float(double(x) - o.x), float(double(y) - o.y));
}

// Changes this vector but returns a copy, so (a += b) += c adds only b to a.
MVector2 MVector2::operator+=(const MVector2& o)
{
	return *this = *this + o;
}

MVector2 MVector2::operator-=(const MVector2& o)
{
	return *this = *this - o;
}

MVector2 MVector2::operator*(float s) const
{
	return MVector2(float(double(x) * s), float(double(y) * s));
}

MVector2 MVector2::operator/(float s) const
{
	return MVector2(float(double(x) / s), float(double(y) / s));
}

MVector2 MVector2::operator*=(float s)
{
	return *this = *this * s;
}

MVector2 MVector2::operator/=(float s)
{
	return *this = *this / s;
}

float MVector2::Dot(const MVector2& o) const
{
	return float(double(x) * o.x + double(y) * o.y);
}

float MVector2::SquaredMag() const
{
	return Dot(*this);
}

float MVector2::Mag() const
{
	return float(std::sqrt(double(SquaredMag())));
}

MVector2 MVector2::Norm() const
{
	float length = Mag();
	// Dot rounds the squared length to float, so a tiny vector such as (1e-30, 0) also has length
	// 0 here.
	if (length == 0.0f)
		return MVector2(0.0f, 1.0f);
	double scale = 1.0 / length;
	return MVector2(float(x * scale), float(y * scale));
}

MVector2 MVector2::NormMe()
{
	return *this = Norm();
}

void MVector2::GetOrthogonal(MVector2* out) const
{
	if (out != nullptr)
		*out = MVector2(-y, x);
}

void MVector2::Rotate(float angle)
{
	// The stored angle moves only on a recompute, so a run of tiny increases cannot drift past the
	// tolerance.
	if (!sCache.computed || std::fabs(double(angle) - sCache.angle) > 0.000001) {
		sCache.computed = true;
		sCache.angle = angle;
		sCache.cosine = float(std::cos(double(angle)));
		sCache.sine = float(std::sin(double(angle)));
	}
	double c = sCache.cosine;
	double s = sCache.sine;
	// Both results need the old x and y, so neither is stored until both are known.
	double newX = c * x - s * y;
	double newY = c * y + s * x;
	x = float(newX);
	y = float(newY);
}

MVector2 operator*(float s, const MVector2& v)
{
	return v * s;
}

MVector2 operator/(float s, const MVector2& v)
{
	return v / s;
}
