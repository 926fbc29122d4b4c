#pragma once

// Colours and pixel layouts shared by bitmaps, views and the imaging library.

#include "platform/support/SupportDefs.h"

struct rgb_color {
  uint8 red;
  uint8 green;
  uint8 blue;
  uint8 alpha;

  constexpr bool operator==(const rgb_color& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

// A view colour that means "do not erase before Draw". Chosen so that no
// ordinary opaque colour collides with it.
inline constexpr rgb_color B_TRANSPARENT_32_BIT = {0x77, 0x74, 0x73, 0x00};
inline constexpr rgb_color B_TRANSPARENT_COLOR = B_TRANSPARENT_32_BIT;

// Pixel layouts. Multi-byte layouts are little-endian in memory:
// B_RGB32 / B_RGBA32 are blue, green, red, alpha bytes; B_RGB15 is a 16-bit
// word x1 r5 g5 b5; B_RGB16 is r5 g6 b5; B_CMAP8 is one index into the
// system colour map; B_GRAY8 one grey byte.
enum color_space : uint32 {
  B_NO_COLOR_SPACE = 0,
  B_RGB32 = 0x0008,
  B_RGBA32 = 0x2008,
  B_RGB24 = 0x0003,
  B_RGB16 = 0x0005,
  B_RGB15 = 0x0010,
  B_RGBA15 = 0x2010,
  B_CMAP8 = 0x0004,
  B_GRAY8 = 0x0002,
  B_GRAY1 = 0x0001,
};
