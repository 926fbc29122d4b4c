#pragma once

// MVector3: a plain three-component single-precision vector, copied freely
// and returned by value. Arithmetic runs in double precision and is stored
// back as float; lengths are rounded to float before they are used.

// The axis a rotation turns about.
enum Mt_axis {
	M_X_AXIS = 0,
	M_Y_AXIS = 1,
	M_Z_AXIS = 2
};

class MVector3 {
public:
	MVector3(float x = 0.0f, float y = 0.0f, float z = 0.0f) : x(x), y(y), z(z) {}

	MVector3 operator()(float newX, float newY, float newZ);

	MVector3 operator+(const MVector3& o) const;
	MVector3 operator-(const MVector3& o) const;
	MVector3 operator+=(const MVector3& o);
	MVector3 operator-=(const MVector3& o);
	MVector3 operator*(float s) const;
	MVector3 operator/(float s) const;
	MVector3 operator*=(float s);
	MVector3 operator/=(float s);

	float Dot(const MVector3& o) const;
	MVector3 Cross(const MVector3& o) const;
	float SquaredMag() const;
	float Mag() const;
	// A zero-length vector normalises to (0, 0, 1).
	MVector3 Norm() const;
	MVector3 NormMe();

	// Rotates in place about axis by angle radians; another axis value
	// leaves the vector unchanged. The cosine and sine of the last angle and
	// axis are cached (see MVector3.cpp).
	void Rotate(Mt_axis axis, float angle);
	// Fills u and v with unit vectors perpendicular to this vector and to
	// each other; the zero vector gives (1, 0, 0) and (0, 1, 0).
	void GetOrthogonals(MVector3* u, MVector3* v) const;

	float x;
	float y;
	float z;
};

MVector3 operator*(float s, const MVector3& v);
// Divides every component of v by s: the same as v / s.
MVector3 operator/(float s, const MVector3& v);
