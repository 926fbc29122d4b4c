// JPEG reader and writer over the TurboJPEG interface of libjpeg-turbo,
// which reports errors by return value (no longjmp reaches our code).
// Reading applies the EXIF orientation (1-8) of camera pictures; pictures
// without one, or with orientation 1, decode straight into the bitmap.
// A damaged picture (libjpeg's warnings included) fails as a whole rather
// than showing half decoded. CMYK/YCCK pictures (Adobe style, inverted) are converted to RGB.
//
// Work is bounded by the pixel bound and the scan limit; the size in the
// frame header is checked before the rest of the file is read (TurboJPEG
// then wants the whole file in memory).

#include <cstring>
#include <memory>
#include <vector>

#include <turbojpeg.h>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_JPEG_FORMAT, B_TRANSLATOR_BITMAP, 0.3f, 0.8f, "image/jpeg", "JPEG image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
const translation_format kOutputs[] = {
  {B_JPEG_FORMAT, B_TRANSLATOR_BITMAP, 0.3f, 0.8f, "image/jpeg", "JPEG image"},
};

inline constexpr int kWriteQuality = 90;

struct HandleCloser {
  void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The EXIF orientation (1-8) in the picture's APP1 segment, or 1.
int ExifOrientation(const uint8* data, size_t size) {
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xff)
      return 1;
    uint8 marker = data[at + 1];
    if (marker == 0xff) {  // fill byte
      at++;
      continue;
    }
    if (marker == 0xda || marker == 0xd9)  // start of scan, end of picture
      return 1;
    size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || at + 2 + length > size)
      return 1;
    const uint8* seg = data + at + 4;
    size_t segSize = length - 2;
    if (marker == 0xe1 && segSize >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      const uint8* tiff = seg + 6;
      size_t tiffSize = segSize - 6;
      bool little = tiff[0] == 'I' && tiff[1] == 'I';
      if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
      auto get16 = [&](size_t o) -> uint32 {
        return little ? uint32(tiff[o] | tiff[o + 1] << 8) : uint32(tiff[o] << 8 | tiff[o + 1]);
      };
      auto get32 = [&](size_t o) -> uint32 {
        return little ? get16(o) | get16(o + 2) << 16 : get16(o) << 16 | get16(o + 2);
      };
      uint32 ifd = get32(4);
      if (uint64(ifd) + 2 > tiffSize)
        return 1;
      uint32 count = get16(ifd);
      for (uint32 i = 0; i < count; i++) {
        size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        if (entry + 12 > tiffSize)
          return 1;
        if (get16(entry) == 0x0112 && get16(entry + 2) == 3) {
          uint32 v = get16(entry + 8);
          return v >= 1 && v <= 8 ? int(v) : 1;
        }
      }
      return 1;
    }
    at += 2 + length;
  }
  return 1;
}

// Copies a w x h B_RGB32 picture into dst, turned as orientation says.
void Orient(const uint8* src, int w, int h, int orientation, BBitmap* dst) {
  uint8* out = static_cast<uint8*>(dst->Bits());
  size_t outRow = size_t(dst->BytesPerRow());
  int dw = dst->Width(), dh = dst->Height();
  for (int y = 0; y < dh; y++) {
    uint32* row = reinterpret_cast<uint32*>(out + size_t(y) * outRow);
    for (int x = 0; x < dw; x++) {
      int sx, sy;
      switch (orientation) {
        case 2: sx = w - 1 - x; sy = y; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sx = x; sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: sx = x; sy = y; break;
      }
      std::memcpy(&row[x], src + (size_t(sy) * size_t(w) + size_t(sx)) * 4, 4);
    }
  }
}

