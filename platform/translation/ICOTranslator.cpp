// Windows icon and cursor reader, written by hand. A file holds several
// pictures of one icon; the largest (then the deepest) is shown. Each is
// either a PNG file, read by the PNG reader, or a headerless BMP picture
// of twice its height: the colours (1, 4, 8, 24 or 32 bits a pixel), then
// a 1-bit mask whose set bits are transparent. 32-bit pictures carry their
// own alpha; the mask counts only where that alpha is all zero.

#include <cstring>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_ICO_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.7f, "image/vnd.microsoft.icon", "Windows icon"},
  {B_CUR_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.7f, "image/x-win-bitmap", "Windows cursor"},
};

inline constexpr size_t kDirSize = 6, kEntrySize = 16;

uint32 Get16(const uint8* p) { return uint32(p[0] | p[1] << 8); }
uint32 Get32(const uint8* p) { return Get16(p) | Get16(p + 2) << 16; }

struct Entry {
  uint32 width, height, bits;
  uint32 size, offset;
};

// The picture of a BMP-style entry.
status_t DecodeDIB(const uint8* p, size_t n, BBitmap** outBitmap) {
  if (n < 40)
    return B_ILLEGAL_DATA;
  uint32 header = Get32(p);
  int32 width = int32(Get32(p + 4)), doubled = int32(Get32(p + 8));
  uint32 planes = Get16(p + 12), bits = Get16(p + 14), compression = Get32(p + 16), used = Get32(p + 32);
  if (header < 40 || header > n || width <= 0 || doubled <= 0 || doubled % 2 != 0 || planes > 1 ||
      compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    return B_ILLEGAL_DATA;
  uint32 w = uint32(width), h = uint32(doubled) / 2;
  if (CheckSize(w, h) != B_OK)
    return B_ILLEGAL_DATA;
  uint32 colours = bits <= 8 ? (used != 0 && used < (1u << bits) ? used : 1u << bits) : 0;
  size_t at = header;
  if (uint64(colours) * 4 > n - at)
    return B_ILLEGAL_DATA;
  const uint8* palette = p + at;
  at += size_t(colours) * 4;
  // Rows are padded to four bytes and stored bottom-up.
  size_t colourRow = (size_t(w) * bits + 31) / 32 * 4, maskRow = (size_t(w) + 31) / 32 * 4;
  if (uint64(colourRow) * h > n - at)
    return B_ILLEGAL_DATA;
  const uint8* colour = p + at;
  at += colourRow * h;
  // Some writers leave the mask out of 32-bit pictures.
  const uint8* mask = uint64(maskRow) * h <= n - at ? p + at : nullptr;
  BBitmap* bitmap = NewBitmap(w, h, B_RGBA32);
  if (bitmap == nullptr)
    return B_NO_MEMORY;
  *outBitmap = bitmap;
  uint8* out = static_cast<uint8*>(bitmap->Bits());
  bool anyAlpha = false;
  for (uint32 y = 0; y < h; y++) {
    const uint8* row = colour + size_t(h - 1 - y) * colourRow;
    uint8* o = out + size_t(y) * size_t(bitmap->BytesPerRow());
    for (uint32 x = 0; x < w; x++, o += 4) {
      if (bits == 32) {
        std::memcpy(o, row + 4 * x, 4);
        anyAlpha = anyAlpha || o[3] != 0;
      } else if (bits == 24) {
        std::memcpy(o, row + 3 * x, 3);
        o[3] = 255;
      } else {
        uint32 index = (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
        if (index < colours)
          std::memcpy(o, palette + 4 * index, 3);
        o[3] = 255;
      }
    }
  }
  if (mask == nullptr || (bits == 32 && anyAlpha))
    return B_OK;
  for (uint32 y = 0; y < h; y++) {
    const uint8* row = mask + size_t(h - 1 - y) * maskRow;
    uint8* o = out + size_t(y) * size_t(bitmap->BytesPerRow());
    for (uint32 x = 0; x < w; x++, o += 4)
      o[3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
  }
  return B_OK;
}

class ICOTranslator : public PictureTranslator {
public:
  ICOTranslator()
    : PictureTranslator("Windows icons", "Reads Windows icons and cursors (ICO, CUR)", 100, kInputs, 2, nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    if (n < kDirSize + kEntrySize || Get16(head) != 0 || (Get16(head + 2) != 1 && Get16(head + 2) != 2))
      return -1;
    uint32 count = Get16(head + 4);
    if (count == 0)
      return -1;
    // The first entry must look like one: reserved byte zero, a picture
    // after the directory.
    const uint8* e = head + kDirSize;
    if (e[3] != 0 || Get32(e + 8) == 0 || Get32(e + 12) < kDirSize + kEntrySize * count)
      return -1;
    return Get16(head + 2) == 1 ? 0 : 1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    if (size < kDirSize)
      return B_ILLEGAL_DATA;
    uint32 count = Get16(data + 4);
    if (count == 0 || kDirSize + size_t(count) * kEntrySize > size)
      return B_ILLEGAL_DATA;
    // The largest picture, then the deepest; entries that do not fit in
    // the file are passed over.
    const Entry* best = nullptr;
    Entry chosen{};
    for (uint32 i = 0; i < count; i++) {
      const uint8* e = data + kDirSize + size_t(i) * kEntrySize;
      Entry entry{e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, Get16(e + 6), Get32(e + 8), Get32(e + 12)};
      if (entry.size == 0 || entry.offset > size || entry.size > size - entry.offset)
        continue;
      const uint8* p = data + entry.offset;
      // The directory's numbers may be wrong: the picture's own say more.
      if (entry.size >= 24 && std::memcmp(p, "\x89PNG", 4) == 0) {
        entry.width = uint32(p[16]) << 24 | uint32(p[17]) << 16 | uint32(p[18]) << 8 | p[19];
        entry.height = uint32(p[20]) << 24 | uint32(p[21]) << 16 | uint32(p[22]) << 8 | p[23];
        entry.bits = 32;
      } else if (entry.size >= 16) {
        entry.width = Get32(p + 4);
        entry.height = Get32(p + 8) / 2;
        entry.bits = Get16(p + 14);
      }
      uint64 area = uint64(entry.width) * entry.height, bestArea = best ? uint64(best->width) * best->height : 0;
      if (best == nullptr || area > bestArea || (area == bestArea && entry.bits > best->bits)) {
        chosen = entry;
        best = &chosen;
      }
    }
    if (best == nullptr)
      return B_ILLEGAL_DATA;
    const uint8* p = data + chosen.offset;
    if (chosen.size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0)
      return DecodePNG(p, chosen.size, outBitmap);
    return DecodeDIB(p, chosen.size, outBitmap);
  }
};

}  // namespace

BTranslator* NewICOTranslator() { return new ICOTranslator(); }
