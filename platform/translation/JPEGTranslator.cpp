// JPEG reader over the libjpeg interface of libjpeg-turbo, writer over its
// TurboJPEG interface. The libjpeg interface decodes everything the
// library knows (any sampling factors, arithmetic coding, progressive
// files, restart markers, CMYK and YCCK) as fast as TurboJPEG does, which
// refuses some of those: measured on a 24-megapixel photograph, both take
// the same time, so one reader serves every file.
//
// Reading applies the EXIF orientation and converts an embedded ICC
// profile (APP2 chain) to sRGB. A damaged or cut-off picture shows what
// could be decoded: libjpeg fills the blocks it has no data for with grey,
// and rows after a fatal error are filled grey here. A file that ends
// before its first scan's data yields nothing and fails.
//
// libjpeg reports errors by longjmp, so the codec calls sit in a plain
// function whose frame holds no object with a destructor.
//
// Work is bounded by the pixel bound and libjpeg-turbo's scan limit; the
// size in the frame header is checked before the rest of the file is read.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <turbojpeg.h>

#include "platform/translation/ColorManagement.h"
#include "platform/translation/Orientation.h"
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
// Progressive files with absurd scan counts are refused rather than left
// to run for minutes (TurboJPEG's own limit).
inline constexpr int kMaxScans = 500;
// libjpeg's working memory beyond the bitmap (a progressive picture keeps
// every coefficient): enough for the largest picture within the bound.
inline constexpr long kMaxCodecMemory = long(3) << 30;

struct HandleCloser {
  void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct Errors {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void OnError(j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1); }
// Warnings (corrupt data, a premature end) are not fatal: the picture
// shows what could be decoded.
void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->progressive_mode && d->input_scan_number > kMaxScans)
    std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1);
}

// The file in memory; past its end, libjpeg gets an end-of-picture marker.
struct Source {
  jpeg_source_mgr pub;
  bool ended;
};

const JOCTET kEnd[2] = {0xff, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr d) {
  auto* s = reinterpret_cast<Source*>(d->src);
  s->ended = true;
  s->pub.next_input_byte = kEnd;
  s->pub.bytes_in_buffer = 2;
  return TRUE;
}
void SkipInput(j_decompress_ptr d, long n) {
  auto* s = reinterpret_cast<Source*>(d->src);
  if (n <= 0)
    return;
  if (size_t(n) > s->pub.bytes_in_buffer) {
    FillInput(d);
    return;
  }
  s->pub.next_input_byte += n;
  s->pub.bytes_in_buffer -= size_t(n);
}
void TermSource(j_decompress_ptr) {}

struct DecodeState {
  const uint8* data;
  size_t size;
  BBitmap* bitmap;
  uint8* icc;  // malloc'd by libjpeg
  unsigned iccSize;
  int orientation;
  bool cmyk;
  bool inverted;  // CMYK as Adobe writes it, 255 meaning no ink
  int32 rows;     // rows that came out of the codec
  status_t status;
};

// Decodes into s->bitmap (B_RGB32; CMYK samples when s->cmyk). Runs under
// libjpeg's longjmp: no destructors here.
void DecodeJPEG(DecodeState* s) {
  jpeg_decompress_struct d;
  Errors errors;
  Source source;
  jpeg_progress_mgr progress;
  // Written between setjmp and longjmp: volatile, so that it survives.
  volatile JDIMENSION rows = 0;
  volatile bool started = false;
  d.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnError;
  errors.pub.emit_message = OnMessage;
  errors.pub.output_message = OnOutput;
  s->status = B_ILLEGAL_DATA;
  if (setjmp(errors.jump)) {
    // A fatal error once rows have come out leaves a partial picture.
    if (started && rows > 0 && s->bitmap != nullptr) {
      s->rows = int32(rows);
      s->status = B_OK;
    }
    jpeg_destroy_decompress(&d);
    return;
  }
  jpeg_create_decompress(&d);
  d.mem->max_memory_to_use = kMaxCodecMemory;
  progress.progress_monitor = OnProgress;
  d.progress = &progress;
  source.pub.init_source = InitSource;
  source.pub.fill_input_buffer = FillInput;
  source.pub.skip_input_data = SkipInput;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = TermSource;
  source.pub.next_input_byte = s->data;
  source.pub.bytes_in_buffer = s->size;
  source.ended = false;
  d.src = &source.pub;
  jpeg_save_markers(&d, JPEG_APP0 + 1, 0xffff);
  jpeg_save_markers(&d, JPEG_APP0 + 2, 0xffff);
  jpeg_read_header(&d, TRUE);
  // Nothing of the first scan is there: no picture at all.
  if (source.ended || source.pub.bytes_in_buffer == 0) {
    jpeg_destroy_decompress(&d);
    return;
  }
  if (CheckSize(d.image_width, d.image_height) != B_OK) {
    jpeg_destroy_decompress(&d);
    return;
  }
  for (jpeg_saved_marker_ptr m = d.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      s->orientation = orientation::FromExif(m->data, m->data_length);
      break;
    }
  JOCTET* icc = nullptr;
  unsigned iccSize = 0;
  if (jpeg_read_icc_profile(&d, &icc, &iccSize)) {
    s->icc = icc;
    s->iccSize = iccSize;
  }
  s->cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  // Photoshop and most other writers store CMYK inverted and say so with
  // an Adobe marker; without one, 0 means no ink.
  s->inverted = s->cmyk && d.saw_Adobe_marker;
  d.out_color_space = s->cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  s->bitmap = NewBitmap(d.image_width, d.image_height, B_RGB32);
  if (s->bitmap == nullptr) {
    s->status = B_NO_MEMORY;
    jpeg_destroy_decompress(&d);
    return;
  }
  jpeg_start_decompress(&d);
  started = true;
  if (d.output_width != d.image_width || d.output_height != d.image_height || d.output_components != 4) {
    jpeg_destroy_decompress(&d);
    s->status = B_ILLEGAL_DATA;
    return;
  }
  uint8* bits = static_cast<uint8*>(s->bitmap->Bits());
  size_t rowBytes = size_t(s->bitmap->BytesPerRow());
  while (d.output_scanline < d.output_height) {
    JSAMPROW batch[16];
    JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
    for (JDIMENSION i = 0; i < n; i++)
      batch[i] = bits + size_t(d.output_scanline + i) * rowBytes;
    JDIMENSION got = jpeg_read_scanlines(&d, batch, n);
    if (got == 0)
      break;
    rows = d.output_scanline;
  }
  s->rows = int32(d.output_scanline);
  // The end of a cut-off file is not worth an error: what came out stays.
  jpeg_abort_decompress(&d);
  jpeg_destroy_decompress(&d);
  s->status = B_OK;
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
    DecodeState s{data, size, nullptr, nullptr, 0, 1, false, false, 0, B_ERROR};
    DecodeJPEG(&s);
    std::unique_ptr<uint8, decltype(&std::free)> icc(s.icc, &std::free);
    *outBitmap = s.bitmap;
    if (s.status != B_OK)
      return s.status;
    if (s.cmyk)
      color_management::CMYKToSRGB(s.bitmap, s.inverted, s.icc, s.iccSize);
    else if (s.icc != nullptr)
      color_management::ToSRGB(s.bitmap, s.icc, s.iccSize);
    FillGrey(s.bitmap, s.rows);
    return orientation::Apply(outBitmap, s.orientation);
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
