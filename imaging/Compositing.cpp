/*
 * Draws one image into another with clipping, scaling and optional blending, and tints or inverts
 * the alpha of an image in place. Mr_DrawImage checks and clips the request, then hands the
 * visible rectangle to one of three routines: unscaled, nearest-neighbour or smooth. Blending and
 * alpha adding take effect only for unscaled 4-byte pixels; the scaling routines overwrite the
 * destination. The weighted colour sums share one multiplication table, built on first use.
 */
#include "imaging/Compositing.h"

#include <climits>
#include <cstring>

namespace {

// Entry a * 256 + c holds c scaled by a / 255, so the 256 bytes from a * 256 on serve one weight
// for a whole loop.
uint8 gAlphaTable[256 * 256];
bool gAlphaTablesReady = false;

inline const uint8* Tables()
{
  if (!gAlphaTablesReady)
    Mi_InitAlphaTables();
  return gAlphaTable;
}

// Does no bounds check: callers pass clipped positions. The offsets are widened before multiplying
// so that a large image cannot overflow 32 bits.
inline uint8* PixelAt(const Mt_image* image, int32 x, int32 y)
{
  return image->bits + ptrdiff_t(y) * image->rowBytes + ptrdiff_t(x) * image->pixelBytes;
}

// Visible span [from, to) of a run that starts at pos and is length long,
// inside [0, limit).
inline bool Clip(long pos, long length, int32 limit, int32* from, int32* to)
{
  // A run at -10 of length 50 against limit 30 gives [0, 30). One of length 5 ends at -5, before
  // its start, so nothing is visible and the outputs stay unset.
  const long start = pos < 0 ? 0 : pos;
  const long end = pos + length < limit ? pos + length : limit;
  if (start >= end)
    return false;
  *from = int32(start);
  *to = int32(end);
  return true;
}

inline uint32 BlendOver(const uint8* A, uint32 s, uint32 d, bool addAlpha)
{
  const uint32 a = s >> 24;
  if (a == 0)
    return d;
  uint32 out;
  if (a == 255) {
    out = (s & 0x00FFFFFF) | (d & 0xFF000000);
  } else {
    const uint8* As = A + a * 256;
    const uint8* Ad = A + (255 - a) * 256;
    // The weights add up to 255 and both products round down, so a channel sum cannot pass 255 and
    // carry into its neighbour. With a = 128, source 200 over destination 100 gives 100 + 49 =
    // 149.
    const uint32 b = As[s & 0xFF] + Ad[d & 0xFF];
    const uint32 g = As[(s >> 8) & 0xFF] + Ad[(d >> 8) & 0xFF];
    const uint32 r = As[(s >> 16) & 0xFF] + Ad[(d >> 16) & 0xFF];
    out = (d & 0xFF000000) | (r << 16) | (g << 8) | b;
  }
  if (addAlpha) {
    // The sum is capped so that it fits the top byte: 200 + 100 becomes 255.
    uint32 da = (d >> 24) + a;
    if (da > 255) da = 255;
    out = (out & 0x00FFFFFF) | (da << 24);
  }
  return out;
}

// Weighted mix of two pixels' colour, fraction f (0-255) of the second.
inline uint32 Mix(const uint8* A, uint32 p, uint32 q, uint32 f)
{
  // f = 0 returns p's colour exactly, since weight 255 leaves a byte unchanged. The result's top
  // byte is zero, which DrawSmooth has to allow for.
  const uint8* Ap = A + (255 - f) * 256;
  const uint8* Aq = A + f * 256;
  const uint32 b = Ap[p & 0xFF] + Aq[q & 0xFF];
  const uint32 g = Ap[(p >> 8) & 0xFF] + Aq[(q >> 8) & 0xFF];
  const uint32 r = Ap[(p >> 16) & 0xFF] + Aq[(q >> 16) & 0xFF];
  return (r << 16) | (g << 8) | b;
}

void DrawUnscaled(const Mt_image* src, Mt_image* dst, long x, long y, int32 x0, int32 x1,
                  int32 y0, int32 y1, bool blend, bool addAlpha)
{
  // The part cut off at the left or top is skipped in the source too: x = -10 with x0 = 0 starts
  // at source column 10.
  const int32 srcX = int32(x0 - x);
  const int32 srcY = int32(y0 - y);
  const int32 count = x1 - x0;
  // Without blending, whole pixels are copied, alpha included, and addAlpha has no effect.
  if (src->pixelBytes != 4 || !blend) {
    const size_t bytes = size_t(count) * src->pixelBytes;
    for (int32 dy = y0, sy = srcY; dy < y1 && sy < src->height; dy++, sy++)
      memmove(PixelAt(dst, x0, dy), PixelAt(src, srcX, sy), bytes);
    return;
  }
  const uint8* A = Tables();
  for (int32 dy = y0, sy = srcY; dy < y1 && sy < src->height; dy++, sy++) {
    const uint32* s = reinterpret_cast<const uint32*>(PixelAt(src, srcX, sy));
    uint32* d = reinterpret_cast<uint32*>(PixelAt(dst, x0, dy));
    for (int32 i = 0; i < count; i++)
      d[i] = BlendOver(A, s[i], d[i], addAlpha);
  }
}

// Gives each drawn pixel the source pixel its 16.16 fixed-point position falls in. Drawing 100
// columns as 300 makes the step 21845, so the last column, 299, reads source column 99.
template <typename Pixel>
void DrawNearest(const Mt_image* src, Mt_image* dst, long x, long y, int32 x0, int32 x1,
                 int32 y0, int32 y1, int64 hstep, int64 vstep)
{
  // The steps are truncated, so (n - 1) * step >> 16 stays below the source
  // size for every n up to the drawn size: no position can pass the source.
  const int64 firstPos = int64(x0 - x) * hstep;
  for (int32 dy = y0; dy < y1; dy++) {
    // Counted from y rather than y0, so clipping the top does not shift the picture. The product
    // is 64-bit because a position in a source over 32767 rows tall no longer fits 32 bits.
    const int32 sy = int32((int64(dy - y) * vstep) >> 16);
    const Pixel* s = reinterpret_cast<const Pixel*>(src->bits + ptrdiff_t(sy) * src->rowBytes);
    Pixel* d = reinterpret_cast<Pixel*>(PixelAt(dst, x0, dy));
    int64 pos = firstPos;
    for (int32 dx = x0; dx < x1; dx++, pos += hstep)
      *d++ = s[pos >> 16];
  }
}

// Enlarges in two passes using the destination itself as working space, so no buffer is allocated.
// The first pass filters across and the second fills the gaps between filtered rows. When the
// height is not enlarged, each drawn row reaches a new source row and the second pass has nothing
// to fill.
void DrawSmooth(const Mt_image* src, Mt_image* dst, long x, long y, int32 x0, int32 x1,
                int32 y0, int32 y1, long width, int64 vstep)
{
  const uint8* A = Tables();
  // Horizontal filtering spans the source's pixel centres 0 .. width - 1, not
  // the nearest-neighbour step.
  const int64 hstep = int64(double(src->width - 1) / double(width) * 65536.0);
  const int32 lastColumn = src->width - 1;
  const int32 count = x1 - x0;
  const int64 firstPos = int64(x0 - x) * hstep;

  // First pass: filter each newly reached source row; mark rows that repeat
  // the row above by a zero first pixel.
  int32 previous = -1;
  for (int32 dy = y0; dy < y1; dy++) {
    const int32 sy = int32((int64(dy - y) * vstep) >> 16);
    uint32* d = reinterpret_cast<uint32*>(PixelAt(dst, x0, dy));
    if (sy == previous) {
      // Zero cannot be mistaken for a filtered pixel, as those all have a top byte of 255.
      d[0] = 0;
      continue;
    }
    previous = sy;
    const uint32* s = reinterpret_cast<const uint32*>(src->bits + ptrdiff_t(sy) * src->rowBytes);
    int64 pos = firstPos;
    for (int32 i = 0; i < count; i++, pos += hstep) {
      const int32 k = int32(pos >> 16);
      // A one-pixel-wide source has no right neighbour: mix the pixel with
      // itself rather than read past the row.
      const int32 k1 = k < lastColumn ? k + 1 : lastColumn;
      // The second pass finds filtered rows by this top byte, so it must stay nonzero. The low
      // half of pos is the fraction between the two pixels, cut to its upper 8 bits.
      d[i] = 0xFF000000u | Mix(A, s[k], s[k1], uint32(pos >> 8) & 0xFF);
    }
  }

  // Second pass: fill each marked row from the filtered rows above and below.
  previous = -1;
  const uint32* upper = nullptr;
  const uint32* lower = nullptr;
  for (int32 dy = y0; dy < y1; dy++) {
    const int64 pos = int64(dy - y) * vstep;
    const int32 sy = int32(pos >> 16);
    uint32* d = reinterpret_cast<uint32*>(PixelAt(dst, x0, dy));
    if (sy != previous) {
      previous = sy;
      upper = d;
      lower = d;
      // Rows below are still as the first pass left them, so the marks can be trusted here. If no
      // filtered row follows, lower stays equal to upper and the remaining rows repeat it.
      for (int32 below = dy + 1; below < y1; below++) {
        const uint32* candidate = reinterpret_cast<const uint32*>(PixelAt(dst, x0, below));
        if ((candidate[0] >> 24) != 0) {
          lower = candidate;
          break;
        }
      }
      continue;
    }
    // At four times the height vstep is 16384, so the three rows after a filtered one get weights
    // 64, 128 and 192.
    const uint32 f = uint32(pos >> 8) & 0xFF;
    for (int32 i = 0; i < count; i++)
      d[i] = Mix(A, upper[i], lower[i], f);
  }
}

}  // namespace

