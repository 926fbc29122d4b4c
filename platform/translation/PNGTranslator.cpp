// PNG reader and writer over libpng. Every depth and colour type is read
// (palette, grey, grey+alpha, RGB, RGBA, 1-16 bits, interlaced); pictures
// with an alpha channel or a transparency chunk become B_RGBA32, others
// B_RGB32. libpng reports errors by longjmp, so each codec call sits in a
// plain function whose frame holds no object with a destructor.
//
// Work is bounded by the file's size and the picture's pixels: the file is
// read as libpng asks for it (a picture refused for its header costs its
// header), text and unknown chunks are skipped unread rather than
// inflated, the chunks libpng keeps are few, and each chunk that it does
// inflate (a colour profile) is bounded in size.

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "platform/support/BMallocIO.h"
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
  BPositionIO* source;
  off_t at;
  BBitmap* bitmap;
  png_bytep* rows;
  status_t status;
};

void ReadData(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  while (n > 0) {
    ssize_t got = s->source->ReadAt(s->at, out, n);
    if (got <= 0) {
      s->status = got < 0 ? status_t(got) : B_ILLEGAL_DATA;
      png_error(png, "truncated");
    }
    s->at += got;
    out += got;
    n -= size_t(got);
  }
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Decodes into s->bitmap. Runs under libpng's longjmp: no destructors here.
void DecodePNG(ReadState* s) {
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
  s->status = B_ILLEGAL_DATA;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, s, ReadData);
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
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  if (CheckSize(width, height) != B_OK) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, low grey depths to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR))
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha)
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  s->bitmap = NewBitmap(width, height, alpha ? B_RGBA32 : B_RGB32);
  s->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (s->bitmap == nullptr || s->rows == nullptr) {
    s->status = B_NO_MEMORY;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  uint8* bits = static_cast<uint8*>(s->bitmap->Bits());
  for (png_uint_32 y = 0; y < height; y++)
    s->rows[y] = bits + size_t(y) * size_t(s->bitmap->BytesPerRow());
  png_read_image(png, s->rows);
  png_destroy_read_struct(&png, &info, nullptr);
  s->status = B_OK;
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
    BMemoryIO source(data, size);
    return DecodeStream(&source, outBitmap);
  }

  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    off_t at = source->Position();
    if (at < 0)
      return status_t(at);
    ReadState s{source, at, nullptr, nullptr, B_ERROR};
    DecodePNG(&s);
    std::free(s.rows);
    *outBitmap = s.bitmap;
    return s.status;
  }

  status_t Encode(const BBitmap* bitmap, uint32, BPositionIO* destination) override {
    WriteState s{destination, bitmap, HasAlpha(bitmap), nullptr, B_ERROR};
    EncodePNG(&s);
    std::free(s.rows);
    return s.status;
  }
};

}  // namespace

BTranslator* NewPNGTranslator() { return new PNGTranslator(); }
