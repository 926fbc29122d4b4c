// A bitmap's pixels as the rasteriser sees them.

#include "platform/interface/BBitmap.h"

#include "platform/interface/BitmapAccess.h"
#include "platform/interface/SystemColors.h"

namespace bitmap_access {

// Fills a target that borrows the bitmap's memory, so it is good only while the bitmap lives.
bool TargetOf(BBitmap* bitmap, raster::Target* target) {
  if (bitmap == nullptr || !bitmap->IsValid())
    return false;
  color_space space = bitmap->ColorSpace();
  if (space != B_RGB32 && space != B_RGBA32)
    return false;
  target->bits = static_cast<uint8*>(bitmap->Bits());
  target->width = bitmap->Width();
  target->height = bitmap->Height();
  target->bytesPerRow = bitmap->BytesPerRow();
  // The fields are filled by now even when this returns false, so only the result tells whether
  // the target can be used.
  return target->bits != nullptr;
}

bool SourceOf(const BBitmap* bitmap, raster::Source* source) {
  if (bitmap == nullptr || !bitmap->IsValid() || bitmap->Bits() == nullptr)
    return false;
  source->bits = static_cast<const uint8*>(bitmap->Bits());
  source->width = bitmap->Width();
  source->height = bitmap->Height();
  source->bytesPerRow = bitmap->BytesPerRow();
  source->space = bitmap->ColorSpace();
  // Only B_CMAP8 pixels are indices that need a colour table; the other spaces get a null palette.
  source->palette = source->space == B_CMAP8 ? system_colors()->color_list : nullptr;
  return source->width > 0 && source->height > 0;
}

}  // namespace bitmap_access
