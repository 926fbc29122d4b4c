// Netpbm reader, written by hand (the netpbm library ends the process on
// bad input): PBM, PGM and PPM in their plain (text) and raw forms, and
// PAM with 1 to 4 channels (grey, grey and alpha, RGB, RGB and alpha).
// Samples of any depth up to 16 bits are scaled to 8. The header's size is
// checked against the bytes there are before any pixel memory exists.

#include <cctype>
#include <cstring>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_PBM_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.8f, "image/x-portable-bitmap", "PBM image"},
  {B_PGM_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.8f, "image/x-portable-graymap", "PGM image"},
  {B_PPM_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.8f, "image/x-portable-pixmap", "PPM image"},
  {B_PAM_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.8f, "image/x-portable-arbitrarymap", "PAM image"},
};

// Reads the header's numbers and words: whitespace and comments from '#'
// to the end of the line separate them.
class Header {
public:
  Header(const uint8* data, size_t size) : fData(data), fSize(size) {}

  void SkipSpace() {
    while (fAt < fSize) {
      if (fData[fAt] == '#') {
        while (fAt < fSize && fData[fAt] != '\n' && fData[fAt] != '\r')
          fAt++;
      } else if (std::isspace(fData[fAt])) {
        fAt++;
      } else {
        break;
      }
    }
  }

  // A decimal number up to limit; false for none or a larger one.
  bool Number(uint64 limit, uint64* out) {
    SkipSpace();
    if (fAt >= fSize || !std::isdigit(fData[fAt]))
      return false;
    uint64 v = 0;
    while (fAt < fSize && std::isdigit(fData[fAt])) {
      v = v * 10 + uint64(fData[fAt++] - '0');
      if (v > limit)
        return false;
    }
    *out = v;
    return true;
  }

  // A word of at most 31 characters.
  bool Word(char* out) {
    SkipSpace();
    size_t n = 0;
    while (fAt < fSize && !std::isspace(fData[fAt]) && n < 31)
      out[n++] = char(fData[fAt++]);
    out[n] = 0;
    return n > 0 && (fAt >= fSize || std::isspace(fData[fAt]));
  }

  // The raster begins after exactly one whitespace byte.
  bool EndOfHeader() {
    if (fAt >= fSize || !std::isspace(fData[fAt]))
      return false;
    fAt++;
    return true;
  }

  size_t At() const { return fAt; }
  void SetAt(size_t at) { fAt = at; }

private:
  const uint8* fData;
  size_t fSize;
  size_t fAt = 2;
};

struct Layout {
  uint64 width = 0, height = 0, maxval = 1;
  int channels = 0;   // 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
  bool bits = false;  // PBM: one bit a pixel, 1 is black
  bool plain = false; // samples written as decimal text
};

// PAM's header: "WIDTH", "HEIGHT", "DEPTH", "MAXVAL", "TUPLTYPE" lines up
// to "ENDHDR".
bool ReadPAMHeader(Header* h, Layout* l) {
  bool haveWidth = false, haveHeight = false, haveDepth = false, haveMax = false;
  // The tuple type adds nothing the depth does not say.
  char tuple[32] = "";
  for (int lines = 0; lines < 64; lines++) {
    char key[32];
    if (!h->Word(key))
      return false;
    uint64 v = 0;
    if (std::strcmp(key, "ENDHDR") == 0) {
      if (!haveWidth || !haveHeight || !haveDepth || !haveMax)
        return false;
      return h->EndOfHeader();
    }
    if (std::strcmp(key, "TUPLTYPE") == 0) {
      if (!h->Word(tuple))
        return false;
      continue;
    }
    if (!h->Number(1u << 30, &v))
      return false;
    if (std::strcmp(key, "WIDTH") == 0)
      l->width = v, haveWidth = true;
    else if (std::strcmp(key, "HEIGHT") == 0)
      l->height = v, haveHeight = true;
    else if (std::strcmp(key, "DEPTH") == 0)
      l->channels = int(v), haveDepth = true;
    else if (std::strcmp(key, "MAXVAL") == 0)
      l->maxval = v, haveMax = true;
    else
      return false;
  }
  return false;
}

