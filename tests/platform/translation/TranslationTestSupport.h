#pragma once

// Helpers shared by the translation tests, the fuzzer's seed writer and
// the benchmarks: synthetic pictures, encoding and decoding through the
// default roster.

#include <cstring>
#include <memory>
#include <vector>

#include "platform/interface/BBitmap.h"
#include "platform/support/BMallocIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/support/PictureFiles.h"

namespace translation_test {

using picturetest::WriterFor;

// A picture with smooth gradients and some detail, so that lossy codecs
// keep it close; with alpha, a horizontal alpha ramp.
inline BBitmap* MakePicture(int w, int h, bool alpha) {
  auto* b = new BBitmap(BRect(0, 0, float(w - 1), float(h - 1)), alpha ? B_RGBA32 : B_RGB32);
  auto* bits = static_cast<uint8*>(b->Bits());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8* p = bits + size_t(y) * size_t(b->BytesPerRow()) + size_t(x) * 4;
      p[0] = uint8(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = uint8(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = uint8((x + y) * 127 / (w + h));
      p[3] = alpha ? uint8(64 + x * 191 / (w > 1 ? w - 1 : 1)) : 255;
    }
  return b;
}


// Encodes bitmap (not taken over) as type; empty on failure.
inline std::vector<uint8> Encode(BBitmap* bitmap, uint32 type) {
  BMallocIO out;
  if (picturetest::WriteBitmap(bitmap, type, &out) != B_OK)
    return {};
  const uint8* p = static_cast<const uint8*>(out.Buffer());
  return std::vector<uint8>(p, p + out.BufferLength());
}

// Decodes through Identify and Translate as the image loader does; null
// on failure, *outStatus the first failing status.
inline std::unique_ptr<BBitmap> Decode(const void* data, size_t size, status_t* outStatus = nullptr,
                                       const char* hintMIME = nullptr, translator_info* outInfo = nullptr) {
  BMemoryIO in(data, size);
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  translator_info info{};
  status_t status = roster->Identify(&in, nullptr, &info, 0, hintMIME, B_TRANSLATOR_BITMAP);
  BBitmap* bitmap = nullptr;
  if (status == B_OK) {
    BBitmapStream stream;
    status = roster->Translate(&in, &info, nullptr, &stream, B_TRANSLATOR_BITMAP, 0, hintMIME);
    if (status == B_OK && stream.DetachBitmap(&bitmap) != B_OK)
      status = B_ERROR;
  }
  if (outStatus != nullptr)
    *outStatus = status;
  if (outInfo != nullptr)
    *outInfo = info;
  return std::unique_ptr<BBitmap>(status == B_OK ? bitmap : nullptr);
}

}  // namespace translation_test
