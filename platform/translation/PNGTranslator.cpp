// PNG reader and writer over libpng. Every depth and colour type is read
// (palette, grey, grey+alpha, RGB, RGBA, 1-16 bits, interlaced); pictures
// with an alpha channel or a transparency chunk become B_RGBA32, others
// B_RGB32. libpng reports errors by longjmp, so each codec call sits in a
// plain function whose frame holds no object with a destructor.
//
// Colour: an sRGB chunk means sRGB; an embedded ICC profile (iCCP) is
// converted to sRGB. A lone gAMA or cHRM chunk is not honoured: too many
// writers put in values that do not describe their pixels, and the desktop
// viewers users compare with show such files as sRGB too. The EXIF
// orientation of an eXIf chunk is applied.
//
// A cut-off or damaged file shows the rows that could be decoded, the
// rest grey (an interlaced one, the passes that came); one that yields no
// row fails.
//
// Work is bounded by the file's size and the picture's pixels: the size in
// the header is checked before the rest of the file is read, text and
// unknown chunks are skipped rather than inflated, the chunks libpng keeps
// are few, and each chunk that it does inflate (a colour profile) is
// bounded in size.

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <memory>

#include <png.h>

#include "platform/translation/ColorManagement.h"
#include "platform/translation/Orientation.h"
#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_PNG_FORMAT, B_TRANSLATOR_BITMAP, 0.8f, 0.8f, "image/png", "PNG image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
const translation_format kOutputs[] = {
  {B_PNG_FORMAT, B_TRANSLATOR_BITMAP, 0.8f, 0.8f, "image/png", "PNG image"},
};

struct ReadState {
  BBitmap* bitmap;
  png_bytep* rows;
  uint8* icc;  // malloc'd copy of the iCCP profile
  size_t iccSize;
  uint32 rowsDone;  // rows that came out (of the first pass, when interlaced)
  bool interlaced;
  bool ended;       // the end of the picture data was reached
  status_t status;
};

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The EXIF orientation of the file's eXIf chunk, or 1. libpng's
// progressive reader passes that chunk over, so the chunks are walked
// here (their checksums are libpng's business).
int ExifOrientation(const uint8* data, size_t size) {
  size_t at = 8;
  while (at + 12 <= size) {
    size_t length = size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
    if (length > size - at - 12)
      return 1;
    if (std::memcmp(data + at + 4, "eXIf", 4) == 0)
      return orientation::FromExif(data + at + 8, length);
    if (std::memcmp(data + at + 4, "IEND", 4) == 0)
      return 1;
    at += 12 + length;
  }
  return 1;
}

// The header and the chunks before the picture data are in: set up the
// conversions and the bitmap.
void OnInfo(png_structp png, png_infop info) {
  auto* s = static_cast<ReadState*>(png_get_progressive_ptr(png));
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  if (CheckSize(width, height) != B_OK)
    png_error(png, "too large");
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, low grey depths to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR))
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha)
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  s->interlaced = png_set_interlace_handling(png) > 1;
  if (!png_get_valid(png, info, PNG_INFO_sRGB)) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0 && profile != nullptr && length > 0) {
      s->icc = static_cast<uint8*>(std::malloc(length));
      if (s->icc != nullptr) {
        std::memcpy(s->icc, profile, length);
        s->iccSize = length;
      }
    }
  }
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4)
    png_error(png, "unexpected row size");
  s->bitmap = NewBitmap(width, height, alpha ? B_RGBA32 : B_RGB32);
  s->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (s->bitmap == nullptr || s->rows == nullptr) {
    s->status = B_NO_MEMORY;
    png_error(png, "no memory");
  }
  uint8* bits = static_cast<uint8*>(s->bitmap->Bits());
  for (png_uint_32 y = 0; y < height; y++)
    s->rows[y] = bits + size_t(y) * size_t(s->bitmap->BytesPerRow());
  // Each pass of an interlaced picture adds its pixels to the rows: what
  // no pass reached stays grey.
  if (s->interlaced)
    FillGrey(s->bitmap, 0);
}

void OnRow(png_structp png, png_bytep row, png_uint_32 y, int pass) {
  auto* s = static_cast<ReadState*>(png_get_progressive_ptr(png));
  if (row == nullptr || s->rows == nullptr || y >= uint32(s->bitmap->Height()))
    return;
  png_progressive_combine_row(png, s->rows[y], row);
  if (pass == 0 && y + 1 > s->rowsDone)
    s->rowsDone = y + 1;
}

void OnEnd(png_structp png, png_infop) {
  static_cast<ReadState*>(png_get_progressive_ptr(png))->ended = true;
}

