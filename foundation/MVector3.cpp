/*
 * Does three-component arithmetic in double and rounds to float on storing, with the compound
 * operators built on the plain ones. Norm depends on Dot through Mag, and GetOrthogonals depends
 * in turn on Norm and Cross. Rotate works in place and keeps its sine and cosine in a per-thread
 * cache.
 */
#include "foundation/MVector3.h"

#include <cmath>

namespace {

// The cosine and sine of the angle and axis the last Rotate used, reused
// while the axis is the same and the angle stays within 0.000001 of it.
// Each thread keeps its own cache, apart from MVector2's.
struct RotationCache {
	bool computed = false;
	int axis = -1;
	float angle = 0.0f;
	float cosine = 1.0f;
	float sine = 0.0f;
};

thread_local RotationCache sCache;

}  // namespace

MVector3 MVector3::operator()(float newX, float newY, float newZ)
{
	x = newX;
	y = newY;
	z = newZ;
	return *this;
}

MVector3 MVector3::operator+(const MVector3& o) const
{
	return MVector3(float(double(x) + o.x), float(double(y) + o.y), float(double(z) + o.z));
}

MVector3 MVector3::operator-(const MVector3& o) const
{
	return MVector3(float(double(x) - o.x), float(double(y) - o.y), float(double(z) - o.z));
}

MVector3 MVector3::operator+=(const MVector3& o)
{
	return *this = *this + o;
}

MVector3 MVector3::operator-=(const MVector3& o)
{
	return *this = *this - o;
}

MVector3 MVector3::operator*(float s) const
{
	return MVector3(float(double(x) * s), float(double(y) * s), float(double(z) * s));
}

MVector3 MVector3::operator/(float s) const
{
	return MVector3(float(double(x) / s), float(double(y) / s), float(double(z) / s));
}

MVector3 MVector3::operator*=(float s)
{
	return *this = *this * s;
}

MVector3 MVector3::operator/=(float s)
{
	return *this = *this / s;
}

float MVector3::Dot(const MVector3& o) const
{
	return float(double(x) * o.x + double(y) * o.y + double(z) * o.z);
}

// Right-handed: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1). Parallel vectors give zero, which Norm
// would then turn into (0, 0, 1).
MVector3 MVector3::Cross(const MVector3& o) const
{
	return MVector3(float(double(y) * o.z - double(z) * o.y),
		float(double(z) * o.x - double(x) * o.z),
		float(double(x) * o.y - double(y) * o.x));
}

float MVector3::SquaredMag() const
{
	return Dot(*this);
}

float MVector3::Mag() const
{
	return float(std::sqrt(double(SquaredMag())));
}

MVector3 MVector3::Norm() const
{
	float length = Mag();
	if (length == 0.0f)
		return MVector3(0.0f, 0.0f, 1.0f);
	double scale = 1.0 / length;
	return MVector3(float(x * scale), float(y * scale), float(z * scale));
}

MVector3 MVector3::NormMe()
{
	return *this = Norm();
}

void MVector3::Rotate(Mt_axis axis, float angle)
{
	// Tested before the cache is touched, so a rejected axis leaves the cached entry usable.
	if (axis != M_X_AXIS && axis != M_Y_AXIS && axis != M_Z_AXIS)
		return;
	if (!sCache.computed || sCache.axis != axis
		|| std::fabs(double(angle) - sCache.angle) > 0.000001) {
		sCache.computed = true;
		sCache.axis = axis;
		sCache.angle = angle;
		sCache.cosine = float(std::cos(double(angle)));
		sCache.sine = float(std::sin(double(angle)));
	}
	double c = sCache.cosine;
	double s = sCache.sine;
	// The component along the axis keeps its old value. A positive angle turns y towards z about
	// X, z towards x about Y, and x towards y about Z.
	double newX = x;
	double newY = y;
	double newZ = z;
	switch (axis) {
		case M_X_AXIS:
			newY = c * y - s * z;
			newZ = c * z + s * y;
			break;
		case M_Y_AXIS:
			newX = c * x + s * z;
			newZ = c * z - s * x;
			break;
		case M_Z_AXIS:
			newX = c * x - s * y;
			newY = c * y + s * x;
			break;
	}
	x = float(newX);
	y = float(newY);
	z = float(newZ);
}

void MVector3::GetOrthogonals(MVector3* u, MVector3* v) const
{
	// Both pointers are needed, or neither is written. u must not be this vector, which is read
	// again after *u is stored.
	if (u == nullptr || v == nullptr)
		return;
	if (x == 0.0f && y == 0.0f && z == 0.0f) {
		*u = MVector3(1.0f, 0.0f, 0.0f);
		*v = MVector3(0.0f, 1.0f, 0.0f);
		return;
	}
	// Solving for the largest component keeps the division well away from
	// zero; the other two are fixed at -1, which makes the dot product 0.
	float ax = std::fabs(x);
	float ay = std::fabs(y);
	float az = std::fabs(z);
	// On a tie x goes before y and y before z. For (1, 2, 4) the last branch gives (-1, -1, 0.75),
	// whose dot product with it is -1 - 2 + 3 = 0.
	if (ax >= ay && ax >= az)
		*u = MVector3(float((double(y) + z) / x), -1.0f, -1.0f);
	else if (ay >= az)
		*u = MVector3(-1.0f, float((double(x) + z) / y), -1.0f);
	else
		*u = MVector3(-1.0f, -1.0f, float((double(x) + y) / z));
	// u is already perpendicular to this vector, so their cross product is perpendicular to both
	// and needs only scaling to unit length.
	u->NormMe();
	*v = u->Cross(*this).Norm();
}

MVector3 operator*(float s, const MVector3& v)
{
	return v * s;
}

MVector3 operator/(float s, const MVector3& v)
{
	return v / s;
}
