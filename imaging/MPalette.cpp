#include "imaging/MPalette.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/interface/SystemColors.h"

MPalette MPalette::gSysPalette;
bool MPalette::gSysPaletteReady = false;

namespace {

constexpr int32 kCells = 32768;

// The nearest-colour search over all cells. Each cell keeps the smallest
// key, the squared distance shifted left by 8 with the palette index in
// the low byte: the nearer colour wins, and of equally near ones the lower
// index, as the search in index order with a strict comparison decides.
// (The largest distance, 3 * 251^2, leaves the key below 2^31.) A key is a
// sum of three per-component terms from tables, so the innermost loop over
// the 32 blue cells of a row is a plain minimum that the compiler turns
// into vector code; it runs about five times faster than comparing and
// storing index and distance apart, which mattered at start-up.
void BuildInverse(const uint32* colors, uint8* inverse, int32* best)
{
  for (int32 c = 0; c < kCells; c++)
    best[c] = INT_MAX;

  for (int32 i = 0; i < 256; i++) {
    const int32 R = (colors[i] >> 16) & 0xFF;
    const int32 G = (colors[i] >> 8) & 0xFF;
    const int32 B = colors[i] & 0xFF;
    int32 keyR[32], keyG[32], keyB[32];
    for (int32 v = 0; v < 32; v++) {
      const int32 centre = 8 * v + 4;
      keyR[v] = (R - centre) * (R - centre) << 8;
      keyG[v] = (G - centre) * (G - centre) << 8;
      keyB[v] = ((B - centre) * (B - centre) << 8) | i;
    }
    int32* row = best;
    for (int32 r5 = 0; r5 < 32; r5++) {
      for (int32 g5 = 0; g5 < 32; g5++, row += 32) {
        const int32 keyRG = keyR[r5] + keyG[g5];
        for (int32 b5 = 0; b5 < 32; b5++)
          row[b5] = std::min(row[b5], keyRG + keyB[b5]);
      }
    }
  }
  for (int32 c = 0; c < kCells; c++)
    inverse[c] = uint8(best[c] & 0xFF);
}

}  // namespace

MPalette::~MPalette()
{
  FreeMe();
}

void MPalette::FreeMe()
{
  count = 0;
  delete[] colors;
  delete[] inverse;
  colors = nullptr;
  inverse = nullptr;
}

bool MPalette::AllocateColors()
{
  FreeMe();
  colors = new (std::nothrow) uint32[256];
  if (colors == nullptr)
    return false;
  count = 256;
  return true;
}

bool MPalette::Initialize(bool buildInverse)
{
  if (!AllocateColors())
    return false;
  const color_map* map = system_colors();
  for (int32 i = 0; i < 256; i++) {
    const rgb_color& c = map->color_list[i];
    colors[i] = 0xFF000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
  }
  FinishInitialize(buildInverse);
  return IsValid();
}

bool MPalette::InitializeGeneric(bool buildInverse)
{
  if (!AllocateColors())
    return false;
  memcpy(colors, gGenericPal, sizeof(gGenericPal));
  FinishInitialize(buildInverse);
  return IsValid();
}

void MPalette::FinishInitialize(bool buildInverse)
{
  if (!buildInverse || colors == nullptr)
    return;
  if (inverse == nullptr)
    inverse = new (std::nothrow) uint8[kCells];
  int32* best = new (std::nothrow) int32[kCells];
  if (inverse == nullptr || best == nullptr) {
    // Without memory the palette stays usable, only without its table.
    delete[] inverse;
    inverse = nullptr;
    delete[] best;
    return;
  }
  BuildInverse(colors, inverse, best);
  delete[] best;
}

bool MPalette::FillPalette(Mt_palette* out) const
{
  out->count = count;
  out->colors = colors;
  out->inverse = inverse;
  return count != 0;
}

unsigned char MPalette::IndexFromColor(unsigned char r, unsigned char g, unsigned char b) const
{
  if (inverse == nullptr)
    return 0;
  return inverse[Mr_InverseCell(r, g, b)];
}

MPalette* MPalette::GetSystemPalette()
{
  if (!gSysPaletteReady) {
    gSysPaletteReady = true;
    gSysPalette.Initialize(true);
  }
  return &gSysPalette;
}
