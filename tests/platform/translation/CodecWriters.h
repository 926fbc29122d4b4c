/*
 * Encodes bitmaps and a computed sensor mosaic in memory, so that tests can decode files whose
 * metadata they chose themselves. The bitmap writers read four bytes a pixel in blue, green, red
 * order and step rows by BytesPerRow; where a codec wants red first, they reorder the samples. An
 * empty profile or EXIF argument leaves that block out. Both TIFF-based writers go through
 * OpenTIFFWriter, which stores into a TIFFBytes owned by the caller, and JXLWith hands its encoder
 * to FinishJXL, which collects the output and destroys it.
 */
#pragma once

// Test pictures written straight with the codec libraries, with what our
// own writers never put in: ICC profiles, EXIF blocks, orientations, nclx
// colour information, 16-bit samples, a camera's raw mosaic (DNG).

#include <cmath>
#include <cstring>
#include <vector>

#include <jxl/encode.h>
#include <libheif/heif.h>
#include <png.h>
// libtiff's own int32 and friends clash with ours; do not declare them.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "platform/interface/BBitmap.h"
#include "tests/platform/translation/JPEGWriter.h"

namespace translation_test {

using Bytes = std::vector<uint8>;

// An EXIF block (big-endian TIFF header, one IFD) holding an orientation.
inline Bytes ExifWithOrientation(int orientation) {
  // The header's offset 8 puts the IFD right behind it. Its single entry is tag 0x0112 with type 3
  // (a 16-bit number) and count 1. The value sits at the front of its four-byte field, so
  // orientation 6 is stored as 0, 6, 0, 0. The last four zeros say that no further IFD follows.
  return {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8(orientation), 0, 0, 0, 0, 0, 0};
}

inline Bytes PNGWith(const BBitmap& b, const Bytes& icc, bool srgbChunk = false, const Bytes& exif = {}) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the file piece by piece, and each piece is appended to out. Nothing is
  // buffered here, so no flush callback is needed.
  png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t n) {
    auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
    v->insert(v->end(), data, data + n);
  }, nullptr);
  // Only B_RGBA32 is written with alpha. Other bitmaps become plain RGB, and their fourth byte is
  // dropped by the filler setting below.
  bool alpha = b.ColorSpace() == B_RGBA32;
  png_set_IHDR(png, info, png_uint_32(b.Width()), png_uint_32(b.Height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!icc.empty())
    png_set_iCCP(png, info, "test", 0, icc.data(), png_uint_32(icc.size()));
  if (srgbChunk)
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (!exif.empty())
    png_set_eXIf_1(png, info, png_uint_32(exif.size()), const_cast<uint8*>(exif.data()));
  // Writes the chunks that precede the pixels, so profile, sRGB and EXIF must be set by now. The
  // two settings after it only describe how the rows lie in memory: blue first, and a spare fourth
  // byte when there is no alpha.
  png_write_info(png, info);
  png_set_bgr(png);
  if (!alpha)
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int32 y = 0; y < b.Height(); y++)
    png_write_row(png, const_cast<uint8*>(static_cast<const uint8*>(b.Bits())) + y * b.BytesPerRow());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

