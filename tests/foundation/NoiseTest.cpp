#include "foundation/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The points where the noise's own offsets bring a lattice coordinate to
// exactly zero, so the value there is a table entry.
const MVector3 kLatticeOrigin(-0.001209f, -0.001306f, -0.001413f);

TEST(Noise, TableIsBuiltFromSeed666AndLeavesRandThere)
{
	Mr_Noise(MVector3(0, 0, 0), 1, 1);
	int next = std::rand();
	std::srand(666);
	std::vector<float> table(32 * 32 * 32);
	for (float& entry : table)
		entry = float(2.0 * std::rand() / 2147483648.0 - 1.0);
	EXPECT_EQ(std::rand(), next);
	// Leave the generator where the build left it, for a repeated run.
	std::srand(666);
	for (size_t i = 0; i < table.size(); i++)
		std::rand();

	// Flat index i * 1024 + j * 32 + k for lattice x, y, z.
	const struct {
		int i, j, k;
	} corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 7, 9}};
	for (const auto& c : corners) {
		MVector3 p = kLatticeOrigin + MVector3(float(c.i), float(c.j), float(c.k));
		EXPECT_NEAR(Mr_Noise(p, 1, 1), table[c.i * 1024 + c.j * 32 + c.k], 2e-4)
			<< c.i << "," << c.j << "," << c.k;
	}
	for (float entry : table) {
		ASSERT_GE(entry, -1.0f);
		ASSERT_LE(entry, 1.0f);
	}
}

TEST(Noise, IsRepeatableBoundedAndScalesWithAmplitude)
{
	uint32_t seed = 7;
	auto next = [&seed]() {
		seed = seed * 1664525u + 1013904223u;
		return float(seed >> 8) / float(1 << 24);
	};
	for (int i = 0; i < 2000; i++) {
		MVector3 p((next() - 0.5f) * 200, (next() - 0.5f) * 200, (next() - 0.5f) * 200);
		float value = Mr_Noise(p, 1, 1);
		ASSERT_EQ(value, Mr_Noise(p, 1, 1));
		ASSERT_GE(value, -1.0f);
		ASSERT_LT(value, 1.0f);
		ASSERT_EQ(Mr_Noise(p, 0, 1), 0.0f);
		ASSERT_FLOAT_EQ(Mr_Noise(p, 2.5f, 1), 2.5f * value);
	}
}

TEST(Noise, IsContinuousAcrossCellFaces)
{
	// Approach whole (and negative whole) lattice coordinates from both
	// sides, in each direction in turn.
	const float faces[] = {1, 2, 17, 31, 32, -1, -5, -32};
	for (int axis = 0; axis < 3; axis++) {
		for (float face : faces) {
			MVector3 below(4.3f, 7.6f, 2.2f);
			MVector3 above = below;
			float* b = axis == 0 ? &below.x : axis == 1 ? &below.y : &below.z;
			float* a = axis == 0 ? &above.x : axis == 1 ? &above.y : &above.z;
			const float offset = axis == 0 ? 0.001209f : axis == 1 ? 0.001306f : 0.001413f;
			*b = face - offset - 1e-4f;
			*a = face - offset + 1e-4f;
			EXPECT_NEAR(Mr_Noise(below, 1, 1), Mr_Noise(above, 1, 1), 1e-3)
				<< "axis " << axis << " face " << face;
		}
	}
}

TEST(Noise, RepeatsWithPeriod32OverFrequency)
{
	const float frequencies[] = {1, 0.5f, 2, 0.25f};
	for (float f : frequencies) {
		MVector3 p(1.37f, -2.71f, 5.5f);
		float period = 32 / f;
		float value = Mr_Noise(p, 1, f);
		EXPECT_NEAR(Mr_Noise(p + MVector3(period, 0, 0), 1, f), value, 1e-3) << f;
		EXPECT_NEAR(Mr_Noise(p + MVector3(0, period, 0), 1, f), value, 1e-3) << f;
		EXPECT_NEAR(Mr_Noise(p + MVector3(0, 0, -period), 1, f), value, 1e-3) << f;
	}
}

