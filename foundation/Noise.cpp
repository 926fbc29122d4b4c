#include "foundation/Noise.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kLattice = 32;
float sNoiseTable[kLattice * kLattice * kLattice];

bool BuildNoiseTable()
{
	std::srand(666);
	for (float& entry : sNoiseTable) {
		float value = float(2.0 * std::rand() / 2147483648.0 - 1.0);
		// The largest rand() values round up to exactly 1 in single
		// precision; keep every entry below 1 so noise stays in [-1, 1).
		if (value >= 1.0f)
			value = std::nextafter(1.0f, 0.0f);
		entry = value;
	}
	return true;
}

// The table is built once, on the first call of any noise routine. A local
// static gives the one-time build for free and stays correct should two
// threads make that first call together.
void EnsureNoiseTable()
{
	static const bool built = BuildNoiseTable();
	(void)built;
}

// One coordinate's place in the lattice: the two planes around it and the
// fraction between them.
struct Cell {
	int low;
	int high;
	double fraction;
};

bool LocateCell(float v, Cell* cell)
{
	// A negative coordinate takes the plane below its truncation, so a
	// negative whole number sits at fraction 1 of the cell below it.
	if (std::fabs(v) < 1073741824.0f) {
		int n = int(v);
		if (v < 0.0f)
			n -= 1;
		cell->fraction = double(v) - n;
		cell->low = n & (kLattice - 1);
		cell->high = (n + 1) & (kLattice - 1);
		return true;
	}
	// Far out, every float is a whole number; only its plane matters.
	if (!std::isfinite(v))
		return false;
	double n = double(v);
	if (v < 0.0f)
		n -= 1.0;
	cell->fraction = double(v) - n;
	double plane = std::fmod(n, double(kLattice));
	if (plane < 0.0)
		plane += kLattice;
	cell->low = int(plane);
	cell->high = (cell->low + 1) % kLattice;
	return true;
}

// The blend runs in double precision so that rounding can never carry a
// value past its larger end, which keeps the result below 1.
inline double Lerp(double a, double b, double f)
{
	return a * (1.0 - f) + b * f;
}

inline float At(int i, int j, int k)
{
	return sNoiseTable[i * kLattice * kLattice + j * kLattice + k];
}

double Bezier(double t, double a, double b, double c, double d)
{
	double u = 1.0 - t;
	return u * u * u * a + 3.0 * t * u * u * b + 3.0 * t * t * u * c + t * t * t * d;
}

MVector3 Offset(const MVector3& p, float dx, float dz)
{
	return p + MVector3(dx, 0.0f, dz);
}

}  // namespace

float Mr_Noise(MVector3 p, float amplitude, float frequency)
{
	EnsureNoiseTable();

	MVector3 q = p * frequency;
	q.x += 0.001209f;
	q.y += 0.001306f;
	q.z += 0.001413f;

	// A point that is not finite has no cell; it gets no noise.
	Cell cx, cy, cz;
	if (!LocateCell(q.x, &cx) || !LocateCell(q.y, &cy) || !LocateCell(q.z, &cz))
		return 0.0f;

	double fx = cx.fraction;
	double c00 = Lerp(At(cx.low, cy.low, cz.low), At(cx.high, cy.low, cz.low), fx);
	double c10 = Lerp(At(cx.low, cy.high, cz.low), At(cx.high, cy.high, cz.low), fx);
	double c01 = Lerp(At(cx.low, cy.low, cz.high), At(cx.high, cy.low, cz.high), fx);
	double c11 = Lerp(At(cx.low, cy.high, cz.high), At(cx.high, cy.high, cz.high), fx);
	double c0 = Lerp(c00, c10, cy.fraction);
	double c1 = Lerp(c01, c11, cy.fraction);
	float value = float(Lerp(c0, c1, cz.fraction));
	return value * amplitude;
}

MVector3 Mr_NoiseVector(MVector3 p, float amplitude, float frequency)
{
	return MVector3(Mr_Noise(p, amplitude, frequency),
		Mr_Noise(Offset(p, 16.0f, 0.0f), amplitude, frequency),
		Mr_Noise(Offset(p, 16.0f, 16.0f), amplitude, frequency));
}

MVector2 Mr_NoiseVector2D(MVector2 p, float amplitude, float frequency, long time)
{
	MVector3 q(p.x, p.y, float(double(time) * 1.3 / frequency));
	return MVector2(Mr_Noise(q, amplitude, frequency),
		Mr_Noise(Offset(q, 16.0f, 0.0f), amplitude, frequency));
}

