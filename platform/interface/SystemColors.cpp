#include "platform/interface/SystemColors.h"

#include <initializer_list>

#include "platform/support/ChannelBits.h"

namespace {

constexpr int kCubeEntries = 216;

int Square(int v) { return v * v; }

int Distance(const rgb_color& c, int r, int g, int b) {
  return Square(c.red - r) + Square(c.green - g) + Square(c.blue - b);
}

// The entry nearest to (r, g, b), the lowest index among equally near
// ones, as a search over all 256 entries gives it, found from the map's
// shape instead (the search took longer than the rest of the start-up up
// to the first window). In the cube each component is nearest on its own,
// and no value lies halfway between two levels, so the cube's nearest
// entry is the one of the nearest levels. Among the greys, whose distance
// is 3 (v - mean)^2 plus a constant, the nearest is one of the two around
// the mean. Lower indices are tried first and only a strictly nearer entry
// wins, so the cube keeps a tie with a grey, and a darker grey one with a
// lighter.
uint8 Nearest(const color_map& map, int r, int g, int b) {
  int level = 36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + (b + 25) / 51;
  int best = level;
  int bestDistance = Distance(map.color_list[level], r, g, b);
  int sum = r + g + b;
  int above = kCubeEntries;
  while (above < 256 && 3 * map.color_list[above].red < sum)
    above++;
  for (int i : {above - 1, above}) {
    if (i < kCubeEntries || i >= 256)
      continue;
    int d = Distance(map.color_list[i], r, g, b);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return uint8(best);
}

// Fills the map described in the header.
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

  for (int i = 0; i < 32768; i++) {
    using channel_bits::Expand5;
    map->index_map[i] = Nearest(*map, Expand5((i >> 10) & 31), Expand5((i >> 5) & 31), Expand5(i & 31));
  }
  for (int i = 0; i < 256; i++) {
    const rgb_color& c = map->color_list[i];
    map->inversion_map[i] = Nearest(*map, 255 - c.red, 255 - c.green, 255 - c.blue);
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