TEST(Noise, NonFinitePointsHaveNoNoise)
{
	EXPECT_EQ(Mr_Noise(MVector3(kNaN, 0, 0), 1, 1), 0.0f);
	EXPECT_EQ(Mr_Noise(MVector3(0, kInf, 0), 1, 1), 0.0f);
	EXPECT_EQ(Mr_Noise(MVector3(1, 2, 3), 1, kInf), 0.0f);
	// Far but finite points still land in the lattice.
	float far = Mr_Noise(MVector3(3e9f, -1e20f, 1e38f), 1, 1);
	EXPECT_GE(far, -1.0f);
	EXPECT_LT(far, 1.0f);
}

TEST(Noise, VectorVariantsOffsetTheirPoint)
{
	MVector3 p(1.5f, 2.5f, 3.5f);
	MVector3 n = Mr_NoiseVector(p, 2, 0.5f);
	EXPECT_EQ(n.x, Mr_Noise(p, 2, 0.5f));
	EXPECT_EQ(n.y, Mr_Noise(p + MVector3(16, 0, 0), 2, 0.5f));
	EXPECT_EQ(n.z, Mr_Noise(p + MVector3(16, 0, 16), 2, 0.5f));

	MVector3 t = Mr_TurbulenceVector(p, 2, 0.5f);
	EXPECT_EQ(t.x, Mr_Turbulence(p, 2, 0.5f));
	EXPECT_EQ(t.y, Mr_Turbulence(p + MVector3(16, 0, 0), 2, 0.5f));
	EXPECT_EQ(t.z, Mr_Turbulence(p + MVector3(16, 0, 16), 2, 0.5f));

	MVector2 flat(0.7f, -3.1f);
	MVector3 q(0.7f, -3.1f, float(5 * 1.3 / 0.5));
	MVector2 n2 = Mr_NoiseVector2D(flat, 2, 0.5f, 5);
	EXPECT_EQ(n2.x, Mr_Noise(q, 2, 0.5f));
	EXPECT_EQ(n2.y, Mr_Noise(q + MVector3(16, 0, 0), 2, 0.5f));
	MVector2 t2 = Mr_TurbulenceVector2D(flat, 2, 0.5f, 5);
	EXPECT_FLOAT_EQ(t2.x, Mr_Turbulence(q, 2, 0.5f) - 1);
	EXPECT_FLOAT_EQ(t2.y, Mr_Turbulence(q + MVector3(16, 0, 0), 2, 0.5f) - 1);
}

TEST(Noise, TurbulenceSumsOctavesDownToAThousandth)
{
	MVector3 p(3.3f, 1.1f, -7.9f);
	float expected = 0;
	for (int octave = 0; octave < 10; octave++) {
		float scale = std::ldexp(1.0f, -octave);
		expected += std::fabs(Mr_Noise(p, scale, scale));
	}
	EXPECT_FLOAT_EQ(Mr_Turbulence(p, 1, 1), expected);
	EXPECT_EQ(Mr_Turbulence(p, 1, 0.001f), 0.0f);
	EXPECT_EQ(Mr_Turbulence(p, 1, 0), 0.0f);
	EXPECT_EQ(Mr_Turbulence(p, 1, -4), 0.0f);
	EXPECT_EQ(Mr_Turbulence(p, 1, 0.0011f), std::fabs(Mr_Noise(p, 1, 0.0011f)));
	// Frequencies that halving never brings down must still end.
	EXPECT_EQ(Mr_Turbulence(p, 1, kInf), 0.0f);
	EXPECT_EQ(Mr_Turbulence(p, 1, kNaN), 0.0f);
	EXPECT_TRUE(std::isfinite(Mr_Turbulence(p, 1, 3e38f)));
}

TEST(Interpolation, Slerp)
{
	const struct {
		float t, from, to, expected;
	} cases[] = {
		{0, 3, 7, 3}, {1, 3, 7, 7}, {0.5f, 0, 1, 0.5f}, {0.25f, 0, 1, 0.15625f}, {0.5f, 4, -4, 0},
	};
	for (const auto& c : cases)
		EXPECT_FLOAT_EQ(Mr_Slerp(c.t, c.from, c.to), c.expected) << c.t;
}

