// farbfeld reader, written by hand: "farbfeld", the width and height as
// 32-bit big-endian numbers, then 16-bit big-endian red, green, blue and
// alpha samples, row by row. The file's length must match its size.

#include <cstring>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_FARBFELD_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.8f, "image/x-farbfeld", "farbfeld image"},
};

inline constexpr size_t kHeader = 16;

uint32 Get32(const uint8* p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }

class FarbfeldTranslator : public PictureTranslator {
public:
  FarbfeldTranslator() : PictureTranslator("farbfeld images", "Reads farbfeld pictures", 100, kInputs, 1, nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= kHeader && std::memcmp(head, "farbfeld", 8) == 0 ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    if (size < kHeader)
      return B_ILLEGAL_DATA;
    uint64 w = Get32(data + 8), h = Get32(data + 12);
    if (CheckSize(w, h) != B_OK || w * h * 8 > size - kHeader)
      return B_ILLEGAL_DATA;
    BBitmap* bitmap = NewBitmap(uint32(w), uint32(h), B_RGBA32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    const uint8* in = data + kHeader;
    for (uint64 y = 0; y < h; y++) {
      uint8* p = static_cast<uint8*>(bitmap->Bits()) + y * size_t(bitmap->BytesPerRow());
      for (uint64 x = 0; x < w; x++, p += 4, in += 8) {
        // The high byte of each sample, rounded.
        auto eight = [](const uint8* s) { return uint8(((uint32(s[0]) << 8 | s[1]) * 255 + 32767) / 65535); };
        p[0] = eight(in + 4);
        p[1] = eight(in + 2);
        p[2] = eight(in);
        p[3] = eight(in + 6);
      }
    }
    return B_OK;
  }
};

}  // namespace

BTranslator* NewFarbfeldTranslator() { return new FarbfeldTranslator(); }
