// QOI reader over the reference decoder (Debian's libqoi), which decodes
// into memory of its own; the pixels are then copied into the bitmap. The
// header's size is checked first, and against the file: a picture needs
// at least a byte for every 62 pixels (the longest run).

#include <climits>
#include <cstdlib>
#include <cstring>

// The codec is a single header with its code in it, under C names: ours
// are renamed, so that no other user of the header clashes with them.
#define qoi_encode platform_qoi_encode
#define qoi_decode platform_qoi_decode
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_QOI_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.8f, "image/x-qoi", "QOI image"},
};

inline constexpr size_t kHeader = 14, kPadding = 8;

uint32 Get32(const uint8* p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }

class QOITranslator : public PictureTranslator {
public:
  QOITranslator() : PictureTranslator("QOI images", "Reads QOI pictures (libqoi)", 100, kInputs, 1, nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= kHeader && std::memcmp(head, "qoif", 4) == 0 && (head[12] == 3 || head[12] == 4) && head[13] <= 1
             ? 0
             : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    if (size < kHeader + kPadding || size > size_t(INT_MAX))
      return B_ILLEGAL_DATA;
    uint64 w = Get32(data + 4), h = Get32(data + 8);
    if (CheckSize(w, h) != B_OK || (w * h + 61) / 62 > size - kHeader - kPadding)
      return B_ILLEGAL_DATA;
    bool alpha = data[12] == 4;
    qoi_desc desc;
    auto* pixels = static_cast<uint8*>(qoi_decode(data, int(size), &desc, 4));
    if (pixels == nullptr)
      return B_ILLEGAL_DATA;
    if (desc.width != w || desc.height != h) {
      std::free(pixels);
      return B_ILLEGAL_DATA;
    }
    BBitmap* bitmap = NewBitmap(uint32(w), uint32(h), alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr) {
      std::free(pixels);
      return B_NO_MEMORY;
    }
    *outBitmap = bitmap;
    for (uint64 y = 0; y < h; y++)
      RGBToBGRA(pixels + y * w * 4, 4, alpha, static_cast<uint8*>(bitmap->Bits()) + y * size_t(bitmap->BytesPerRow()),
                size_t(w));
    std::free(pixels);
    return B_OK;
  }
};

}  // namespace

BTranslator* NewQOITranslator() { return new QOITranslator(); }
