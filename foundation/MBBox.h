#pragma once

// MBBox: an axis-aligned bounding box that grows to enclose the points it is
// given. A cleared box holds sentinel bounds of +-1000000 and is empty, so a
// coordinate beyond the sentinels leaves the opposite bound untouched.

#include "foundation/MVector3.h"

class MBBox {
public:
	MBBox() { Clear(); }

	void Clear();
	void AccumulatePoint(const MVector3& p);

	MVector3 min;
	MVector3 max;
	bool empty;
};
