#include "imaging/MPalette.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/interface/SystemColors.h"

MPalette MPalette::gSysPalette;
bool MPalette::gSysPaletteReady = false;

namespace {

constexpr int32 kCells = 32768;

// The nearest-colour search over all cells. The squared distance of palette
// colour P to the centre 8v + 4 of cell coordinate v changes, from v to v + 1,
// by 128 v + 128 - 16 P: the loops only add, and each increment grows by 128
// per step. Four blue cells are handled per pass.
void BuildInverse(const uint32* colors, uint8* inverse, int32* best)
{
  for (int32 c = 0; c < kCells; c++)
    best[c] = INT_MAX;

  for (int32 i = 0; i < 256; i++) {
    const int32 R = (colors[i] >> 16) & 0xFF;
    const int32 G = (colors[i] >> 8) & 0xFF;
    const int32 B = colors[i] & 0xFF;
    const uint8 index = uint8(i);

    int32 distR = (R - 4) * (R - 4);
    int32 incR = 128 - 16 * R;
    int32 cell = 0;
    for (int32 r5 = 0; r5 < 32; r5++) {
      int32 distRG = distR + (G - 4) * (G - 4);
      int32 incG = 128 - 16 * G;
      for (int32 g5 = 0; g5 < 32; g5++) {
        int32 dist = distRG + (B - 4) * (B - 4);
        int32 incB = 128 - 16 * B;
        for (int32 b5 = 0; b5 < 32; b5 += 4, cell += 4) {
          const int32 d0 = dist;
          const int32 d1 = d0 + incB;
          const int32 d2 = d1 + incB + 128;
          const int32 d3 = d2 + incB + 256;
          dist = d3 + incB + 384;
          incB += 512;
          // Strictly smaller only: on a tie the lower index keeps the cell.
          if (d0 < best[cell]) { best[cell] = d0; inverse[cell] = index; }
          if (d1 < best[cell + 1]) { best[cell + 1] = d1; inverse[cell + 1] = index; }
          if (d2 < best[cell + 2]) { best[cell + 2] = d2; inverse[cell + 2] = index; }
          if (d3 < best[cell + 3]) { best[cell + 3] = d3; inverse[cell + 3] = index; }
        }
        distRG += incG;
        incG += 128;
      }
      distR += incR;
      incR += 128;
    }
  }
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
