/*
 * Turns 32-bit rows into 15-bit words or palette indices. Both reducers reject descriptors that do
 * not fit before they touch the shared offset table, then step source and destination by their own
 * rowBytes. The position k in the table runs on from row to row and wraps at its end, so the order
 * in which pixels take offsets is part of the result. Palette dithering also carries quantisation
 * errors from pixel to pixel and into the next row, which needs a scratch buffer freed at the end.
 */
#include "imaging/Reduce.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

int32 gDitherTable[kDitherTableSize];
int32 gDitherCount = 0;

// Components must be 0-255: the masks would turn 256 into 0, so sums are clamped first. Red 200
// gives 200 << 7 = 25600, which is level 25 in bits 10-14.
inline uint16 Pack15(int32 r, int32 g, int32 b)
{
  return uint16(((r << 7) & 0x7C00) | ((g << 2) & 0x03E0) | ((b >> 3) & 0x1F));
}

inline int32 Clamp255(int32 v)
{
  return v > 255 ? 255 : v;
}

// Diffused errors can be negative, so both ends need a bound here.
inline int32 Clamp0To255(int32 v)
{
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Empty sizes are refused too; the code below relies on width and height being at least 1.
inline bool SameSize(const Mt_image* a, const Mt_image* b)
{
  return a->width == b->width && a->height == b->height && a->width > 0 && a->height > 0;
}

}  // namespace

const int32* Mi_DitherTable()
{
  if (gDitherCount == 0) {
    // The top three bits of each 31-bit random value.
    for (int32 i = 0; i < kDitherTableSize; i++)
      gDitherTable[i] = int32(double(rand()) * 8.0 / 2147483648.0);
    // Set after the loop has filled the table; later calls return the same values and draw nothing
    // more from rand().
    gDitherCount = kDitherTableSize;
  }
  return gDitherTable;
}

void Mr_Reduce32To16(bool dither, Mt_image* source, Mt_image* destination)
{
  if (source == nullptr || destination == nullptr || source->bits == nullptr
      || destination->bits == nullptr || !SameSize(source, destination)
      || source->pixelBytes != 4 || destination->pixelBytes != 2)
    return;
  // Fetched without dithering too, so the first accepted call uses up rand() values in either
  // mode.
  const int32* table = Mi_DitherTable();

  const int32 width = source->width;
  const uint8* srcRow = source->bits;
  uint8* dstRow = destination->bits;
  int32 k = 0;
  for (int32 y = 0; y < source->height; y++) {
    const uint8* s = srcRow;
    uint16* d = reinterpret_cast<uint16*>(dstRow);
    if (dither) {
      for (int32 x = 0; x < width; x++, s += 4) {
        // An offset is smaller than one five-bit step, so it lifts a component by one level at
        // most: 100 is level 12, and offsets 4-7 make it 13.
        int32 r = s[2] + table[k];
        // Tested after each component because 370 is not a multiple of 3, so the wrap can fall
        // inside a pixel.
        if (++k == kDitherTableSize) k = 0;
        int32 g = s[1] + table[k];
        if (++k == kDitherTableSize) k = 0;
        int32 b = s[0] + table[k];
        if (++k == kDitherTableSize) k = 0;
        d[x] = Pack15(Clamp255(r), Clamp255(g), Clamp255(b));
      }
    } else {
      for (int32 x = 0; x < width; x++, s += 4)
        d[x] = Pack15(s[2], s[1], s[0]);
    }
    srcRow += source->rowBytes;
    dstRow += destination->rowBytes;
  }
}

namespace {

inline void LoadRow(const uint8* s, int32 width, int32* r, int32* g, int32* b)
{
  for (int32 x = 0; x < width; x++, s += 4) {
    b[x] = s[0];
    g[x] = s[1];
    r[x] = s[2];
  }
}

// One random-offset pixel of the border; its error is not diffused.
inline uint8 BorderPixel(const uint8* s, const uint8* inverse, int32 offset)
{
  // One offset serves all three components, so a border pixel uses a single table entry.
  const int32 r = Clamp255(s[2] + offset);
  const int32 g = Clamp255(s[1] + offset);
  const int32 b = Clamp255(s[0] + offset);
  return inverse[Mr_InverseCell(uint8(r), uint8(g), uint8(b))];
}

}  // namespace

