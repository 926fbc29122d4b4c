#pragma once

// Lattice value noise, turbulence, and scalar interpolators.
//
// The noise is read from one program-wide table of 32 x 32 x 32 values in
// [-1, 1), built on the first call of any noise routine: it seeds the
// standard generator with srand(666) and draws one rand() per entry, so every
// later user of rand() in the program starts from that fixed state. The
// lattice repeats every 32 units; between lattice points values are blended
// trilinearly, so the noise is continuous everywhere.

#include "foundation/MVector2.h"
#include "foundation/MVector3.h"

// A smooth pseudo-random value in [-amplitude, amplitude) at p * frequency.
float Mr_Noise(MVector3 p, float amplitude, float frequency);
// (N(p), N(p + (16, 0, 0)), N(p + (16, 0, 16))), N being Mr_Noise.
MVector3 Mr_NoiseVector(MVector3 p, float amplitude, float frequency);
// With q = (p.x, p.y, time * 1.3 / frequency): (N(q), N(q + (16, 0, 0))).
MVector2 Mr_NoiseVector2D(MVector2 p, float amplitude, float frequency, long time);

// Sum of |noise| over octaves from frequency down while it stays above
// 0.001, halving amplitude and frequency at each octave.
float Mr_Turbulence(MVector3 p, float amplitude, float frequency);
MVector3 Mr_TurbulenceVector(MVector3 p, float amplitude, float frequency);
// Like Mr_NoiseVector2D with turbulence, each component less amplitude / 2.
MVector2 Mr_TurbulenceVector2D(MVector2 p, float amplitude, float frequency, long time);

// from + (3t^2 - 2t^3) * (to - from).
float Mr_Slerp(float t, float from, float to);
// y of the cubic Bezier curve p0..p3 at t = (x - p0.x) / (p3.x - p0.x).
float Mr_SplineInterp(float x, MVector2 p0, MVector2 p1, MVector2 p2, MVector2 p3);
// y of a cubic segment from p1 to p2 whose end tangents follow the
// neighbours p0 and p3.
float Mr_SplineInterp2(float x, MVector2 p0, MVector2 p1, MVector2 p2, MVector2 p3);
// y at x of a cubic curve from (0, y0) to (1, y1) whose end directions are
// perpendicular to the given normals. x is taken within [0, 1].
float Mr_Cerp(float x, float y0, float y1, MVector2 startNormal, MVector2 endNormal);