inline Bytes JPEGWith(const BBitmap& b, const Bytes& icc) {
  // Gathers the pixels as packed red, green, blue triples, leaving out the fourth byte and any row
  // padding.
  std::vector<uint8> rgb;
  for (int32 y = 0; y < b.Height(); y++)
    for (int32 x = 0; x < b.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  return WriteJPEG(JPEGOptions{"icc", 1, 1}, b.Width(), b.Height(), rgb, icc);
}

inline Bytes WebPWith(const BBitmap& b, const Bytes& icc, const Bytes& exif = {}) {
  uint8_t* coded = nullptr;
  // Takes the bitmap's byte order and stride as they are. The fourth byte is coded as alpha even
  // for B_RGB32, so it must be 255 there for an opaque picture. libwebp's default settings may
  // change colours under fully transparent pixels, so exact comparisons need a non-zero alpha.
  size_t size = WebPEncodeLosslessBGRA(static_cast<const uint8*>(b.Bits()), b.Width(), b.Height(), b.BytesPerRow(),
                                       &coded);
  Bytes plain(coded, coded + size);
  WebPFree(coded);
  // The encoder's output is already a complete WebP file; the mux is needed only to add metadata
  // chunks.
  if (icc.empty() && exif.empty())
    return plain;
  WebPData image{plain.data(), plain.size()}, profile{icc.data(), icc.size()}, exifData{exif.data(), exif.size()},
    assembled;
  // The 1 makes the mux keep its own copy of the data, here and for the chunks. The assembled file
  // is a separate allocation, which is copied to out before WebPDataClear releases it.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  if (!icc.empty())
    WebPMuxSetChunk(mux, "ICCP", &profile, 1);
  if (!exif.empty())
    WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
  WebPMuxAssemble(mux, &assembled);
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

// A file held in memory: data is its content and at the position of the next write, which a seek
// may put before or beyond the end.
struct TIFFBytes {
  Bytes data;
  uint64 at = 0;
};

// The handle keeps the pointer to out and writes through it until TIFFClose, so out must stay
// alive and in place that long. The callbacks serve writing only: reads return no bytes and
// mapping is declined.
inline TIFF* OpenTIFFWriter(TIFFBytes* out) {
  return TIFFClientOpen(
    "test", "w", out,
    [](thandle_t, tdata_t, tsize_t) -> tsize_t { return 0; },
    [](thandle_t h, tdata_t buf, tsize_t n) -> tsize_t {
      auto* o = static_cast<TIFFBytes*>(h);
      // Grows only when the write passes the end, so libtiff can go back and patch earlier offsets
      // without cutting the file. A gap left by a seek fills with zeros: 4 bytes written at 12
      // into 8 bytes give 16, with bytes 8 to 11 zero.
      if (o->data.size() < o->at + uint64(n))
        o->data.resize(size_t(o->at + uint64(n)));
      std::memcpy(&o->data[size_t(o->at)], buf, size_t(n));
      o->at += uint64(n);
      return n;
    },
    [](thandle_t h, toff_t off, int whence) -> toff_t {
      auto* o = static_cast<TIFFBytes*>(h);
      // toff_t is unsigned, so a backward seek arrives as a huge number and the addition wraps
      // round to the right place: at 100, an offset of -4 gives 96.
      o->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? o->at + off : o->data.size() + off;
      return o->at;
    },
    [](thandle_t) { return 0; }, [](thandle_t h) -> toff_t { return static_cast<TIFFBytes*>(h)->data.size(); },
    [](thandle_t, tdata_t*, toff_t*) { return 0; }, [](thandle_t, tdata_t, toff_t) {});
}

inline Bytes TIFFWith(const BBitmap& b, const Bytes& icc, int orientation = 1, int depth = 8) {
  TIFFBytes out;
  TIFF* t = OpenTIFFWriter(&out);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(b.Width()));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(b.Height()));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, depth);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(b.Height()));
  if (!icc.empty())
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
  std::vector<uint8> row(size_t(b.Width()) * 3);
  std::vector<uint16_t> wide(size_t(b.Width()) * 3);
  for (int32 y = 0; y < b.Height(); y++) {
    const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow();
    for (int32 x = 0; x < b.Width(); x++)
      row[3 * x] = p[4 * x + 2], row[3 * x + 1] = p[4 * x + 1], row[3 * x + 2] = p[4 * x];
    // Multiplying by 257 repeats the byte in both halves, so the full range maps exactly: 0 stays
    // 0, 128 becomes 32896 (0x8080) and 255 becomes 65535. These samples are picked only for a
    // depth of 16; any other depth takes the 8-bit row.
    for (size_t i = 0; i < row.size(); i++)
      wide[i] = uint16_t(row[i] * 257);
    TIFFWriteScanline(t, depth == 16 ? static_cast<void*>(wide.data()) : row.data(), uint32_t(y), 0);
  }
  TIFFClose(t);
  return out.data;
}