void Mi_InitAlphaTables()
{
  gAlphaTablesReady = true;
  // Integer floor(a * c / 255): a double-precision a / 255 * c lands just
  // below a whole number for a dozen entries (a = 147, c = 85) and would
  // truncate one too low.
  for (int32 a = 0; a < 256; a++)
    for (int32 c = 0; c < 256; c++)
      gAlphaTable[a * 256 + c] = uint8(a * c / 255);
}

// The table is static, so the pointer stays valid for the life of the program.
const uint8* Mi_AlphaTable()
{
  return Tables();
}

void Mr_DrawImage(Mt_image* source, Mt_image* destination, long x, long y, long width,
                  long height, bool blend, bool addAlpha, bool smooth)
{
  if (source == nullptr || destination == nullptr || source->bits == nullptr
      || destination->bits == nullptr || source->pixelBytes != destination->pixelBytes
      || x >= destination->width || y >= destination->height)
    return;
  const int32 pixelBytes = source->pixelBytes;
  if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4)
    return;
  // An empty or absurd rectangle draws nothing (the scale steps divide by it).
  if (width < 1 || height < 1 || width > INT_MAX || height > INT_MAX || x < -long(INT_MAX)
      || y < -long(INT_MAX) || source->width < 1 || source->height < 1)
    return;
  // Smoothing is for widths at least that of the source; a narrower drawing falls back to
  // nearest-neighbour.
  if (smooth && width < source->width)
    smooth = false;
  if ((blend || smooth) && !gAlphaTablesReady)
    Mi_InitAlphaTables();

  int32 x0, x1, y0, y1;
  if (!Clip(x, width, destination->width, &x0, &x1) || !Clip(y, height, destination->height, &y0, &y1))
    return;

  // Compares the requested size, not the clipped one, so an image partly off the edge still counts
  // as unscaled.
  if (width == source->width && height == source->height) {
    DrawUnscaled(source, destination, x, y, x0, x1, y0, y1, blend, addAlpha);
    return;
  }

  // Source pixels per drawn pixel in 16.16 fixed point: 100 columns drawn as 200 give 32768, so
  // each source column is used twice.
  const int64 hstep = int64(double(source->width) / double(width) * 65536.0);
  const int64 vstep = int64(double(source->height) / double(height) * 65536.0);
  if (pixelBytes == 4 && smooth)
    DrawSmooth(source, destination, x, y, x0, x1, y0, y1, width, vstep);
  else if (pixelBytes == 4)
    DrawNearest<uint32>(source, destination, x, y, x0, x1, y0, y1, hstep, vstep);
  else if (pixelBytes == 2)
    DrawNearest<uint16>(source, destination, x, y, x0, x1, y0, y1, hstep, vstep);
  else
    DrawNearest<uint8>(source, destination, x, y, x0, x1, y0, y1, hstep, vstep);
}

