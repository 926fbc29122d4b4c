/*
 * Computes each result pixel by pixel from image coordinates, through small helpers that read and
 * write whole colour words. The two reductions take their offsets from Mi_DitherTable in scan
 * order, red before green before blue where each component has its own, so their output can be
 * compared exactly with the routines in Reduce.cpp. DrawImage first lists the visible rows and
 * columns and then copies, blends or scales just those. Pointers are not tested for null, so
 * callers must pass complete descriptors.
 */
#include "imaging/Reference.h"

#include <algorithm>
#include <vector>

#include "imaging/Reduce.h"

namespace reference {

namespace {

// Built from single bytes, so the word is 0xAARRGGBB whatever the machine's byte order. The
// ptrdiff_t casts keep the offset of a large image from overflowing 32 bits. Coordinates are not
// checked.
uint32 Get32(const Mt_image* image, int32 x, int32 y)
{
  const uint8* p = image->bits + ptrdiff_t(y) * image->rowBytes + ptrdiff_t(x) * 4;
  return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

void Set32(Mt_image* image, int32 x, int32 y, uint32 v)
{
  uint8* p = image->bits + ptrdiff_t(y) * image->rowBytes + ptrdiff_t(x) * 4;
  p[0] = uint8(v);
  p[1] = uint8(v >> 8);
  p[2] = uint8(v >> 16);
  p[3] = uint8(v >> 24);
}

// Shift 0 is blue, 8 green, 16 red and 24 alpha. Loops using 8 * n start at blue, those using 16 -
// 8 * c start at red.
int32 Comp(uint32 v, int32 shift)
{
  return int32((v >> shift) & 0xFF);
}

// Truncates: Scale(128, 200) is 25600 / 255 = 100.
int32 Scale(int32 a, int32 c)
{
  return a * c / 255;
}

// Gives the same index as Mr_InverseCell for components 0-255: (255, 0, 8) is 31 * 1024 + 0 + 1 =
// 31745.
int32 Cell(int32 r, int32 g, int32 b)
{
  return (r / 8) * 1024 + (g / 8) * 32 + b / 8;
}

}  // namespace

void BuildInverse(const uint32* colors, uint8* inverse)
{
  for (int32 cell = 0; cell < 32768; cell++) {
    // Undoes Cell and adds half a cell width: cell 31745 has its centre at (252, 4, 12).
    const int32 cr = 8 * (cell >> 10) + 4;
    const int32 cg = 8 * ((cell >> 5) & 31) + 4;
    const int32 cb = 8 * (cell & 31) + 4;
    int32 best = -1;
    int32 bestIndex = 0;
    for (int32 i = 0; i < 256; i++) {
      const int32 dr = Comp(colors[i], 16) - cr;
      const int32 dg = Comp(colors[i], 8) - cg;
      const int32 db = Comp(colors[i], 0) - cb;
      const int32 d = dr * dr + dg * dg + db * db;
      // A negative best means nothing has been measured yet. The strict comparison keeps the
      // earlier index when distances are equal.
      if (best < 0 || d < best) {
        best = d;
        bestIndex = i;
      }
    }
    inverse[cell] = uint8(bestIndex);
  }
}

void Reduce32To16(bool dither, const Mt_image* source, Mt_image* destination)
{
  if (source->width != destination->width || source->height != destination->height
      || source->pixelBytes != 4 || destination->pixelBytes != 2)
    return;
  const int32* table = Mi_DitherTable();
  int32 k = 0;
  // Each call takes one table entry; without dithering it returns 0 and k stays put.
  auto next = [&] {
    const int32 v = dither ? table[k % kDitherTableSize] : 0;
    if (dither) k++;
    return v;
  };
  for (int32 y = 0; y < source->height; y++) {
    for (int32 x = 0; x < source->width; x++) {
      const uint32 s = Get32(source, x, y);
      // Separate statements fix the order of the three draws; inside one expression or argument
      // list it could vary.
      const int32 r = std::min(255, Comp(s, 16) + next());
      const int32 g = std::min(255, Comp(s, 8) + next());
      const int32 b = std::min(255, Comp(s, 0) + next());
      const uint16 word = uint16(((r / 8) << 10) | ((g / 8) << 5) | (b / 8));
      uint8* p = destination->bits + ptrdiff_t(y) * destination->rowBytes + ptrdiff_t(x) * 2;
      // The low byte goes first, as the 2-byte layout demands on any machine.
      p[0] = uint8(word);
      p[1] = uint8(word >> 8);
    }
  }
}

void Reduce32To8(bool dither, const Mt_image* source, Mt_image* destination,
                 const Mt_palette* palette)
{
  if (source->width != destination->width || source->height != destination->height
      || source->pixelBytes != 4 || destination->pixelBytes != 1 || palette->inverse == nullptr)
    return;
  const int32 w = source->width;
  const int32 h = source->height;
  auto out = [&](int32 x, int32 y) -> uint8& {
    return destination->bits[ptrdiff_t(y) * destination->rowBytes + x];
  };
  if (!dither) {
    for (int32 y = 0; y < h; y++)
      for (int32 x = 0; x < w; x++) {
        const uint32 s = Get32(source, x, y);
        out(x, y) = palette->inverse[Cell(Comp(s, 16), Comp(s, 8), Comp(s, 0))];
      }
    return;
  }

  // Diffused values of the whole picture, one plane per component.
  std::vector<int32> plane[3];
  for (int32 c = 0; c < 3; c++) {
    plane[c].resize(size_t(w) * h);
    for (int32 y = 0; y < h; y++)
      for (int32 x = 0; x < w; x++)
        plane[c][size_t(y) * w + x] = Comp(Get32(source, x, y), 16 - 8 * c);
  }
  const int32* table = Mi_DitherTable();
  int32 k = 0;
  for (int32 y = 0; y < h; y++) {
    for (int32 x = 0; x < w; x++) {
      // Every other pixel has neighbours to its left, right and below, so the diffusion below
      // needs no bounds tests.
      const bool border = x == 0 || x == w - 1 || y == h - 1;
      const uint32 s = Get32(source, x, y);
      if (border) {
        const int32 offset = table[k % kDitherTableSize];
        k++;
        // Reads the source word and not the planes, so errors diffused into a border pixel have no
        // effect.
        const int32 r = std::min(255, Comp(s, 16) + offset);
        const int32 g = std::min(255, Comp(s, 8) + offset);
        const int32 b = std::min(255, Comp(s, 0) + offset);
        out(x, y) = palette->inverse[Cell(r, g, b)];
        continue;
      }
      int32 v[3];
      for (int32 c = 0; c < 3; c++)
        v[c] = std::clamp(plane[c][size_t(y) * w + x], 0, 255);
      const uint8 index = palette->inverse[Cell(v[0], v[1], v[2])];
      out(x, y) = index;
      for (int32 c = 0; c < 3; c++) {
        // The error is taken from the clamped value, so what was cut off by the clamp is not
        // passed on.
        const int32 e = v[c] - Comp(palette->colors[index], 16 - 8 * c);
        // Floor division by 16 is what an arithmetic shift gives.
        auto share = [](int32 n) { return n >= 0 ? n / 16 : -((-n + 15) / 16); };
        // Rounding is downwards for negative errors too: share(-70) is -5, where plain division
        // would give -4.
        plane[c][size_t(y) * w + x + 1] += share(7 * e);
        plane[c][size_t(y + 1) * w + x + 1] += share(e);
        plane[c][size_t(y + 1) * w + x] += share(5 * e);
        plane[c][size_t(y + 1) * w + x - 1] += share(3 * e);
      }
    }
  }
}

void DrawImage(const Mt_image* source, Mt_image* destination, long x, long y, long width,
               long height, bool blend, bool addAlpha, bool smooth)
{
  // Negative x and y are allowed; the lists below drop what lies outside.
  if (source->pixelBytes != destination->pixelBytes || x >= destination->width
      || y >= destination->height || width < 1 || height < 1)
    return;
  const int32 pb = source->pixelBytes;
  // Only a narrower width turns smoothing off; a reduced height does not.
  if (smooth && width < source->width)
    smooth = false;
  const bool scaled = width != source->width || height != source->height;

  // Visible destination rows and columns, by plain tests.
  std::vector<int32> rows, columns;
  // The lists hold offsets within the drawn picture, not destination coordinates: y = -3 and
  // height 10 on a destination 5 rows high give 3 to 7. They ascend, which the smooth pass relies
  // on.
  for (long j = 0; j < height; j++)
    if (y + j >= 0 && y + j < destination->height)
      rows.push_back(int32(j));
  for (long i = 0; i < width; i++)
    if (x + i >= 0 && x + i < destination->width)
      columns.push_back(int32(i));

  auto copyPixel = [&](int32 sx, int32 sy, int32 dx, int32 dy) {
    const uint8* s = source->bits + ptrdiff_t(sy) * source->rowBytes + ptrdiff_t(sx) * pb;
    uint8* d = destination->bits + ptrdiff_t(dy) * destination->rowBytes + ptrdiff_t(dx) * pb;
    for (int32 n = 0; n < pb; n++)
      d[n] = s[n];
  };

  if (!scaled) {
    for (int32 j : rows) {
      for (int32 i : columns) {
        const int32 dx = int32(x + i), dy = int32(y + j);
        // Blending exists for unscaled 4-byte pixels only; palette indices and 15-bit words are
        // copied as they are.
        if (pb != 4 || !blend) {
          copyPixel(i, j, dx, dy);
          continue;
        }
        const uint32 s = Get32(source, i, j);
        const uint32 d = Get32(destination, dx, dy);
        const int32 a = Comp(s, 24);
        int32 outA = Comp(d, 24);
        int32 c[3];
        for (int32 n = 0; n < 3; n++) {
          const int32 sc = Comp(s, 8 * n), dc = Comp(d, 8 * n);
          // Both products truncate on their own, so mixing 200 with 200 at alpha 128 gives 100 +
          // 99 = 199.
          c[n] = a == 0 ? dc : (a == 255 ? sc : Scale(a, sc) + Scale(255 - a, dc));
        }
        // Otherwise the destination keeps its own alpha. The sum stops at 255, so 200 and 100 give
        // 255.
        if (addAlpha)
          outA = std::min(255, outA + a);
        Set32(destination, dx, dy, uint32(c[0]) | (uint32(c[1]) << 8) | (uint32(c[2]) << 16)
                                       | (uint32(outA) << 24));
      }
    }
    return;
  }

  // Steps are 16.16 fixed point, rounded down so that the last position stays inside the source.
  // Widening 3 pixels to 6 gives a step of 32768 and source columns 0, 0, 1, 1, 2, 2.
  const int64 hstep = int64(double(source->width) / double(width) * 65536.0);
  const int64 vstep = int64(double(source->height) / double(height) * 65536.0);
  auto sourceRow = [&](int32 j) { return int32((int64(j) * vstep) >> 16); };
  if (!(pb == 4 && smooth)) {
    for (int32 j : rows)
      for (int32 i : columns)
        copyPixel(int32((int64(i) * hstep) >> 16), sourceRow(j), int32(x + i), int32(y + j));
    return;
  }

  // Smooth: a visible row is filtered when its source row differs from the
  // previous visible row's; other rows blend the nearest filtered rows above
  // and below (the one above twice when none lies below).
  const int64 fstep = int64(double(source->width - 1) / double(width) * 65536.0);
  auto filtered = [&](int32 j, int32 i) -> uint32 {
    const int64 p = int64(i) * fstep;
    const int32 k = int32(p >> 16);
    // The limit matters for a source one pixel wide, where both samples are that pixel.
    const int32 k1 = std::min(k + 1, source->width - 1);
    const int32 f = int32((p >> 8) & 0xFF);
    const uint32 s0 = Get32(source, k, sourceRow(j));
    const uint32 s1 = Get32(source, k1, sourceRow(j));
    uint32 v = 0xFF000000u;
    for (int32 n = 0; n < 3; n++)
      v |= uint32(Scale(255 - f, Comp(s0, 8 * n)) + Scale(f, Comp(s1, 8 * n))) << (8 * n);
    return v;
  };
  std::vector<bool> isFiltered(rows.size());
  // The first visible row always counts as filtered, which ends the upward search below. Drawing 2
  // rows as 6 gives a step of 21845 and source rows 0, 0, 0, 0, 1, 1, so rows 0 and 4 are
  // filtered, 1 to 3 blend those two, and 5 uses row 4 twice.
  for (size_t n = 0; n < rows.size(); n++)
    isFiltered[n] = n == 0 || sourceRow(rows[n]) != sourceRow(rows[n - 1]);
  for (size_t n = 0; n < rows.size(); n++) {
    const int32 j = rows[n];
    size_t upper = n, lower = n;
    if (!isFiltered[n]) {
      while (!isFiltered[upper]) upper--;
      lower = upper;
      for (size_t m = n + 1; m < rows.size(); m++)
        if (isFiltered[m]) { lower = m; break; }
    }
    // The fraction of the row's source position weighs the lower row: in that example rows 1, 2
    // and 3 get 85, 170 and 255.
    const int32 f = int32(((int64(j) * vstep) >> 8) & 0xFF);
    for (int32 i : columns) {
      uint32 v;
      if (isFiltered[n]) {
        v = filtered(j, i);
      } else {
        const uint32 u = filtered(rows[upper], i), l = filtered(rows[lower], i);
        v = 0;
        for (int32 c = 0; c < 3; c++)
          v |= uint32(Scale(255 - f, Comp(u, 8 * c)) + Scale(f, Comp(l, 8 * c))) << (8 * c);
      }
      Set32(destination, int32(x + i), int32(y + j), v);
    }
  }
}

void FilterImage(const Mt_image* source, Mt_image* destination, const Mt_filterKernel* kernel,
                 bool filterColor, bool filterAlpha)
{
  // The destination may be larger than the source; the surplus keeps its pixels.
  if (destination->width < source->width || destination->height < source->height
      || source->pixelBytes != 4 || destination->pixelBytes != 4 || kernel->sum <= 0
      || (!filterColor && !filterAlpha))
    return;
  const int32 r = kernel->radius;
  for (int32 y = 0; y < source->height; y++) {
    for (int32 x = 0; x < source->width; x++) {
      int32 sums[4] = {0, 0, 0, 0};
      int32 divisor = kernel->sum;
      for (int32 k = 0; k <= 2 * r; k++) {
        for (int32 m = 0; m <= 2 * r; m++) {
          const int32 sx = x + m - r, sy = y + k - r;
          const int32 w = kernel->weights[k][m];
          // Weights outside the image leave the divisor, so edges do not darken. For a 3 by 3
          // kernel of ones with sum 9, a corner pixel loses five weights and divides by 4.
          if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) {
            divisor -= w;
            continue;
          }
          const uint32 s = Get32(source, sx, sy);
          for (int32 c = 0; c < 4; c++)
            sums[c] += w * Comp(s, 8 * c);
        }
      }
      // The divisor can fall to zero or below, as when a kernel's whole weight lies to the right
      // and the target is in the last column.
      divisor = std::max(divisor, 1);
      const uint32 own = Get32(source, x, y);
      uint32 v = 0;
      for (int32 c = 0; c < 4; c++) {
        const bool filter = c == 3 ? filterAlpha : filterColor;
        // Negative weights can push the quotient outside 0-255. Components not being filtered are
        // copied from the source pixel.
        const int32 value = filter ? std::clamp(sums[c] / divisor, 0, 255) : Comp(own, 8 * c);
        v |= uint32(value) << (8 * c);
      }
      Set32(destination, x, y, v);
    }
  }
}

}  // namespace reference
