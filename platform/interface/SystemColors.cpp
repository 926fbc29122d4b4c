#include "platform/interface/SystemColors.h"

#include <climits>

#include "platform/support/ChannelBits.h"

namespace {

// Fills the map described in the header. The 15-bit table is built by a
// full nearest-colour search per entry (32768 x 256), once per process.
void Build(color_map* map) {
  map->id = 0;
  int n = 0;
  for (int r = 0; r < 6; r++)
    for (int g = 0; g < 6; g++)
      for (int b = 0; b < 6; b++)
        map->color_list[n++] = rgb_color{uint8(51 * r), uint8(51 * g), uint8(51 * b), 255};
  for (int k = 1; k <= 44; k++) {
    if (k % 9 == 0)
      continue;
    uint8 v = uint8((k * 255 * 2 + 45) / 90);
    map->color_list[n++] = rgb_color{v, v, v, 255};
  }

  auto nearest = [map](int r, int g, int b) {
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < 256; i++) {
      const rgb_color& c = map->color_list[i];
      int dr = c.red - r, dg = c.green - g, db = c.blue - b;
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return uint8(best);
  };
  for (int i = 0; i < 32768; i++) {
    using channel_bits::Expand5;
    map->index_map[i] = nearest(Expand5((i >> 10) & 31), Expand5((i >> 5) & 31), Expand5(i & 31));
  }
  for (int i = 0; i < 256; i++) {
    const rgb_color& c = map->color_list[i];
    map->inversion_map[i] = nearest(255 - c.red, 255 - c.green, 255 - c.blue);
  }
}

}  // namespace

const color_map* system_colors() {
  static const color_map* map = [] {
    static color_map storage;
    Build(&storage);
    return &storage;
  }();
  return map;
}

uint8 index_for_color(rgb_color color) {
  int i = ((color.red >> 3) << 10) | ((color.green >> 3) << 5) | (color.blue >> 3);
  return system_colors()->index_map[i];
}