// Closes the encoder's input, collects everything it writes and destroys it.
inline Bytes FinishJXL(JxlEncoder* e) {
  // Tells the encoder that no more frames follow, without which it could not finish the stream.
  JxlEncoderCloseInput(e);
  Bytes out(1 << 16);
  size_t used = 0;
  for (;;) {
    // The pointer is taken anew on each pass because the resize below may move the buffer. The
    // encoder advances it, and the distance from the start gives the bytes used so far; a full 64
    // KB buffer is doubled to 128 KB and filled on from there.
    uint8_t* next = out.data() + used;
    size_t avail = out.size() - used;
    JxlEncoderStatus s = JxlEncoderProcessOutput(e, &next, &avail);
    used = size_t(next - out.data());
    // Success and error both end the loop; out then holds what was written up to that point.
    if (s != JXL_ENC_NEED_MORE_OUTPUT)
      break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  JxlEncoderDestroy(e);
  return out;
}

inline Bytes JXLWith(const BBitmap& b, const Bytes& icc, int orientation = 1) {
  JxlEncoder* e = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(b.Width());
  info.ysize = uint32_t(b.Height());
  info.bits_per_sample = 8;
  // Keeps the samples in the picture's own colour space instead of converting them to the codec's
  // internal one, which lossless coding requires.
  info.uses_original_profile = JXL_TRUE;
  // Only recorded in the header: the pixels and the size above are given as stored, before any
  // turning.
  info.orientation = JxlOrientation(orientation);
  JxlEncoderSetBasicInfo(e, &info);
  if (icc.empty()) {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    JxlEncoderSetColorEncoding(e, &srgb);
  } else {
    // The colour description has to be set before the frame is added. If the library refuses the
    // profile, the encoder is destroyed here, since FinishJXL is not reached, and the caller gets
    // empty Bytes.
    if (JxlEncoderSetICCProfile(e, icc.data(), icc.size()) != JXL_ENC_SUCCESS) {
      JxlEncoderDestroy(e);
      return {};
    }
  }
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  std::vector<uint8> rgb;
  for (int32 y = 0; y < b.Height(); y++)
    for (int32 x = 0; x < b.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  // Three 8-bit channels; the final 0 means rows are packed without alignment, as rgb is filled
  // above.
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size());
  return FinishJXL(e);
}

// HEIF or AVIF (lossy) with a profile, nclx information, or neither.
// With an EXIF block and a rotation property when asked for.
inline Bytes HEIFWith(const BBitmap& b, heif_compression_format format, const Bytes& icc,
                      const heif_color_profile_nclx* nclx = nullptr, const Bytes& exif = {},
                      heif_orientation turn = heif_orientation_normal) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, format, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(b.Width(), b.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, b.Width(), b.Height(), 8);
  // libheif picks the plane's row length, which may exceed three bytes a pixel, so rows are
  // addressed by this stride and not by the width.
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int32 y = 0; y < b.Height(); y++)
    for (int32 x = 0; x < b.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      uint8_t* q = plane + y * stride + x * 3;
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  if (!icc.empty())
    heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
  if (nclx != nullptr)
    heif_image_set_nclx_color_profile(image, nclx);
  heif_encoding_options* options = heif_encoding_options_alloc();
  if (nclx != nullptr) {
    // libheif leaves nclx out of HEVC files unless told otherwise.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    // The options only borrow nclx, which stays the caller's to free and must last until the
    // encode call below.
    options->output_nclx_profile = const_cast<heif_color_profile_nclx*>(nclx);
  }
  // The turn is stored as a property of the image, so the coded pixels stay as they are in b.
  options->image_orientation = turn;
  heif_image_handle* handle = nullptr;
  heif_context_encode_image(ctx, image, encoder, options, &handle);
  heif_encoding_options_free(options);
  // EXIF attaches to the encoded image, so this must come after the encode call, which yields the
  // handle, and before the handle is released.
  if (!exif.empty())
    heif_context_add_exif_metadata(ctx, handle, exif.data(), int(exif.size()));
  heif_image_handle_release(handle);
  Bytes out;
  // The leading 1 is the version of the writer structure. The callback appends to the Bytes passed
  // as userdata in heif_context_write.
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                       auto* v = static_cast<Bytes*>(userdata);
                       v->insert(v->end(), static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                     }};
  heif_context_write(ctx, &writer, &out);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

struct DNGOptions {
  uint32_t width = 64, height = 48;
  int orientation = 1;
  // In the order red, green, blue. WriteDNG both records it in the file and scales the samples by
  // it.
  float neutral[3] = {1, 1, 1};  // the camera's white, as shot
};

// A DNG of a Bayer mosaic (red, green / green, blue) whose camera space
// is linear sRGB: red on the left half, a grey ramp on the right.
inline Bytes WriteDNG(const DNGOptions& o) {
  TIFFBytes out;
  TIFF* t = OpenTIFFWriter(&out);
  const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(t, TIFFTAG_DNGVERSION, version);
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, o.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, o.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, o.orientation);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, o.height);
  TIFFSetField(t, TIFFTAG_MAKE, "Test");
  TIFFSetField(t, TIFFTAG_MODEL, "Mosaic");
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Test Mosaic");
  const uint16_t dim[2] = {2, 2};
  TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
  // Colour codes of the 2 x 2 cell row by row: 0 red, 1 green, 2 blue. They must match the site
  // numbering in the pixel loop, or a reader would take the samples for other colours.
  const uint8_t pattern[4] = {0, 1, 1, 2};
  TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
  // XYZ (D65) to linear sRGB.
  const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, o.neutral);
  const uint32_t white = 65535;
  TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<uint16_t> row(o.width);
  for (uint32_t y = 0; y < o.height; y++) {
    for (uint32_t x = 0; x < o.width; x++) {
      int site = int(y % 2) * 2 + int(x % 2);  // 0 red, 1 and 2 green, 3 blue
      double r, g, b;
      if (x < o.width / 2) {
        r = 0.6, g = 0.08, b = 0.05;
      } else {
        // The ramp runs down the picture, in linear light: with 48 rows, row 0 is 0.05 and row 24
        // is 0.3.
        r = g = b = 0.05 + 0.5 * y / o.height;
      }
      double v = site == 0 ? r : site == 3 ? b : g;
      int channel = site == 0 ? 0 : site == 3 ? 2 : 1;
      // A reader undoes this by dividing by the recorded neutral. With a red neutral of 0.5, the
      // left half's 0.6 is stored as 0.3 and comes back as 0.6.
      v *= o.neutral[channel];  // what the sensor saw under that light
      // The limit keeps a neutral above 1 from overflowing 16 bits: 0.6 times 2 is cut to 1.0 and
      // stored as 65535, while 0.6 alone gives 39321.
      row[x] = uint16_t(std::lround(std::min(1.0, v) * 65535));
    }
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  // Closing flushes pending data and writes the directory through the callbacks, so out.data is
  // complete only after this call.
  TIFFClose(t);
  return out.data;
}

}  // namespace translation_test
