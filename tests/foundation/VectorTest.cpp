/*
 * Checks the arithmetic, normalising and rotation of the 2D and 3D vectors and the growth of the
 * bounding box against values worked out by hand. Components go through the ExpectNear helpers,
 * which allow a small absolute error; the rotation cache is instead compared exactly, because a
 * reused sine and cosine must give identical floats. That cache outlives a single vector, so the
 * order of the Rotate calls within a test decides what is reused.
 */
#include "foundation/MBBox.h"
#include "foundation/MVector2.h"
#include "foundation/MVector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

constexpr float kPi = 3.14159265358979f;

void ExpectNear(const MVector2& v, float x, float y, float tolerance = 1e-6f)
{
	EXPECT_NEAR(v.x, x, tolerance);
	EXPECT_NEAR(v.y, y, tolerance);
}

void ExpectNear(const MVector3& v, float x, float y, float z, float tolerance = 1e-6f)
{
	EXPECT_NEAR(v.x, x, tolerance);
	EXPECT_NEAR(v.y, y, tolerance);
	EXPECT_NEAR(v.z, z, tolerance);
}

TEST(MVector2, Arithmetic)
{
	MVector2 a(4, 6);
	MVector2 b(1, -2);
	ExpectNear(a + b, 5, 4);
	ExpectNear(a - b, 3, 8);
	ExpectNear(a * 0.5f, 2, 3);
	ExpectNear(0.5f * a, 2, 3);
	ExpectNear(a / 2, 2, 3);
	ExpectNear(2 / a, 2, 3);  // the same as a / 2
	EXPECT_FLOAT_EQ(a.Dot(b), -8);
	EXPECT_FLOAT_EQ(a.SquaredMag(), 52);

	// Each compound operator is checked through its return value and also changes c, so every line
	// starts from the result of the one before.
	MVector2 c(1, 1);
	ExpectNear(c += b, 2, -1);
	ExpectNear(c, 2, -1);
	ExpectNear(c -= b, 1, 1);
	ExpectNear(c *= 3, 3, 3);
	ExpectNear(c /= 3, 1, 1);
	ExpectNear(c(7, 8), 7, 8);
	ExpectNear(c, 7, 8);
}

TEST(MVector2, MagnitudeAndNormalisation)
{
	MVector2 v(3, 4);
	EXPECT_FLOAT_EQ(v.Mag(), 5);
	// Norm returns a unit copy and leaves v at (3, 4), while NormMe changes v itself. A zero
	// vector has no direction, and both then give (0, 1).
	ExpectNear(v.Norm(), 0.6f, 0.8f);
	ExpectNear(v, 3, 4);
	ExpectNear(v.NormMe(), 0.6f, 0.8f);
	ExpectNear(v, 0.6f, 0.8f);
	MVector2 zero;
	ExpectNear(zero.Norm(), 0, 1);
	ExpectNear(zero.NormMe(), 0, 1);

	MVector2 out;
	MVector2(1, 0).GetOrthogonal(&out);
	ExpectNear(out, 0, 1);
	// The result is (-y, x) at the original length: (2, 3) becomes (-3, 2), not a unit vector.
	MVector2(2, 3).GetOrthogonal(&out);
	ExpectNear(out, -3, 2);
}

TEST(MVector2, RotateAndItsCache)
{
	MVector2 v(1, 0);
	v.Rotate(kPi / 2);
	ExpectNear(v, 0, 1);
	v.Rotate(kPi / 2);
	ExpectNear(v, -1, 0);

	// An angle within 0.000001 of the last reuses its cosine and sine.
	MVector2 cached(1, 0);
	cached.Rotate(0.5f);
	cached.Rotate(0.5000005f);
	MVector2 twice(1, 0);
	twice.Rotate(0.5f);
	twice.Rotate(0.5f);
	EXPECT_EQ(cached.x, twice.x);
	EXPECT_EQ(cached.y, twice.y);
	MVector2 fresh(1, 0);
	fresh.Rotate(0.5f);
	fresh.Rotate(0.6f);
	ExpectNear(fresh, std::cos(1.1f), std::sin(1.1f));

	// The first rotation of a thread computes even an angle near 0, where
	// the cache starts.
	MVector2 small(1, 0);
	// A new thread is needed because this one has already rotated. Taking an angle of 0 from the
	// cache would leave y at 0, which the 1e-9 tolerance rejects. The join makes the result ready
	// before it is read.
	std::thread([&small] { small.Rotate(5e-7f); }).join();
	EXPECT_NEAR(small.y, 5e-7f, 1e-9f);
}

TEST(MVector3, Arithmetic)
{
	MVector3 a(2, 4, 6);
	MVector3 b(1, 0, -1);
	ExpectNear(a + b, 3, 4, 5);
	ExpectNear(a - b, 1, 4, 7);
	ExpectNear(a * 2, 4, 8, 12);
	ExpectNear(2 * a, 4, 8, 12);
	ExpectNear(a / 2, 1, 2, 3);
	ExpectNear(2 / a, 1, 2, 3);
	EXPECT_FLOAT_EQ(a.Dot(b), -4);
	ExpectNear(MVector3(1, 0, 0).Cross(MVector3(0, 1, 0)), 0, 0, 1);
	ExpectNear(a.Cross(b), -4, 8, -4);
	MVector3 c = a;
	ExpectNear(c += b, 3, 4, 5);
	ExpectNear(c -= b, 2, 4, 6);
	ExpectNear(c *= 0.5f, 1, 2, 3);
	ExpectNear(c /= 0.5f, 2, 4, 6);
	ExpectNear(c(1, 2, 3), 1, 2, 3);
}

