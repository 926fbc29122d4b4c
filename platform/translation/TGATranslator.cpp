// Truevision TGA reader, written by hand: colour-mapped, true-colour and
// grey pictures, plain or run-length coded, 8 to 32 bits a pixel, any
// origin corner. TGA has no signature, so the header is checked field by
// field: every value must be one the format defines. The roster asks this
// translator last.

#include <cstring>
#include <vector>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_TGA_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.7f, "image/x-tga", "TGA image"},
};

inline constexpr size_t kHeaderSize = 18;

uint32 Get16(const uint8* p) { return uint32(p[0] | p[1] << 8); }

struct TGAHeader {
  uint32 idLength, mapType, type, mapFirst, mapLength, mapBits, width, height, depth, descriptor;

  explicit TGAHeader(const uint8* h)
    : idLength(h[0]), mapType(h[1]), type(h[2]), mapFirst(Get16(h + 3)), mapLength(Get16(h + 5)), mapBits(h[7]),
      width(Get16(h + 12)), height(Get16(h + 14)), depth(h[16]), descriptor(h[17]) {}

  bool Mapped() const { return (type & 7) == 1; }
  bool Grey() const { return (type & 7) == 3; }
  bool RunLength() const { return type & 8; }

  bool Valid() const {
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
      return false;
    if (mapType > 1 || (descriptor & 0xc0) != 0 || width == 0 || height == 0)
      return false;
    if (Mapped())
      return mapType == 1 && (depth == 8 || depth == 16) && mapLength > 0 &&
             (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
      return false;
    if (Grey())
      return depth == 8 || depth == 16;
    return depth == 15 || depth == 16 || depth == 24 || depth == 32;
  }
};

// One pixel of the given size into blue, green, red, alpha.
void Colour(const uint8* p, uint32 bits, bool grey, uint8* out) {
  if (grey) {
    out[0] = out[1] = out[2] = p[0];
    out[3] = bits == 16 ? p[1] : 255;
    return;
  }
  switch (bits) {
    case 15:
    case 16: {
      uint32 v = Get16(p);
      out[0] = uint8((v & 31) * 255 / 31);
      out[1] = uint8(((v >> 5) & 31) * 255 / 31);
      out[2] = uint8(((v >> 10) & 31) * 255 / 31);
      out[3] = bits == 16 && !(v & 0x8000) ? 0 : 255;
      break;
    }
    case 24:
      out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
      break;
    default:
      std::memcpy(out, p, 4);
      break;
  }
}

class TGATranslator : public PictureTranslator {
public:
  TGATranslator() : PictureTranslator("TGA images", "Reads Truevision TGA pictures", 100, kInputs, 1, nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= kHeaderSize && TGAHeader(head).Valid() ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    if (size < kHeaderSize)
      return B_ILLEGAL_DATA;
    TGAHeader t(data);
    if (!t.Valid() || CheckSize(t.width, t.height) != B_OK)
      return B_ILLEGAL_DATA;
    size_t at = kHeaderSize + t.idLength;
    uint32 mapEntry = (t.mapBits + 7) / 8;
    size_t mapBytes = t.mapType == 1 ? size_t(t.mapLength) * mapEntry : 0;
    if (at + mapBytes > size)
      return B_ILLEGAL_DATA;
    // The palette, as blue, green, red, alpha.
    std::vector<uint8> map(size_t(t.mapLength) * 4, 0);
    if (t.Mapped())
      for (uint32 i = 0; i < t.mapLength; i++)
        Colour(data + at + size_t(i) * mapEntry, t.mapBits, false, &map[size_t(i) * 4]);
    at += mapBytes;
    uint32 pixelBytes = (t.depth + 7) / 8;
    uint64 count = uint64(t.width) * t.height;
    // Runs code at most 128 pixels in a packet of a byte and a pixel.
    uint64 least = t.RunLength() ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
    if (least > size - at)
      return B_ILLEGAL_DATA;
    // Alpha bits in the descriptor, or 16-bit colour with its attribute
    // bit, or a grey picture with an alpha byte.
    uint32 alphaBits = t.descriptor & 15;
    uint32 sourceBits = t.Mapped() ? t.mapBits : t.depth;
    bool alpha = (alphaBits > 0 && (sourceBits == 32 || sourceBits == 16)) || (t.Grey() && t.depth == 16);
    BBitmap* bitmap = NewBitmap(t.width, t.height, alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;

    bool rightToLeft = t.descriptor & 0x10, topDown = t.descriptor & 0x20;
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    auto put = [&](uint64 i, const uint8* p) {
      uint32 x = uint32(i % t.width), y = uint32(i / t.width);
      if (rightToLeft)
        x = t.width - 1 - x;
      if (!topDown)
        y = t.height - 1 - y;
      uint8* out = bits + size_t(y) * size_t(bitmap->BytesPerRow()) + size_t(x) * 4;
      if (t.Mapped()) {
        uint32 index = t.depth == 16 ? Get16(p) : p[0];
        index -= std::min(index, t.mapFirst);
        if (index < t.mapLength)
          std::memcpy(out, &map[size_t(index) * 4], 4);
        else
          out[0] = out[1] = out[2] = 0, out[3] = 255;
      } else {
        Colour(p, t.depth, t.Grey(), out);
      }
      if (!alpha)
        out[3] = 255;
    };
    uint64 i = 0;
    while (i < count) {
      if (!t.RunLength()) {
        put(i, data + at);
        at += pixelBytes;
        i++;
        continue;
      }
      if (at >= size)
        return B_ILLEGAL_DATA;
      uint8 packet = data[at++];
      uint64 n = std::min<uint64>((packet & 127) + 1, count - i);
      if (packet & 0x80) {
        if (pixelBytes > size - at)
          return B_ILLEGAL_DATA;
        for (uint64 k = 0; k < n; k++)
          put(i++, data + at);
        at += pixelBytes;
      } else {
        if (n * pixelBytes > size - at)
          return B_ILLEGAL_DATA;
        for (uint64 k = 0; k < n; k++, at += pixelBytes)
          put(i++, data + at);
      }
    }
    // Writers that set the alpha bits but leave every alpha at zero mean
    // an opaque picture.
    if (alpha) {
      bool visible = false;
      for (int32 y = 0; y < bitmap->Height() && !visible; y++) {
        const uint8* row = bits + size_t(y) * size_t(bitmap->BytesPerRow());
        for (int32 x = 0; x < bitmap->Width() && !visible; x++)
          visible = row[4 * x + 3] != 0;
      }
      for (int32 y = 0; y < bitmap->Height() && !visible; y++) {
        uint8* row = bits + size_t(y) * size_t(bitmap->BytesPerRow());
        for (int32 x = 0; x < bitmap->Width(); x++)
          row[4 * x + 3] = 255;
      }
    }
    return B_OK;
  }
};

}  // namespace

BTranslator* NewTGATranslator() { return new TGATranslator(); }
