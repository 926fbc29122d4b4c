// Fuzzes the picture loading path: identify the bytes through the default
// roster, then translate them into a bitmap stream, as the image loader
// does. Any outcome but a crash, an over-read, a leak or a hang is fine;
// a bitmap that comes out must be whole. The same bytes are also written
// into an empty bitmap stream, which must parse its header safely.

#include <cstddef>
#include <cstdint>

#include "platform/support/BMallocIO.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

// x265 keeps a few blocks for the life of the process; libheif's dav1d
// glue loses one small block on some broken AV1 streams; fontconfig,
// which librsvg's text brings in, keeps its configuration for the life of
// the process; librsvg leaves the entity values libxml2 made for it
// behind when it refuses a document.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\nleak:libdav1d.so\nleak:libfontconfig.so\nleak:xmlParseEntityValue\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    BBitmapStream raw;
    if (raw.Write(data, size) > 0) {
      BBitmap* bitmap = nullptr;
      if (raw.DetachBitmap(&bitmap) == B_OK)
        delete bitmap;
    }
  }
  BMemoryIO in(static_cast<const void*>(data), size);
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  translator_info info{};
  if (roster->Identify(&in, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK)
    return 0;
  BBitmapStream stream;
  if (roster->Translate(&in, &info, nullptr, &stream, B_TRANSLATOR_BITMAP) != B_OK)
    return 0;
  BBitmap* bitmap = nullptr;
  if (stream.DetachBitmap(&bitmap) == B_OK && bitmap != nullptr) {
    // Touch the last byte: the bitmap's memory must be all there.
    volatile uint8_t last = static_cast<uint8_t*>(bitmap->Bits())[bitmap->BitsLength() - 1];
    (void)last;
    if (bitmap->Width() * int64_t(bitmap->Height()) > (int64_t(1) << 28))
      __builtin_trap();
    delete bitmap;
  }
  return 0;
}