TEST(Interpolation, SplineInterpOfAStraightLineIsTheLine)
{
	MVector2 p0(1, 2), p3(4, 8);
	MVector2 p1 = p0 + (p3 - p0) / 3;
	MVector2 p2 = p0 + (p3 - p0) * (2.0f / 3);
	for (float x : {1.0f, 1.5f, 2.0f, 3.3f, 4.0f})
		EXPECT_NEAR(Mr_SplineInterp(x, p0, p1, p2, p3), 2 + (x - 1) * 2, 1e-5) << x;
	// The ends of a curved one are its end points.
	EXPECT_FLOAT_EQ(Mr_SplineInterp(0, MVector2(0, 1), MVector2(1, 9), MVector2(2, -9), MVector2(3, 5)), 1);
	EXPECT_FLOAT_EQ(Mr_SplineInterp(3, MVector2(0, 1), MVector2(1, 9), MVector2(2, -9), MVector2(3, 5)), 5);
}

TEST(Interpolation, SplineInterp2RunsFromP1ToP2)
{
	MVector2 p0(0, 0), p1(1, 2), p2(2, 3), p3(3, 7);
	EXPECT_FLOAT_EQ(Mr_SplineInterp2(1, p0, p1, p2, p3), 2);
	EXPECT_FLOAT_EQ(Mr_SplineInterp2(2, p0, p1, p2, p3), 3);
	// Evenly spaced points on a line give the line: tangents point along
	// it and the control points sit at 0.3 of the span from each end.
	MVector2 q0(0, 0), q1(1, 1), q2(2, 2), q3(3, 3);
	EXPECT_NEAR(Mr_SplineInterp2(1.5f, q0, q1, q2, q3), 1.5f, 1e-5);
	// Coinciding neighbours give zero directions, which normalise to (0, 1).
	float bent = Mr_SplineInterp2(1.5f, p2, p1, p2, p1);
	EXPECT_TRUE(std::isfinite(bent));
}

TEST(Interpolation, CerpMeetsItsEnds)
{
	const MVector2 up(0, 1);
	const struct {
		float y0, y1;
		MVector2 n0, n1;
	} curves[] = {
		{2, 2, up, up}, {0, 1, up, up}, {1, -3, MVector2(-1, 1), MVector2(1, 1)},
		{5, 0, MVector2(0, 0), up}, {5, 0, up, MVector2(0, 0)}, {0, 1, MVector2(0, 0), MVector2(0, 0)},
		{0, 0, MVector2(1, 0), MVector2(1, 0)},
	};
	// The search stops within 0.0001 of x; where the curve leaves an end
	// steeply, y is that much less exact.
	for (const auto& c : curves) {
		SCOPED_TRACE(testing::Message() << c.y0 << " -> " << c.y1);
		EXPECT_NEAR(Mr_Cerp(0, c.y0, c.y1, c.n0, c.n1), c.y0, 1e-2);
		EXPECT_NEAR(Mr_Cerp(1, c.y0, c.y1, c.n0, c.n1), c.y1, 1e-2);
	}
	EXPECT_NEAR(Mr_Cerp(0.5f, 2, 2, up, up), 2, 1e-6);
	// Flat end normals make an S-curve, symmetric about its middle.
	EXPECT_NEAR(Mr_Cerp(0.5f, 0, 1, up, up), 0.5f, 1e-3);
	EXPECT_LT(Mr_Cerp(0.25f, 0, 1, up, up), 0.25f);
}

TEST(Interpolation, CerpEndsForEveryX)
{
	const MVector2 up(0, 1);
	const struct {
		float x;
		float expected;  // the value at the nearer end
	} cases[] = {
		{-1, 0}, {-1e30f, 0}, {2, 1}, {1e30f, 1}, {kInf, 1}, {-kInf, 0}, {kNaN, 0},
	};
	for (const auto& c : cases)
		EXPECT_NEAR(Mr_Cerp(c.x, 0, 1, up, up), c.expected, 2e-3) << c.x;
	// Broken curves end too; their value is whatever the arithmetic gives.
	Mr_Cerp(0.5f, kNaN, 1, up, up);
	Mr_Cerp(0.5f, 0, 1, MVector2(kInf, 0), up);
	Mr_Cerp(0.5f, 0, 1, MVector2(kNaN, kNaN), MVector2(kNaN, kNaN));
}

}  // namespace