class JPEGTranslator : public PictureTranslator {
public:
  JPEGTranslator()
    : PictureTranslator("JPEG images", "Reads and writes JPEG pictures (libjpeg-turbo)", 100, kInputs, 2,
                        kOutputs, 1) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff ? 0 : -1;
  }

  // Walks the marker segments up to the frame header, skipping their
  // contents unread, and refuses a picture beyond the bound from its size.
  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    off_t start = source->Position();
    if (start < 0)
      return status_t(start);
    off_t at = start + 2;
    uint8 m[9];
    while (ReadFully(source, at, m, 4) == 4 && m[0] == 0xff) {
      if (m[1] == 0xff) {  // fill byte
        at++;
        continue;
      }
      bool frame = m[1] >= 0xc0 && m[1] <= 0xcf && m[1] != 0xc4 && m[1] != 0xc8 && m[1] != 0xcc;
      if (frame) {
        if (ReadFully(source, at, m, 9) == 9 && CheckSize(uint32(m[7]) << 8 | m[8], uint32(m[5]) << 8 | m[6]) != B_OK)
          return B_ILLEGAL_DATA;
        break;
      }
      if (m[1] == 0xda || m[1] == 0xd9)
        break;
      at += 2 + off_t(uint32(m[2]) << 8 | m[3]);
    }
    return PictureTranslator::DecodeStream(source, outBitmap);
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    Handle handle(tjInitDecompress());
    if (!handle)
      return B_NO_MEMORY;
    if (size > 0xffffffffu)
      return B_ILLEGAL_DATA;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, (unsigned long)size, &width, &height, &subsamp, &colorspace) != 0)
      return B_ILLEGAL_DATA;
    if (width <= 0 || height <= 0 || CheckSize(uint64(width), uint64(height)) != B_OK)
      return B_ILLEGAL_DATA;
    int orientation = ExifOrientation(data, size);
    bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    bool turned = orientation >= 5;
    BBitmap* bitmap = turned ? NewBitmap(uint32(height), uint32(width), B_RGB32)
                             : NewBitmap(uint32(width), uint32(height), B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    // Progressive files with absurd scan counts are refused rather than
    // left to run for minutes.
    int flags = TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
    if (!cmyk && orientation == 1) {
      if (tjDecompress2(handle.get(), data, (unsigned long)size, static_cast<uint8*>(bitmap->Bits()), width,
                        bitmap->BytesPerRow(), height, TJPF_BGRX, flags) != 0)
        return B_ILLEGAL_DATA;
      return B_OK;
    }
    std::vector<uint8> pixels;
    try {
      pixels.resize(size_t(width) * size_t(height) * 4);
    } catch (...) {
      return B_NO_MEMORY;
    }
    if (tjDecompress2(handle.get(), data, (unsigned long)size, pixels.data(), width, width * 4, height,
                      cmyk ? TJPF_CMYK : TJPF_BGRX, flags) != 0)
      return B_ILLEGAL_DATA;
    if (cmyk) {
      for (size_t i = 0; i < pixels.size(); i += 4) {
        uint32 c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
        pixels[i] = uint8(y * k / 255);
        pixels[i + 1] = uint8(m * k / 255);
        pixels[i + 2] = uint8(c * k / 255);
        pixels[i + 3] = 255;
      }
    }
    Orient(pixels.data(), width, height, orientation, bitmap);
    return B_OK;
  }

  status_t Encode(const BBitmap* bitmap, uint32, BPositionIO* destination) override {
    Handle handle(tjInitCompress());
    if (!handle)
      return B_NO_MEMORY;
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (tjCompress2(handle.get(), static_cast<const uint8*>(bitmap->Bits()), bitmap->Width(), bitmap->BytesPerRow(),
                    bitmap->Height(), TJPF_BGRX, &jpeg, &jpegSize, TJSAMP_420, kWriteQuality, 0) != 0) {
      tjFree(jpeg);
      return B_ERROR;
    }
    status_t status = WriteAll(destination, jpeg, jpegSize);
    tjFree(jpeg);
    return status;
  }
};

}  // namespace

BTranslator* NewJPEGTranslator() { return new JPEGTranslator(); }