void Mr_Reduce32To8(bool dither, Mt_image* source, Mt_image* destination, Mt_palette* palette)
{
  if (source == nullptr || destination == nullptr || palette == nullptr
      || source->bits == nullptr || destination->bits == nullptr
      || !SameSize(source, destination) || source->pixelBytes != 4
      || destination->pixelBytes != 1 || palette->inverse == nullptr)
    return;
  // Error diffusion reads the colour of every chosen index.
  if (dither && (palette->colors == nullptr || palette->count < 256))
    return;
  const int32* table = Mi_DitherTable();
  const uint8* inverse = palette->inverse;
  const int32 width = source->width;
  const int32 height = source->height;

  if (!dither) {
    const uint8* srcRow = source->bits;
    uint8* dstRow = destination->bits;
    for (int32 y = 0; y < height; y++) {
      const uint8* s = srcRow;
      for (int32 x = 0; x < width; x++, s += 4)
        dstRow[x] = inverse[Mr_InverseCell(s[2], s[1], s[0])];
      srcRow += source->rowBytes;
      dstRow += destination->rowBytes;
    }
    return;
  }

  // If this fails, the destination is left as it was.
  int32* arrays = new (std::nothrow) int32[size_t(width) * 6];
  if (arrays == nullptr)
    return;
  // The three planes of a row lie side by side, so one memcpy of 3 * width values moves the whole
  // next row into the current one.
  int32* curR = arrays;
  int32* curG = curR + width;
  int32* curB = curG + width;
  int32* nextR = curB + width;
  int32* nextG = nextR + width;
  int32* nextB = nextG + width;
  const uint32* colors = palette->colors;

  int32 k = 0;
  const uint8* srcRow = source->bits;
  uint8* dstRow = destination->bits;
  for (int32 y = 0; y < height; y++, srcRow += source->rowBytes, dstRow += destination->rowBytes) {
    // Leaving here also keeps LoadRow from reading a row below the image.
    if (y == height - 1) {
      // The last row is all border.
      const uint8* s = srcRow;
      for (int32 x = 0; x < width; x++, s += 4) {
        dstRow[x] = BorderPixel(s, inverse, table[k]);
        if (++k == kDitherTableSize) k = 0;
      }
      break;
    }
    if (y == 0) {
      LoadRow(srcRow, width, curR, curG, curB);
    } else {
      memcpy(curR, nextR, sizeof(int32) * size_t(width) * 3);
    }
    LoadRow(srcRow + source->rowBytes, width, nextR, nextG, nextB);

    dstRow[0] = BorderPixel(srcRow, inverse, table[k]);
    if (++k == kDitherTableSize) k = 0;
    // The only column is already done; going on would use a second offset and index next[-1].
    if (width == 1)
      continue;

    // The 7/16 share for the pixel to the right and the next row's shares
    // for the columns left of and under the current pixel travel in
    // registers; the arrays see each value once.
    int32 carryR = 0, carryG = 0, carryB = 0;      // into cur[x]
    int32 leftR = 0, leftG = 0, leftB = 0;         // still owed to next[x - 1]
    int32 underR = 0, underG = 0, underB = 0;      // still owed to next[x]
    for (int32 x = 1; x < width - 1; x++) {
      const int32 r = Clamp0To255(curR[x] + carryR);
      const int32 g = Clamp0To255(curG[x] + carryG);
      const int32 b = Clamp0To255(curB[x] + carryB);
      const uint8 index = inverse[Mr_InverseCell(uint8(r), uint8(g), uint8(b))];
      dstRow[x] = index;
      const uint32 c = colors[index];
      // Arithmetic shifts: each share rounds toward minus infinity on its own.
      const int32 eR = r - int32((c >> 16) & 0xFF);
      const int32 eG = g - int32((c >> 8) & 0xFF);
      const int32 eB = b - int32(c & 0xFF);
      // The shares need not add up to the error: 10 gives 4, 1, 3 and 0, while -10 gives -5, -2,
      // -4 and -1.
      carryR = (7 * eR) >> 4;
      carryG = (7 * eG) >> 4;
      carryB = (7 * eB) >> 4;
      // Column x - 1 below is complete now: 1/16 from x - 2, 5/16 from x - 1 and 3/16 from x. left
      // must be used before it is replaced, and under must move into left before it takes the new
      // 1/16 share.
      nextR[x - 1] += leftR + ((3 * eR) >> 4);
      nextG[x - 1] += leftG + ((3 * eG) >> 4);
      nextB[x - 1] += leftB + ((3 * eB) >> 4);
      leftR = underR + ((5 * eR) >> 4);
      leftG = underG + ((5 * eG) >> 4);
      leftB = underB + ((5 * eB) >> 4);
      underR = eR >> 4;
      underG = eG >> 4;
      underB = eB >> 4;
    }
    // Shares owed to the last two columns of the next row. (The carry into
    // the last pixel is dropped: border pixels read the source.)
    nextR[width - 2] += leftR;
    nextG[width - 2] += leftG;
    nextB[width - 2] += leftB;
    nextR[width - 1] += underR;
    nextG[width - 1] += underG;
    nextB[width - 1] += underB;

    dstRow[width - 1] = BorderPixel(srcRow + size_t(width - 1) * 4, inverse, table[k]);
    if (++k == kDitherTableSize) k = 0;
  }
  delete[] arrays;
}
