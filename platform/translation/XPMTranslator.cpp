// X PixMap (XPM 3) reader, written by hand: the picture is C source, an
// array of strings giving the size, the colour of each pixel code (by
// "#rgb"-style numbers, X colour names or "None" for transparent) and the
// rows of codes. Colours for colour displays ("c") are preferred over
// those for grey ("g", "g4") and black and white ("m") ones.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <strings.h>

#include "platform/translation/PictureTranslator.h"
#include "platform/translation/X11Colors.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_XPM_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.7f, "image/x-xpixmap", "XPM image"},
};

inline constexpr char kSignature[] = "/* XPM */";
inline constexpr uint32 kMaxCodeLength = 8;
inline constexpr uint32 kMaxColors = 1u << 20;

// The string literals of the source, in order; comments are passed over.
class Strings {
public:
  Strings(const uint8* data, size_t size) : fData(reinterpret_cast<const char*>(data)), fSize(size) {}

  bool Next(std::string_view* out) {
    while (fAt < fSize) {
      char c = fData[fAt];
      if (c == '/' && fAt + 1 < fSize && fData[fAt + 1] == '*') {
        const void* end = Find("*/", fAt + 2);
        if (end == nullptr)
          return false;
        fAt = size_t(static_cast<const char*>(end) - fData) + 2;
      } else if (c == '"') {
        size_t start = ++fAt;
        while (fAt < fSize && fData[fAt] != '"') {
          if (fData[fAt] == '\\')
            fAt++;
          fAt++;
        }
        if (fAt >= fSize)
          return false;
        *out = std::string_view(fData + start, fAt - start);
        fAt++;
        return true;
      } else {
        fAt++;
      }
    }
    return false;
  }

  size_t Left() const { return fSize - fAt; }

private:
  const void* Find(const char* what, size_t from) const {
    std::string_view rest(fData + from, fSize - from);
    size_t at = rest.find(what);
    return at == std::string_view::npos ? nullptr : fData + from + at;
  }

  const char* fData;
  size_t fSize;
  size_t fAt = sizeof(kSignature) - 1;
};

bool Hex(char c, uint32* v) {
  if (c >= '0' && c <= '9')
    *v = uint32(c - '0');
  else if (c >= 'a' && c <= 'f')
    *v = uint32(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    *v = uint32(c - 'A' + 10);
  else
    return false;
  return true;
}

// A colour as blue, green, red, alpha bytes in a word; unknown names are
// black, as other readers take them.
uint32 ParseColour(std::string_view spec) {
  while (!spec.empty() && spec.back() == ' ')
    spec.remove_suffix(1);
  if (spec.size() == 4 && strncasecmp(spec.data(), "none", 4) == 0)
    return 0;
  uint32 rgb = 0;
  if (!spec.empty() && spec[0] == '#') {
    size_t digits = spec.size() - 1;
    if (digits == 0 || digits % 3 != 0 || digits > 12)
      return 0xff000000u;
    size_t each = digits / 3;
    for (int c = 0; c < 3; c++) {
      uint32 v = 0;
      for (size_t i = 0; i < each; i++) {
        uint32 d;
        if (!Hex(spec[1 + c * each + i], &d))
          return 0xff000000u;
        v = v << 4 | d;
      }
      // Scale each channel's digits to 8 bits.
      uint32 top = (1u << (4 * each)) - 1;
      rgb = rgb << 8 | (v * 255 + top / 2) / top;
    }
  } else if (!x11_colors::Find(spec.data(), spec.size(), &rgb)) {
    rgb = 0;
  }
  // 0xRRGGBB into blue, green, red, alpha in memory.
  return 0xff000000u | rgb;
}

uint64 Code(const char* p, uint32 length) {
  uint64 v = 0;
  std::memcpy(&v, p, length);
  return v;
}

class XPMTranslator : public PictureTranslator {
public:
  XPMTranslator() : PictureTranslator("XPM images", "Reads X PixMap (XPM) pictures", 100, kInputs, 1, nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= sizeof(kSignature) - 1 && std::memcmp(head, kSignature, sizeof(kSignature) - 1) == 0 ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    Strings strings(data, size);
    std::string_view s;
    if (!strings.Next(&s))
      return B_ILLEGAL_DATA;
    unsigned long w = 0, h = 0, colours = 0, length = 0;
    std::string values(s);
    if (std::sscanf(values.c_str(), "%lu %lu %lu %lu", &w, &h, &colours, &length) != 4)
      return B_ILLEGAL_DATA;
    if (length < 1 || length > kMaxCodeLength || colours < 1 || colours > kMaxColors ||
        CheckSize(w, h) != B_OK)
      return B_ILLEGAL_DATA;
    // Each colour line and each row needs its quotes and codes: refuse a
    // file too short for them before allocating anything.
    if (uint64(colours) * (length + 4) + uint64(h) * (uint64(w) * length + 2) > strings.Left())
      return B_ILLEGAL_DATA;
    std::unordered_map<uint64, uint32> table;
    table.reserve(colours);
    bool alpha = false;
    for (unsigned long i = 0; i < colours; i++) {
      if (!strings.Next(&s) || s.size() < length)
        return B_ILLEGAL_DATA;
      uint64 code = Code(s.data(), uint32(length));
      table[code] = ColourOf(s.substr(length));
      alpha = alpha || (table[code] >> 24) == 0;
    }
    BBitmap* bitmap = NewBitmap(uint32(w), uint32(h), alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    for (unsigned long y = 0; y < h; y++) {
      if (!strings.Next(&s) || s.size() < w * length)
        return B_ILLEGAL_DATA;
      auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(bitmap->Bits()) + y * size_t(bitmap->BytesPerRow()));
      for (unsigned long x = 0; x < w; x++) {
        auto found = table.find(Code(s.data() + x * length, uint32(length)));
        uint32 c = found != table.end() ? found->second : 0xff000000u;
        uint8 px[4] = {uint8(c), uint8(c >> 8), uint8(c >> 16), uint8(c >> 24)};
        std::memcpy(&row[x], px, 4);
      }
    }
    return B_OK;
  }

private:
  // The colour of one colour line after its code: pairs of a context key
  // and a colour, which may itself hold spaces ("c light blue").
  static uint32 ColourOf(std::string_view rest) {
    static const char* const kKeys[] = {"c", "g", "g4", "m", "s"};
    std::string_view found[5];
    int key = -1;
    size_t start = 0;
    size_t at = 0;
    auto finish = [&](size_t end) {
      if (key >= 0 && found[key].empty())
        found[key] = rest.substr(start, end - start);
    };
    while (at < rest.size()) {
      while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at])))
        at++;
      size_t word = at;
      while (at < rest.size() && !std::isspace(static_cast<unsigned char>(rest[at])))
        at++;
      std::string_view token = rest.substr(word, at - word);
      int which = -1;
      for (int k = 0; k < 5; k++)
        if (token == kKeys[k])
          which = k;
      if (which >= 0 && (key < 0 || start < word)) {
        finish(word);
        key = which;
        while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at])))
          at++;
        start = at;
      }
    }
    finish(rest.size());
    for (int k : {0, 1, 2, 3})
      if (!found[k].empty())
        return ParseColour(found[k]);
    return 0xff000000u;
  }
};

}  // namespace

BTranslator* NewXPMTranslator() { return new XPMTranslator(); }