TEST(MVector3, MagnitudeAndNormalisation)
{
	EXPECT_FLOAT_EQ(MVector3(2, 3, 6).Mag(), 7);
	ExpectNear(MVector3(0, 3, 4).Norm(), 0, 0.6f, 0.8f);
	ExpectNear(MVector3().Norm(), 0, 0, 1);
	MVector3 v(0, 0, -5);
	ExpectNear(v.NormMe(), 0, 0, -1);
	ExpectNear(v, 0, 0, -1);
}

TEST(MVector3, RotateAboutEachAxis)
{
	// A quarter turn takes x to y about Z, y to z about X and z to x about Y. Axis value 3 names
	// none of the three and must leave the vector alone.
	const struct {
		MVector3 start;
		Mt_axis axis;
		MVector3 expected;
	} cases[] = {
		{{1, 0, 0}, M_Z_AXIS, {0, 1, 0}},
		{{1, 0, 0}, M_Y_AXIS, {0, 0, -1}},
		{{0, 1, 0}, M_X_AXIS, {0, 0, 1}},
		{{0, 0, 1}, M_Y_AXIS, {1, 0, 0}},
		{{1, 2, 3}, Mt_axis(3), {1, 2, 3}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(int(c.axis));
		MVector3 v = c.start;
		v.Rotate(c.axis, kPi / 2);
		ExpectNear(v, c.expected.x, c.expected.y, c.expected.z);
	}

	// The cache holds while the axis stays; another axis computes afresh.
	MVector3 same(1, 0, 0);
	same.Rotate(M_Z_AXIS, 0.5f);
	same.Rotate(M_Z_AXIS, 0.5000005f);
	MVector3 twice(1, 0, 0);
	twice.Rotate(M_Z_AXIS, 0.5f);
	twice.Rotate(M_Z_AXIS, 0.5f);
	EXPECT_EQ(same.x, twice.x);
	EXPECT_EQ(same.y, twice.y);

	MVector3 other(0, 1, 0);
	MVector3 warm(1, 0, 0);
	warm.Rotate(M_Z_AXIS, 0.5f);
	// The angle is close enough to the cached 0.5 to be reused, but the axis differs. A stale sine
	// would be off by about 4e-7, some 14 float steps, where EXPECT_FLOAT_EQ allows four.
	other.Rotate(M_X_AXIS, 0.5000005f);
	EXPECT_FLOAT_EQ(other.y, float(std::cos(double(0.5000005f))));
	EXPECT_FLOAT_EQ(other.z, float(std::sin(double(0.5000005f))));
}

TEST(MVector3, GetOrthogonalsGivesAUnitFrame)
{
	MVector3 u, v;
	MVector3(0, 0, 1).GetOrthogonals(&u, &v);
	ExpectNear(u, -1 / std::sqrt(2.0f), -1 / std::sqrt(2.0f), 0);
	MVector3(0, 0, 0).GetOrthogonals(&u, &v);
	ExpectNear(u, 1, 0, 0);
	ExpectNear(v, 0, 1, 0);

	const MVector3 vectors[] = {
		{0, 0, 1}, {1, 0, 0}, {0, -3, 0}, {1, 1, 1}, {-2, 5, 0.5f}, {1e-3f, 2e-3f, -4e-3f},
		{7, -7, 7},
	};
	for (const MVector3& w : vectors) {
		SCOPED_TRACE(testing::Message() << w.x << "," << w.y << "," << w.z);
		w.GetOrthogonals(&u, &v);
		EXPECT_NEAR(u.Mag(), 1, 1e-5);
		EXPECT_NEAR(v.Mag(), 1, 1e-5);
		EXPECT_NEAR(u.Dot(v), 0, 1e-5);
		// Dividing by the length of w leaves the cosine of the angle, so one tolerance suits
		// lengths from about 0.005 to 12.
		EXPECT_NEAR(u.Dot(w) / w.Mag(), 0, 1e-5);
		EXPECT_NEAR(v.Dot(w) / w.Mag(), 0, 1e-5);
	}
}

TEST(MBBox, GrowsToEncloseItsPoints)
{
	MBBox box;
	EXPECT_TRUE(box.empty);
	MVector3 p(2, 3, 4);
	box.AccumulatePoint(p);
	EXPECT_FALSE(box.empty);
	ExpectNear(box.min, 2, 3, 4);
	ExpectNear(box.max, 2, 3, 4);
	box.AccumulatePoint(MVector3(-1, 5, 4));
	ExpectNear(box.min, -1, 3, 4);
	ExpectNear(box.max, 2, 5, 4);

	box.Clear();
	EXPECT_TRUE(box.empty);
	// The cleared box is inside out, so the first ordinary point lowers min and raises max and
	// becomes both corners.
	ExpectNear(box.min, 1000000, 1000000, 1000000);
	ExpectNear(box.max, -1000000, -1000000, -1000000);
	// Beyond the starting bound only one side moves: min.x stays at 1000000 because 2000000 is not
	// below it.
	box.AccumulatePoint(MVector3(2000000, 0, 0));
	EXPECT_EQ(box.min.x, 1000000);
	EXPECT_EQ(box.max.x, 2000000);
}

}  // namespace
