#pragma once

// The pattern of the icons the storage tests attach and register: blue
// grows across, green down, red fixed, and the first two columns clear.

#include <cstring>

#include "platform/interface/BBitmap.h"

inline void TestIconPixel(int32 x, int32 y, uint8 out[4])
{
  out[0] = static_cast<uint8>(x * 8);
  out[1] = static_cast<uint8>(y * 8);
  out[2] = 128;
  out[3] = x < 2 ? 0 : 255;
}

inline void FillTestIcon(BBitmap* icon)
{
  uint8* bits = static_cast<uint8*>(icon->Bits());
  for (int32 y = 0; y < icon->Height(); ++y) {
    for (int32 x = 0; x < icon->Width(); ++x)
      TestIconPixel(x, y, bits + y * icon->BytesPerRow() + x * 4);
  }
}

// Whether an B_RGBA32 icon holds the pattern exactly.
inline bool HoldsTestIcon(const BBitmap& icon)
{
  const uint8* bits = static_cast<const uint8*>(icon.Bits());
  for (int32 y = 0; y < icon.Height(); ++y) {
    for (int32 x = 0; x < icon.Width(); ++x) {
      uint8 expected[4];
      TestIconPixel(x, y, expected);
      if (memcmp(bits + y * icon.BytesPerRow() + x * 4, expected, 4) != 0)
        return false;
    }
  }
  return true;
}
