#pragma once

// The picture the translation benchmarks decode: gradients, edges and
// noise, closer to a photograph (and its file size) than a plain gradient,
// which every codec decodes unrealistically fast.

#include <random>

#include "platform/interface/BBitmap.h"

namespace bench_photo {

inline BBitmap* MakePhoto(int w, int h) {
  auto* b = new BBitmap(BRect(0, 0, float(w - 1), float(h - 1)), B_RGB32);
  std::mt19937 rng(7);
  for (int y = 0; y < h; y++) {
    uint8* row = static_cast<uint8*>(b->Bits()) + size_t(y) * size_t(b->BytesPerRow());
    for (int x = 0; x < w; x++) {
      int n = int(rng() % 24);
      int block = ((x / 97) + (y / 61)) % 3;
      row[4 * x] = uint8((x * 255 / w + n) & 0xff);
      row[4 * x + 1] = uint8((y * 255 / h + block * 40 + n) & 0xff);
      row[4 * x + 2] = uint8(((x + y) * 255 / (w + h) + n) & 0xff);
      row[4 * x + 3] = 255;
    }
  }
  return b;
}

}  // namespace bench_photo