// Decodes into s->bitmap, feeding libpng's progressive reader all the
// bytes there are: a cut-off file simply ends early, and a damaged one
// where the damage is found. Runs under libpng's longjmp: no destructors
// here.
void RunDecoder(ReadState* s, const uint8* data, size_t size) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, OnError, OnWarning);
  if (png == nullptr) {
    s->status = B_NO_MEMORY;
    return;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    s->status = B_NO_MEMORY;
    return;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  // libpng's own bounds: the pixel bound's side, a few kept chunks, none
  // of them huge. Text is never shown: a file of many compressed text
  // chunks would otherwise be inflated chunk by chunk, for minutes.
  png_set_user_limits(png, uint32(B_MAX_BITMAP_PIXELS), uint32(B_MAX_BITMAP_PIXELS));
  png_set_chunk_malloc_max(png, 16u << 20);
  png_set_chunk_cache_max(png, 32);
  static const png_byte kSkipped[] = {'t', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0',
                                      's', 'P', 'L', 'T', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof(kSkipped) / 5));
  png_set_progressive_read_fn(png, s, OnInfo, OnRow, OnEnd);
  png_process_data(png, info, const_cast<png_bytep>(data), size);
  png_destroy_read_struct(&png, &info, nullptr);
}

struct WriteState {
  BPositionIO* destination;
  const BBitmap* bitmap;
  bool alpha;
  png_bytep* rows;
  status_t status;
};

void WriteData(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
  status_t status = WriteAll(s->destination, data, n);
  if (status != B_OK) {
    s->status = status;
    png_error(png, "write failed");
  }
}

void FlushData(png_structp) {}

// Writes s->bitmap. Runs under libpng's longjmp: no destructors here.
void EncodePNG(WriteState* s) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, OnError, OnWarning);
  if (png == nullptr) {
    s->status = B_NO_MEMORY;
    return;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    s->status = B_NO_MEMORY;
    return;
  }
  s->status = B_ERROR;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return;
  }
  png_set_write_fn(png, s, WriteData, FlushData);
  png_uint_32 width = png_uint_32(s->bitmap->Width()), height = png_uint_32(s->bitmap->Height());
  png_set_IHDR(png, info, width, height, 8, s->alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  if (!s->alpha)
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
  s->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (s->rows == nullptr) {
    s->status = B_NO_MEMORY;
    png_destroy_write_struct(&png, &info);
    return;
  }
  const uint8* bits = static_cast<const uint8*>(s->bitmap->Bits());
  for (png_uint_32 y = 0; y < height; y++)
    s->rows[y] = const_cast<uint8*>(bits) + size_t(y) * size_t(s->bitmap->BytesPerRow());
  png_write_image(png, s->rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  s->status = B_OK;
}

class PNGTranslator : public PictureTranslator {
public:
  PNGTranslator()
    : PictureTranslator("PNG images", "Reads and writes PNG pictures (libpng)", 100, kInputs, 2, kOutputs, 1) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    static const uint8 kMagic[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    return n >= 8 && std::memcmp(head, kMagic, 8) == 0 ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    return translation_support::DecodePNG(data, size, outBitmap);
  }

  // The header's size is checked before the rest of the file is read: a
  // picture refused for its size costs its first 33 bytes.
  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    uint8 head[33];
    off_t at = source->Position();
    ssize_t n = at < 0 ? ssize_t(at) : ReadFully(source, at, head, sizeof(head));
    if (n < 0)
      return status_t(n);
    static const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size_t(n) == sizeof(head) && std::memcmp(head, kSignature, 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
      auto be32 = [&](int i) {
        return uint32(head[i]) << 24 | uint32(head[i + 1]) << 16 | uint32(head[i + 2]) << 8 | head[i + 3];
      };
      status_t size = CheckSize(be32(16), be32(20));
      if (size != B_OK)
        return size;
    }
    return PictureTranslator::DecodeStream(source, outBitmap);
  }

  status_t Encode(const BBitmap* bitmap, uint32, BPositionIO* destination) override {
    WriteState s{destination, bitmap, HasAlpha(bitmap), nullptr, B_ERROR};
    EncodePNG(&s);
    std::free(s.rows);
    return s.status;
  }
};

}  // namespace

namespace translation_support {

status_t DecodePNG(const uint8* data, size_t size, BBitmap** outBitmap) {
  ReadState s{nullptr, nullptr, nullptr, 0, 0, false, false, B_ILLEGAL_DATA};
  RunDecoder(&s, data, size);
  std::free(s.rows);
  std::unique_ptr<uint8, decltype(&std::free)> icc(s.icc, &std::free);
  *outBitmap = s.bitmap;
  if (s.status == B_NO_MEMORY)
    return s.status;
  // Whatever came out before the end or the damage stays; the rest is
  // grey. No row at all is a failure.
  if (s.bitmap == nullptr || s.rowsDone == 0)
    return B_ILLEGAL_DATA;
  if (!s.ended && !s.interlaced)
    FillGrey(s.bitmap, int32(s.rowsDone));
  if (s.icc != nullptr)
    color_management::ToSRGB(s.bitmap, s.icc, s.iccSize);
  return orientation::Apply(outBitmap, ExifOrientation(data, size));
}

}  // namespace translation_support

BTranslator* NewPNGTranslator() { return new PNGTranslator(); }
