// X BitMap reader, written by hand: C source defining the width and the
// height and an array of bytes (or, in the old X10 form, 16-bit words),
// one bit a pixel, the lowest bit leftmost, rows padded to whole bytes
// (words). Set bits are black on white, as X draws them by default.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_XBM_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.7f, "image/x-xbitmap", "XBM image"},
};

// The number defined for the name that ends in suffix ("_width"), or 0.
uint64 Defined(std::string_view text, std::string_view suffix) {
  size_t at = 0;
  while ((at = text.find("#define", at)) != std::string_view::npos) {
    at += 7;
    size_t name = text.find_first_not_of(" \t", at);
    if (name == std::string_view::npos)
      return 0;
    size_t end = text.find_first_of(" \t\r\n", name);
    if (end == std::string_view::npos)
      return 0;
    std::string_view word = text.substr(name, end - name);
    if (word.size() >= suffix.size() && word.substr(word.size() - suffix.size()) == suffix) {
      uint64 v = 0;
      size_t digit = text.find_first_not_of(" \t", end);
      for (size_t i = digit; i != std::string_view::npos && i < text.size() && std::isdigit(text[i]); i++) {
        v = v * 10 + uint64(text[i] - '0');
        if (v > (1u << 30))
          return 0;
      }
      return v;
    }
  }
  return 0;
}

class XBMTranslator : public PictureTranslator {
public:
  XBMTranslator() : PictureTranslator("XBM images", "Reads X BitMap (XBM) pictures", 100, kInputs, 1, nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    std::string_view text(reinterpret_cast<const char*>(head), n);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && text.substr(start, 7) == "#define" &&
               text.find("_width") != std::string_view::npos
             ? 0
             : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    uint64 w = Defined(text, "_width"), h = Defined(text, "_height");
    if (CheckSize(w, h) != B_OK)
      return B_ILLEGAL_DATA;
    size_t bits = text.find("_bits");
    size_t open = bits == std::string_view::npos ? bits : text.find('{', bits);
    if (open == std::string_view::npos)
      return B_ILLEGAL_DATA;
    bool words = text.substr(0, bits).find("short") != std::string_view::npos;
    uint64 unit = words ? 16 : 8;
    uint64 perRow = (w + unit - 1) / unit, count = perRow * h;
    // Each value takes at least "0x0," in the text.
    if (count * 4 > size - open)
      return B_ILLEGAL_DATA;
    BBitmap* bitmap = NewBitmap(uint32(w), uint32(h), B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    const char* p = text.data() + open + 1;
    const char* end = text.data() + size;
    uint8* out = static_cast<uint8*>(bitmap->Bits());
    for (uint64 i = 0; i < count; i++) {
      while (p < end && (std::isspace(static_cast<unsigned char>(*p)) || *p == ','))
        p++;
      if (end - p < 3 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X'))
        return B_ILLEGAL_DATA;
      p += 2;
      uint32 v = 0;
      int digits = 0;
      for (; p < end && std::isxdigit(static_cast<unsigned char>(*p)) && digits < 4; p++, digits++)
        v = v << 4 | uint32(std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10);
      if (digits == 0)
        return B_ILLEGAL_DATA;
      uint64 y = i / perRow, x0 = (i % perRow) * unit;
      uint8* row = out + size_t(y) * size_t(bitmap->BytesPerRow());
      for (uint64 b = 0; b < unit && x0 + b < w; b++) {
        uint8 c = (v >> b) & 1 ? 0 : 255;
        uint8* px = row + (x0 + b) * 4;
        px[0] = px[1] = px[2] = c;
        px[3] = 255;
      }
    }
    return B_OK;
  }
};

}  // namespace

BTranslator* NewXBMTranslator() { return new XBMTranslator(); }
