#pragma once

// Mt_palette: the plain record of a 256-colour palette that the pixel routines
// take. colors holds 0xAARRGGBB words (the byte order of a 4-byte pixel) with
// alpha 0xFF; inverse maps every 15-bit colour cell to its nearest index.

#include "platform/support/SupportDefs.h"

struct Mt_palette {
  int32 count = 0;            // 256 when initialised, 0 when empty
  uint32* colors = nullptr;   // count colour words
  uint8* inverse = nullptr;   // 32768 indices, or null when not built
};

// The inverse-table cell of a colour: five bits per component, red highest.
inline constexpr int32 Mr_InverseCell(uint8 r, uint8 g, uint8 b) {
  return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}
