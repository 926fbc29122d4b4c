#pragma once

// Mt_filterKernel: a square integer convolution kernel of (2 radius + 1)^2
// weights. weights[k][m] applies to the pixel k - radius rows below and
// m - radius columns right of the target pixel; sum is the normal divisor.

#include "platform/support/SupportDefs.h"

inline constexpr int32 kMaxFilterRadius = 31;

struct Mt_filterKernel {
  int32 radius = 0;
  int32 sum = 1;
  int32 weights[64][64] = {};
};
