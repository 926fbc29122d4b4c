#pragma once

// Mt_image: the plain descriptor of a block of pixels that every Mr_ pixel
// routine takes. It owns nothing; MImage fills one in for its bitmap or raw
// buffer, and a routine may just as well be handed a descriptor built by hand
// over any memory (rows may then be null: the routines step rows by rowBytes
// themselves and never need the table).
//
// Pixel layouts by size, rows left to right, row 0 at the top:
//   1 byte   index into a 256-entry palette (B_CMAP8)
//   2 bytes  little-endian word, red bits 10-14, green 5-9, blue 0-4 (B_RGB15)
//   4 bytes  blue, green, red, alpha in memory: the word 0xAARRGGBB (B_RGB32)

#include "platform/support/SupportDefs.h"

struct Mt_image {
  uint8* bits = nullptr;   // first byte of row 0; null means "no image"
  int32 width = 0;         // pixels per row
  int32 height = 0;        // number of rows
  int32 pixelBytes = 0;    // 1, 2 or 4
  int32 rowBytes = 0;      // distance between row starts, >= width * pixelBytes
  uint8** rows = nullptr;  // rows[y] == bits + y * rowBytes, or null
};
