/*
 * Finds the orientation value in a block of EXIF bytes and rearranges a bitmap's pixels to match
 * it. FromExif strips whatever precedes the TIFF header and passes the rest to FromTIFFHeader,
 * which walks the first directory; damaged input yields 1, which Apply treats as nothing to do.
 * Pixels are moved as whole 32-bit units, so Apply needs a bitmap with four bytes per pixel.
 */
#include "platform/translation/Orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/translation/PictureTranslator.h"

namespace orientation {

int FromTIFFHeader(const uint8* tiff, size_t size) {
  if (tiff == nullptr || size < 8)
    return 1;
  bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
    return 1;
  auto get16 = [&](size_t o) -> uint32 {
    return little ? uint32(tiff[o] | tiff[o + 1] << 8) : uint32(tiff[o] << 8 | tiff[o + 1]);
  };
  auto get32 = [&](size_t o) -> uint32 {
    return little ? get16(o) | get16(o + 2) << 16 : get16(o) << 16 | get16(o + 2);
  };
  if (get16(2) != 42)
    return 1;
  // Held in 64 bits so that adding to an offset near 0xffffffff can't wrap and slip past the
  // bounds checks.
  uint64 ifd = get32(4);
  if (ifd + 2 > size)
    return 1;
  uint32 count = get16(size_t(ifd));
  for (uint32 i = 0; i < count; i++) {
    uint64 entry = ifd + 2 + uint64(i) * 12;
    if (entry + 12 > size)
      return 1;
    // SHORT, as the standard has it; some writers use LONG.
    uint32 tag = get16(size_t(entry)), type = get16(size_t(entry) + 2);
    if (tag != 0x0112)
      continue;
    // A SHORT fills only the first two bytes of the four-byte value field. In an "MM" block
    // orientation 6 is stored as 00 06 00 00, which get32 would read as 0x60000.
    uint32 v = type == 3 ? get16(size_t(entry) + 8) : type == 4 ? get32(size_t(entry) + 8) : 0;
    return v >= 1 && v <= 8 ? int(v) : 1;
  }
  return 1;
}

int FromExif(const uint8* exif, size_t size) {
  if (exif == nullptr)
    return 1;
  if (size >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0)
    return FromTIFFHeader(exif + 6, size - 6);
  if (size >= 2 && (std::memcmp(exif, "II", 2) == 0 || std::memcmp(exif, "MM", 2) == 0))
    return FromTIFFHeader(exif, size);
  if (size >= 4) {
    // HEIF: a big-endian offset from the end of this field to the header.
    uint64 offset = uint64(exif[0]) << 24 | uint64(exif[1]) << 16 | uint64(exif[2]) << 8 | exif[3];
    // Each round drops at least the four offset bytes, so the recursion ends. The target may be
    // the header itself or an "Exif\0\0" prefix before it.
    if (offset <= size - 4)
      return FromExif(exif + 4 + offset, size - 4 - size_t(offset));
  }
  return 1;
}

namespace {

uint32* Row(BBitmap* b, int32 y) {
  return reinterpret_cast<uint32*>(static_cast<uint8*>(b->Bits()) + size_t(y) * size_t(b->BytesPerRow()));
}

void MirrorRows(BBitmap* b) {
  for (int32 y = 0; y < b->Height(); y++)
    std::reverse(Row(b, y), Row(b, y) + b->Width());
}

void SwapRows(BBitmap* b) {
  // With an odd height the middle row is already in place and is left alone.
  for (int32 top = 0, bottom = b->Height() - 1; top < bottom; top++, bottom--)
    std::swap_ranges(Row(b, top), Row(b, top) + b->Width(), Row(b, bottom));
}

}  // namespace

status_t Apply(BBitmap** bitmap, int orientation) {
  BBitmap* from = *bitmap;
  switch (orientation) {
    case 2: MirrorRows(from); return B_OK;
    case 3: MirrorRows(from); SwapRows(from); return B_OK;
    case 4: SwapRows(from); return B_OK;
    case 5: case 6: case 7: case 8: break;
    default: return B_OK;
  }
  int32 w = from->Width(), h = from->Height();
  // Width and height trade places here; the source stays untouched until the copy is complete.
  BBitmap* to = translation_support::NewBitmap(uint32(h), uint32(w), from->ColorSpace());
  if (to == nullptr)
    return B_NO_MEMORY;
  // Output pixel (x, y) of the h x w result comes from (sx, sy) of the
  // source; walking the source rows in blocks keeps both sides in cache.
  constexpr int32 kBlock = 64;
  for (int32 y0 = 0; y0 < w; y0 += kBlock)
    for (int32 x0 = 0; x0 < h; x0 += kBlock)
      for (int32 y = y0; y < std::min(w, y0 + kBlock); y++) {
        uint32* out = Row(to, y);
        for (int32 x = x0; x < std::min(h, x0 + kBlock); x++) {
          int32 sx, sy;
          switch (orientation) {
            case 5: sx = y; sy = x; break;
            // For a source 3 wide and 2 high, output (0, 0) takes source (0, 1) and output (1, 2)
            // takes (2, 0): the bottom-left corner moves to the top left, a clockwise turn.
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            default: sx = w - 1 - y; sy = x; break;
          }
          out[x] = Row(from, sy)[sx];
        }
      }
  delete from;
  *bitmap = to;
  return B_OK;
}

}  // namespace orientation