void Mr_TintImage(Mt_image* image, unsigned char r, unsigned char g, unsigned char b,
                  unsigned char amount)
{
  if (image == nullptr || image->bits == nullptr || image->pixelBytes != 4 || amount == 0)
    return;
  const uint8* A = Tables();
  // The tint's share is the same for every pixel, so it is scaled once here. With amount 128, a
  // tint of 255 over 100 gives 128 + 49 = 177, and no channel can pass 255.
  const uint32 tint = (uint32(A[amount * 256 + r]) << 16) | (uint32(A[amount * 256 + g]) << 8)
                      | A[amount * 256 + b];
  const uint8* keep = A + (255 - amount) * 256;
  uint8* row = image->bits;
  // Rows advance by rowBytes because a row may be longer than its visible pixels.
  for (int32 y = 0; y < image->height; y++, row += image->rowBytes) {
    uint32* p = reinterpret_cast<uint32*>(row);
    if (amount == 255) {
      for (int32 x = 0; x < image->width; x++)
        p[x] = (p[x] & 0xFF000000) | tint;
    } else {
      for (int32 x = 0; x < image->width; x++) {
        const uint32 v = p[x];
        p[x] = (v & 0xFF000000)
               | (tint + ((uint32(keep[(v >> 16) & 0xFF]) << 16) | (uint32(keep[(v >> 8) & 0xFF]) << 8)
                          | keep[v & 0xFF]));
      }
    }
  }
}

void Mr_InvertAlpha(Mt_image* image)
{
  if (image == nullptr || image->bits == nullptr || image->pixelBytes != 4)
    return;
  uint8* row = image->bits;
  for (int32 y = 0; y < image->height; y++, row += image->rowBytes) {
    // Flipping the top eight bits turns alpha a into 255 - a, so 200 becomes 55 and a second call
    // restores it. Colour bits are untouched.
    uint32* p = reinterpret_cast<uint32*>(row);
    for (int32 x = 0; x < image->width; x++)
      p[x] ^= 0xFF000000u;
  }
}
