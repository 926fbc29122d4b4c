// BMP (Windows bitmap) reader and writer, written by hand: the format is
// simple, but every field of a hostile file is checked against the file's
// size before it is used. Reads 1/4/8-bit palette pictures (with RLE4 and
// RLE8), 16-bit (5-5-5 or bit fields), 24-bit and 32-bit (bit fields with
// alpha, or plain BGRX). Writes 24-bit pictures, or 32-bit with an alpha
// mask (version 4 header) when the bitmap has transparency.
//
// Work is bounded by the file's size and the picture's pixels: the size in
// the header is checked before the rest of the file is read, and runs are
// clipped to the picture (a run past its edges costs one step, not one
// per pixel).

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_BMP_FORMAT, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/bmp", "BMP image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
const translation_format kOutputs[] = {
  {B_BMP_FORMAT, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/bmp", "BMP image"},
};

uint16 Get16(const uint8* p) { return uint16(p[0] | p[1] << 8); }
uint32 Get32(const uint8* p) { return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24; }
void Put16(uint8* p, uint32 v) { p[0] = uint8(v); p[1] = uint8(v >> 8); }
void Put32(uint8* p, uint32 v) { Put16(p, v); Put16(p + 2, v >> 16); }

// One channel of a bit-field mask: where it sits and how wide it is.
struct Channel {
  uint32 mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32 m = 0) : mask(m) {
    if (m == 0)
      return;
    while (!(m & 1)) {
      m >>= 1;
      shift++;
    }
    while (m & 1) {
      m >>= 1;
      bits++;
    }
  }
  uint8 Get(uint32 pixel) const {
    if (bits == 0)
      return 0;
    uint32 v = (pixel & mask) >> shift;
    if (bits >= 8)
      return uint8(v >> (bits - 8));
    // Scale up so that the largest value becomes 255.
    return uint8(v * 255 / ((1u << bits) - 1));
  }
};

class BMPTranslator : public PictureTranslator {
public:
  BMPTranslator()
    : PictureTranslator("BMP images", "Reads and writes BMP pictures", 100, kInputs, 2, kOutputs, 1) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    if (n < 18 || head[0] != 'B' || head[1] != 'M')
      return -1;
    uint32 dib = Get32(head + 14);
    return (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override;
  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override;
  status_t Encode(const BBitmap* bitmap, uint32 type, BPositionIO* destination) override;
};

// The picture's sides from the start of the file; false when the header
// is cut short.
bool HeaderSize(const uint8* data, size_t size, int64* width, int64* height) {
  if (size < 26)
    return false;
  const uint8* h = data + 14;
  if (Get32(h) == 12) {
    *width = Get16(h + 4);
    *height = int16(Get16(h + 6));
  } else {
    *width = int32(Get32(h + 4));
    *height = int32(Get32(h + 8));
  }
  if (*height < 0)
    *height = -*height;
  return true;
}

status_t BMPTranslator::DecodeStream(BPositionIO* source, BBitmap** outBitmap) {
  uint8 head[26];
  off_t at = source->Position();
  ssize_t n = at < 0 ? ssize_t(at) : ReadFully(source, at, head, sizeof(head));
  if (n < 0)
    return status_t(n);
  int64 width, height;
  if (HeaderSize(head, size_t(n), &width, &height) &&
      (width <= 0 || CheckSize(uint64(width), uint64(height)) != B_OK))
    return B_ILLEGAL_DATA;
  return PictureTranslator::DecodeStream(source, outBitmap);
}

status_t BMPTranslator::Decode(const uint8* data, size_t size, BBitmap** outBitmap) {
  if (size < 26)
    return B_ILLEGAL_DATA;
  uint32 pixelOffset = Get32(data + 10);
  uint32 dib = Get32(data + 14);
  if (dib < 12 || size < 14 + uint64(dib))
    return B_ILLEGAL_DATA;
  const uint8* h = data + 14;
  int64 width, height;
  uint32 bpp, compression = 0, colorsUsed = 0;
  uint32 paletteEntrySize = 4;
  if (dib == 12) {
    width = Get16(h + 4);
    height = int16(Get16(h + 6));
    bpp = Get16(h + 10);
    paletteEntrySize = 3;
  } else {
    if (dib < 40)
      return B_ILLEGAL_DATA;
    width = int32(Get32(h + 4));
    height = int32(Get32(h + 8));
    bpp = Get16(h + 14);
    compression = Get32(h + 16);
    colorsUsed = Get32(h + 32);
  }
  bool topDown = height < 0;
  if (topDown)
    height = -height;
  if (width <= 0 || CheckSize(uint64(width), uint64(height)) != B_OK)
    return B_ILLEGAL_DATA;

  // Bit-field masks live after a 40-byte header, or inside a larger one.
  uint32 masks[4] = {0, 0, 0, 0};
  size_t afterHeader = 14 + size_t(dib);
  if (compression == 3 || compression == 6) {
    size_t count = compression == 6 ? 4 : 3;
    size_t at = dib >= 52 ? 14 + 40 : afterHeader;
    if (at + 4 * count > size)
      return B_ILLEGAL_DATA;
    for (size_t i = 0; i < count; i++)
      masks[i] = Get32(data + at + 4 * i);
    if (dib >= 56)
      masks[3] = Get32(data + 14 + 52);
    if (dib == 40)
      afterHeader += 4 * count;
  } else if (bpp == 16) {
    masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
  } else if (bpp == 32) {
    masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
  }

  bool rle = compression == 1 || compression == 2;
  if (!(compression == 0 || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4) ||
        ((compression == 3 || compression == 6) && (bpp == 16 || bpp == 32))))
    return B_NO_TRANSLATOR;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return B_ILLEGAL_DATA;
  if (rle && topDown)
    return B_ILLEGAL_DATA;

