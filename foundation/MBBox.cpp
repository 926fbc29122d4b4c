/*
 * Clear sets min above max, so the first in-range point replaces both bounds and later points only
 * widen the box.
 */
#include "foundation/MBBox.h"

#include <algorithm>

void MBBox::Clear()
{
	min = MVector3(1000000.0f, 1000000.0f, 1000000.0f);
	max = MVector3(-1000000.0f, -1000000.0f, -1000000.0f);
	empty = true;
}

void MBBox::AccumulatePoint(const MVector3& p)
{
	min = MVector3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
	max = MVector3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
	empty = false;
}