float Mr_Turbulence(MVector3 p, float amplitude, float frequency)
{
	// Halving an infinite frequency never brings it down to the last
	// octave; such a point has no noise anyway.
	if (std::isinf(frequency))
		return 0.0f;
	float sum = 0.0f;
	float a = amplitude;
	float f = frequency;
	while (f > 0.001f) {
		sum += std::fabs(Mr_Noise(p, a, f));
		a *= 0.5f;
		f *= 0.5f;
	}
	return sum;
}

MVector3 Mr_TurbulenceVector(MVector3 p, float amplitude, float frequency)
{
	return MVector3(Mr_Turbulence(p, amplitude, frequency),
		Mr_Turbulence(Offset(p, 16.0f, 0.0f), amplitude, frequency),
		Mr_Turbulence(Offset(p, 16.0f, 16.0f), amplitude, frequency));
}

MVector2 Mr_TurbulenceVector2D(MVector2 p, float amplitude, float frequency, long time)
{
	MVector3 q(p.x, p.y, float(double(time) * 1.3 / frequency));
	float half = amplitude / 2.0f;
	return MVector2(Mr_Turbulence(q, amplitude, frequency) - half,
		Mr_Turbulence(Offset(q, 16.0f, 0.0f), amplitude, frequency) - half);
}

float Mr_Slerp(float t, float from, float to)
{
	double s = 3.0 * t * t - 2.0 * double(t) * t * t;
	return float(from + s * (double(to) - from));
}

float Mr_SplineInterp(float x, MVector2 p0, MVector2 p1, MVector2 p2, MVector2 p3)
{
	double t = (double(x) - p0.x) / (double(p3.x) - p0.x);
	return float(Bezier(t, p0.y, p1.y, p2.y, p3.y));
}

float Mr_SplineInterp2(float x, MVector2 p0, MVector2 p1, MVector2 p2, MVector2 p3)
{
	MVector2 d1 = (p2 - p0).NormMe();
	MVector2 d2 = (p1 - p3).NormMe();
	float reach = float(0.3 * (p2 - p1).Mag());
	MVector2 a = p1 + d1 * reach;
	MVector2 b = p2 + d2 * reach;
	double t = (double(x) - p1.x) / (double(p2.x) - p1.x);
	return float(Bezier(t, p1.y, a.y, b.y, p2.y));
}

float Mr_Cerp(float x, float y0, float y1, MVector2 startNormal, MVector2 endNormal)
{
	const MVector3 p0(0.0f, y0, 0.0f);
	const MVector3 p1(1.0f, y1, 0.0f);
	MVector3 n0(startNormal.x, startNormal.y, 0.0f);
	MVector3 n1(endNormal.x, endNormal.y, 0.0f);
	// A missing normal is taken perpendicular to the other one.
	if (n0.Mag() < 0.000001f)
		n0 = MVector3(n1.y, -n1.x, 0.0f);
	if (n1.Mag() < 0.000001f)
		n1 = MVector3(n0.y, -n0.x, 0.0f);
	n0.NormMe();
	n1.NormMe();

	const MVector3 d = p1 - p0;
	// (d x n) x n lies in the plane, perpendicular to n: the end direction.
	MVector3 k = d.Cross(n0).Cross(n0).Norm();
	if (k.Dot(d) < 0.0f)
		k = k * -1.0f;
	MVector3 a = p0 + k * 0.3333f;
	if (a.x < p0.x)
		a.x = p0.x;
	k = d.Cross(n1).Cross(n1).Norm();
	if (k.Dot(d) > 0.0f)
		k = k * -1.0f;
	MVector3 b = p1 + k * 0.3333f;
	if (b.x > p1.x)
		b.x = p1.x;

	// The curve's x runs from 0 to 1, so only x within [0, 1] can be found;
	// outside values (and NaN) are taken at the nearer end. The step count
	// is bounded too, so the search ends even on non-finite curves.
	double target = x;
	if (!(target >= 0.0))
		target = 0.0;
	else if (target > 1.0)
		target = 1.0;
	double m = 0.5;
	double step = 0.25;
	for (int i = 0; i < 64; i++) {
		double curveX = Bezier(m, p0.x, a.x, b.x, p1.x);
		if (!(std::fabs(curveX - target) > 0.0001))
			break;
		if (curveX > target)
			m -= step;
		else
			m += step;
		step /= 2.0;
	}
	return float(Bezier(m, p0.y, a.y, b.y, p1.y));
}
