#pragma once

// The platform's fixed 256-colour map, used for 8-bit colour-mapped pixels
// (B_CMAP8). Linux screens have no hardware colour map, so the map is a
// constant of this platform:
//   indices   0..215  a 6 x 6 x 6 colour cube, index = 36 r + 6 g + b, each
//                     component level one of 0, 51, 102, 153, 204, 255;
//   indices 216..255  40 further greys, round(k * 255 / 45) for k = 1..44
//                     leaving out the four that the cube already holds
//                     (k = 9, 18, 27, 36), darkest first.
// Every entry is opaque.
//
// index_map maps a 15-bit colour (x1 r5 g5 b5, the B_RGB15 word) to the
// nearest entry; inversion_map[i] is the entry nearest to colour i's
// inverse (255 - each component).

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/SupportDefs.h"

struct color_map {
  int32 id;
  rgb_color color_list[256];
  uint8 inversion_map[256];
  uint8 index_map[32768];
};

// The map, built on first use; never null, shared, read-only.
const color_map* system_colors();

// The index of the map's entry nearest to a colour (by the 15-bit table).
uint8 index_for_color(rgb_color color);
inline uint8 index_for_color(uint8 r, uint8 g, uint8 b) { return index_for_color(rgb_color{r, g, b, 255}); }
