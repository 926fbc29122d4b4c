#pragma once

// Widening of the 5- and 6-bit colour channels of 15- and 16-bit pixels to
// 8 bits, private to the platform (the rasteriser, the system colour map and
// the translators' bitmap conversion). The top bits are repeated into the
// low ones, so 0 stays 0 and the largest value (31 or 63) becomes 255.

#include "platform/support/SupportDefs.h"

namespace channel_bits {

// v in 0..31.
constexpr uint8 Expand5(uint32 v) {
  return static_cast<uint8>((v << 3) | (v >> 2));
}

// v in 0..63.
constexpr uint8 Expand6(uint32 v) {
  return static_cast<uint8>((v << 2) | (v >> 4));
}

}  // namespace channel_bits
