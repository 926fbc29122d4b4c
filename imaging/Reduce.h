#pragma once

// Colour-depth reduction of 32-bit pictures into 15-bit or palette images of
// the same size. The routines allocate no image memory; they do nothing when
// the descriptors do not fit (sizes differ, wrong pixel sizes, a palette
// without inverse table).
//
// Dithering draws its random offsets (0-7) from one program-wide table of 370
// entries, filled from rand() on the first call that passes its checks; every
// call starts reading at entry 0, so the same picture always dithers the same
// way. The first call must not run on two threads at once.

#include "imaging/Mt_image.h"
#include "imaging/Mt_palette.h"

// 15-bit colour: each component keeps its top five bits; with dithering a
// random 0-7 is added to each component first (red, green, blue each take the
// next table entry).
void Mr_Reduce32To16(bool dither, Mt_image* source, Mt_image* destination);

// Palette indices through the palette's inverse table. With dithering the
// inner pixels get Floyd-Steinberg error diffusion (two rows of error values)
// and the border pixels (first and last column, last row) a random offset.
void Mr_Reduce32To8(bool dither, Mt_image* source, Mt_image* destination, Mt_palette* palette);

// The dither table (building it if needed); for tests and the reference
// versions, which must read the same offsets.
const int32* Mi_DitherTable();
inline constexpr int32 kDitherTableSize = 370;