  // The palette.
  rgb_color palette[256];
  std::memset(palette, 0, sizeof(palette));
  if (bpp <= 8) {
    uint32 entries = colorsUsed == 0 || colorsUsed > (1u << bpp) ? (1u << bpp) : colorsUsed;
    if (afterHeader + uint64(entries) * paletteEntrySize > size)
      return B_ILLEGAL_DATA;
    for (uint32 i = 0; i < entries; i++) {
      const uint8* p = data + afterHeader + i * paletteEntrySize;
      palette[i] = rgb_color{p[2], p[1], p[0], 255};
    }
  }
  if (pixelOffset >= size)
    return B_ILLEGAL_DATA;
  const uint8* pixels = data + pixelOffset;
  size_t available = size - pixelOffset;
  uint64 rowBytes = (uint64(width) * bpp + 31) / 32 * 4;
  if (!rle && rowBytes * uint64(height) > available) {
    // Many writers drop the last row's padding; accept that, nothing less.
    if (rowBytes * uint64(height - 1) + (uint64(width) * bpp + 7) / 8 > available)
      return B_ILLEGAL_DATA;
  }

  Channel channels[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]), Channel(masks[3])};
  bool alpha = channels[3].bits > 0;
  BBitmap* bitmap = NewBitmap(uint32(width), uint32(height), alpha ? B_RGBA32 : B_RGB32);
  if (bitmap == nullptr)
    return B_NO_MEMORY;
  *outBitmap = bitmap;
  uint8* bits = static_cast<uint8*>(bitmap->Bits());
  size_t outRow = size_t(bitmap->BytesPerRow());
  auto put = [&](int64 x, int64 fileRow, rgb_color c) {
    int64 y = topDown ? fileRow : height - 1 - fileRow;
    uint8* p = bits + size_t(y) * outRow + size_t(x) * 4;
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
    p[3] = c.alpha;
  };

  if (rle) {
    // Pixels not reached by the run codes stay black. Every code is
    // checked against the picture and the data.
    size_t at = 0;
    int64 x = 0, row = 0;
    auto emit = [&](uint32 index) {
      if (x < width && row < height)
        put(x, row, palette[index & 0xff]);
      x++;
    };
    // How many of count pixels from x on fall inside the row.
    auto inside = [&](uint32 count) { return x >= width ? 0u : uint32(std::min<int64>(count, width - x)); };
    while (at + 1 < available && row < height) {
      uint8 count = pixels[at], code = pixels[at + 1];
      at += 2;
      if (count > 0) {
        uint32 shown = inside(count);
        for (uint32 i = 0; i < shown; i++)
          emit(bpp == 8 ? code : (i & 1 ? code & 15 : code >> 4));
        x += count - shown;
      } else if (code == 0) {
        x = 0;
        row++;
      } else if (code == 1) {
        break;
      } else if (code == 2) {
        if (at + 1 >= available)
          break;
        x += pixels[at];
        row += pixels[at + 1];
        at += 2;
      } else {
        size_t bytes = bpp == 8 ? code : (size_t(code) + 1) / 2;
        if (at + bytes > available)
          break;
        uint32 shown = inside(code);
        for (uint32 i = 0; i < shown; i++)
          emit(bpp == 8 ? pixels[at + i] : (i & 1 ? pixels[at + i / 2] & 15 : pixels[at + i / 2] >> 4));
        x += code - shown;
        at += (bytes + 1) & ~size_t(1);
      }
    }
    return B_OK;
  }

  for (int64 row = 0; row < height; row++) {
    const uint8* in = pixels + size_t(row) * size_t(rowBytes);
    for (int64 x = 0; x < width; x++) {
      rgb_color c;
      switch (bpp) {
        case 1: c = palette[(in[x / 8] >> (7 - x % 8)) & 1]; break;
        case 4: c = palette[(in[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: c = palette[in[x]]; break;
        case 24: c = rgb_color{in[3 * x + 2], in[3 * x + 1], in[3 * x], 255}; break;
        default: {
          uint32 v = bpp == 16 ? Get16(in + 2 * x) : Get32(in + 4 * x);
          c = rgb_color{channels[0].Get(v), channels[1].Get(v), channels[2].Get(v),
                        alpha ? channels[3].Get(v) : uint8(255)};
          break;
        }
      }
      put(x, row, c);
    }
  }
  return B_OK;
}

status_t BMPTranslator::Encode(const BBitmap* bitmap, uint32, BPositionIO* destination) {
  bool alpha = HasAlpha(bitmap);
  uint32 width = uint32(bitmap->Width()), height = uint32(bitmap->Height());
  uint32 bpp = alpha ? 32 : 24;
  uint64 rowBytes = (uint64(width) * bpp + 31) / 32 * 4;
  uint32 dib = alpha ? 108 : 40;
  uint64 imageSize = rowBytes * height;
  uint64 fileSize = 14 + dib + imageSize;
  if (fileSize > 0xffffffffu)
    return B_NOT_SUPPORTED;
  uint8 header[14 + 108] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, uint32(fileSize));
  Put32(header + 10, 14 + dib);
  uint8* h = header + 14;
  Put32(h, dib);
  Put32(h + 4, width);
  Put32(h + 8, height);
  Put16(h + 12, 1);
  Put16(h + 14, bpp);
  Put32(h + 16, alpha ? 3 : 0);
  Put32(h + 20, uint32(imageSize));
  Put32(h + 24, 2835);  // 72 dpi
  Put32(h + 28, 2835);
  if (alpha) {
    Put32(h + 40, 0x00ff0000);
    Put32(h + 44, 0x0000ff00);
    Put32(h + 48, 0x000000ff);
    Put32(h + 52, 0xff000000);
    Put32(h + 56, 0x73524742);  // 'sRGB'
  }
  status_t status = WriteAll(destination, header, 14 + dib);
  if (status != B_OK)
    return status;
  std::vector<uint8> row(rowBytes, 0);
  const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
  for (uint32 y = height; y-- > 0;) {
    const uint8* in = bits + size_t(y) * size_t(bitmap->BytesPerRow());
    if (alpha) {
      std::memcpy(row.data(), in, size_t(width) * 4);
    } else {
      for (uint32 x = 0; x < width; x++)
        std::memcpy(&row[3 * x], in + 4 * x, 3);
    }
    status = WriteAll(destination, row.data(), row.size());
    if (status != B_OK)
      return status;
  }
  return B_OK;
}

}  // namespace

BTranslator* NewBMPTranslator() { return new BMPTranslator(); }
