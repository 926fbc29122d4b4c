#pragma once

// Compositing and tinting of images held in Mt_image descriptors.
//
// Blending uses one program-wide 256 x 256 table whose entry (a, c) is
// floor(a * c / 255): the value c weighted by a / 255. A weight and its
// complement split a value exactly, table(a, c) + table(255 - a, d) <= 255, so
// blended sums never need clamping and inner loops need no multiplication.
// Mr_DrawImage and Mr_TintImage build the table on first need, without a
// lock: threads that draw concurrently must call Mi_InitAlphaTables first.

#include "imaging/Mt_image.h"

// Draws source into destination with its top-left corner at (x, y), covering
// width x height destination pixels, clipped to the destination.
//   Unscaled (width and height equal the source's): a copy, or for 4-byte
//   pixels with blend a blend by the source alpha that keeps the destination
//   alpha (addAlpha adds the source alpha to it, at most 255).
//   Scaled: nearest neighbour in 16.16 fixed point; for 4-byte pixels with
//   smooth (and not shrinking horizontally) bilinear filtering: each source
//   row is filtered horizontally once, rows that fall between two such rows
//   are blended from them. Smoothly scaled pixels carry alpha 255 on the
//   filtered rows and 0 on the blended ones.
void Mr_DrawImage(Mt_image* source, Mt_image* destination, long x, long y, long width,
                  long height, bool blend, bool addAlpha, bool smooth);

// Blends every pixel of a 4-byte image towards (r, g, b) by amount / 255;
// alpha stays.
void Mr_TintImage(Mt_image* image, unsigned char r, unsigned char g, unsigned char b,
                  unsigned char amount);

// Replaces every alpha byte a of a 4-byte image by 255 - a.
void Mr_InvertAlpha(Mt_image* image);

// (Re)builds the alpha table and marks it ready.
void Mi_InitAlphaTables();

// The alpha table, 65536 bytes, entry (a, c) at a * 256 + c; built if needed.
const uint8* Mi_AlphaTable();
