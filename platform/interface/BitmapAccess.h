#pragma once

// What the rasteriser needs of a bitmap, kept apart so that views and
// bitmaps need not see each other's insides.

#include "platform/interface/Rasterizer.h"

class BBitmap;

namespace bitmap_access {

// The bitmap's pixels as a drawing target; false unless the bitmap holds
// 32-bit pixels that views can draw into.
bool TargetOf(BBitmap* bitmap, raster::Target* target);

// The bitmap's pixels as a drawing source; false for an unusable bitmap.
bool SourceOf(const BBitmap* bitmap, raster::Source* source);

}  // namespace bitmap_access