class PNMTranslator : public PictureTranslator {
public:
  PNMTranslator() : PictureTranslator("Netpbm images", "Reads PBM, PGM, PPM and PAM pictures", 100, kInputs, 4,
                                      nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    if (n < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '7' || !std::isspace(head[2]))
      return -1;
    static const int32 kIndex[7] = {0, 1, 2, 0, 1, 2, 3};
    return kIndex[head[1] - '1'];
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    if (size < 3)
      return B_ILLEGAL_DATA;
    int kind = data[1] - '0';
    Header h(data, size);
    Layout l;
    l.plain = kind <= 3;
    if (kind == 7) {
      if (!ReadPAMHeader(&h, &l))
        return B_ILLEGAL_DATA;
      if (l.channels < 1 || l.channels > 4)
        return B_NO_TRANSLATOR;
    } else {
      if (!h.Number(1u << 30, &l.width) || !h.Number(1u << 30, &l.height))
        return B_ILLEGAL_DATA;
      l.bits = kind == 1 || kind == 4;
      l.channels = kind == 3 || kind == 6 ? 3 : 1;
      if (!l.bits && !h.Number(65535, &l.maxval))
        return B_ILLEGAL_DATA;
      // Plain PBM digits may follow the header without a separator.
      if (kind != 1 && !h.EndOfHeader())
        return B_ILLEGAL_DATA;
    }
    if (l.maxval < 1 || l.maxval > 65535 || CheckSize(l.width, l.height) != B_OK)
      return B_ILLEGAL_DATA;
    // The fewest bytes the raster can take: refuse a short file before
    // allocating its picture.
    uint64 samples = l.width * l.height * uint64(l.channels);
    uint64 least = l.bits && !l.plain ? (l.width + 7) / 8 * l.height
                   : l.plain          ? samples * (l.bits ? 1 : 2) - 1
                                      : samples * (l.maxval > 255 ? 2 : 1);
    if (least > size - h.At())
      return B_ILLEGAL_DATA;
    bool alpha = l.channels == 2 || l.channels == 4;
    BBitmap* bitmap = NewBitmap(uint32(l.width), uint32(l.height), alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    return l.plain ? ReadPlain(data, size, &h, l, bitmap) : ReadRaw(data + h.At(), l, bitmap);
  }

private:
  static uint8 Scale(uint64 v, uint64 maxval) { return uint8((std::min(v, maxval) * 255 + maxval / 2) / maxval); }

  static void Put(uint8* p, const uint8* s, int channels) {
    switch (channels) {
      case 1: p[0] = p[1] = p[2] = s[0], p[3] = 255; break;
      case 2: p[0] = p[1] = p[2] = s[0], p[3] = s[1]; break;
      case 3: p[0] = s[2], p[1] = s[1], p[2] = s[0], p[3] = 255; break;
      default: p[0] = s[2], p[1] = s[1], p[2] = s[0], p[3] = s[3]; break;
    }
  }

  status_t ReadRaw(const uint8* in, const Layout& l, BBitmap* bitmap) {
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    bool wide = l.maxval > 255;
    for (uint64 y = 0; y < l.height; y++) {
      uint8* p = bits + size_t(y) * size_t(bitmap->BytesPerRow());
      if (l.bits) {
        const uint8* row = in + size_t(y) * size_t((l.width + 7) / 8);
        for (uint64 x = 0; x < l.width; x++, p += 4) {
          uint8 v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
          p[0] = p[1] = p[2] = v, p[3] = 255;
        }
        continue;
      }
      for (uint64 x = 0; x < l.width; x++, p += 4) {
        uint8 s[4];
        for (int c = 0; c < l.channels; c++) {
          uint64 v = wide ? uint64(in[0]) << 8 | in[1] : in[0];
          in += wide ? 2 : 1;
          s[c] = Scale(v, l.maxval);
        }
        Put(p, s, l.channels);
      }
    }
    return B_OK;
  }

  status_t ReadPlain(const uint8* data, size_t size, Header* h, const Layout& l, BBitmap* bitmap) {
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    for (uint64 y = 0; y < l.height; y++) {
      uint8* p = bits + size_t(y) * size_t(bitmap->BytesPerRow());
      for (uint64 x = 0; x < l.width; x++, p += 4) {
        uint8 s[4];
        for (int c = 0; c < l.channels; c++) {
          uint64 v = 0;
          if (l.bits) {
            // One digit a pixel, separators optional.
            h->SkipSpace();
            size_t at = h->At();
            if (at >= size || (data[at] != '0' && data[at] != '1'))
              return B_ILLEGAL_DATA;
            h->SetAt(at + 1);
            s[c] = data[at] == '1' ? 0 : 255;
            continue;
          }
          if (!h->Number(65535, &v))
            return B_ILLEGAL_DATA;
          s[c] = Scale(v, l.maxval);
        }
        Put(p, s, l.channels);
      }
    }
    return B_OK;
  }
};

}  // namespace

BTranslator* NewPNMTranslator() { return new PNMTranslator(); }
