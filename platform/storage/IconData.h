#pragma once

// Icons as the desktop stores them: square PNG pictures. These routines move
// an icon between PNG bytes and a bitmap of the icon's size in B_RGBA32,
// B_RGB32 or B_CMAP8. The system colour map has no transparent entry, so a
// B_CMAP8 icon is opaque: transparent pixels are laid on white.

#include <vector>

#include "platform/support/SupportDefs.h"

class BBitmap;

// B_BAD_VALUE unless icon is a valid size x size bitmap in one of the three
// colour spaces.
status_t encode_icon_png(const BBitmap* icon, int32 size, std::vector<uint8>* png);
// B_BAD_DATA for bytes that are no PNG or a PNG of another size; the
// picture's size is checked before anything is decoded.
status_t decode_icon_png(const void* png, size_t length, int32 size, BBitmap* icon);
