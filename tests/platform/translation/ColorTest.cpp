// Colour management on reading: pictures with an embedded ICC profile (or
// HEIF's nclx colour information) come out within 2 levels of Little
// CMS's own conversion of their pixels into sRGB; the same pictures
// without colour information come out untouched; damaged and unfitting
// profiles are ignored; converters are built once per profile.

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jxl/encode.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
// libtiff's own int32 and friends clash with ours; do not declare them.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "platform/translation/ColorManagement.h"
#include "tests/platform/translation/JPEGWriter.h"
#include "tests/platform/translation/TranslationTestSupport.h"

using namespace translation_test;

namespace {

using Bytes = std::vector<uint8>;

// Profiles made here with Little CMS, as an editor or a phone embeds them.
Bytes SaveProfile(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  Bytes out(size);
  cmsSaveProfileToMem(p, out.data(), &size);
  cmsCloseProfile(p);
  return out;
}

Bytes MatrixProfile(cmsCIExyYTRIPLE primaries, cmsToneCurve* curve) {
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return SaveProfile(p);
}

Bytes AdobeRGB() {
  return MatrixProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256));
}

Bytes DisplayP3() {
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return MatrixProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                       cmsBuildParametricToneCurve(nullptr, 4, srgb));
}

// A table-based RGB profile with a 33-point grid (over 64 KB, so a JPEG
// needs a chain of several APP2 segments for it): sRGB with its red and
// blue swapped and a warm tint, which no matrix can express.
int TintSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* toLab = static_cast<cmsHTRANSFORM>(cargo);
  double rgb[3] = {in[2] / 65535.0, in[1] / 65535.0, std::min(1.0, in[0] / 65535.0 * 0.9 + 0.05)};
  cmsCIELab lab;
  cmsDoTransform(toLab, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

Bytes TableProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
  cmsStageSampleCLut16bit(clut, TintSampler, toLab, 0);
  // The A-to-B form wants curves on both sides of the grid.
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsPipelineInsertStage(pipe, cmsAT_END, clut);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigInputClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigLabData);
  cmsWriteTag(p, cmsSigAToB0Tag, pipe);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipe);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return SaveProfile(p);
}

// A CMYK profile for print files: ink to colour by the plain formula,
// darkened a little so it differs from it.
int InkSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* toLab = static_cast<cmsHTRANSFORM>(cargo);
  double k = 1 - in[3] / 65535.0;
  double rgb[3] = {(1 - in[0] / 65535.0) * k * 0.95, (1 - in[1] / 65535.0) * k * 0.9, (1 - in[2] / 65535.0) * k};
  cmsCIELab lab;
  cmsDoTransform(toLab, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

Bytes CMYKProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, InkSampler, toLab, 0);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipe, cmsAT_END, clut);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsWriteTag(p, cmsSigAToB0Tag, pipe);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipe);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return SaveProfile(p);
}

// Little CMS's own conversion of a bitmap's pixels from profile to sRGB.
std::unique_ptr<BBitmap> Reference(const BBitmap& from, const Bytes& icc, cmsUInt32Number inFormat = TYPE_BGRA_8) {
  auto to = std::make_unique<BBitmap>(from.Bounds(), from.ColorSpace());
  std::memcpy(to->Bits(), from.Bits(), size_t(from.BitsLength()));
  cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(in, inFormat, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  EXPECT_NE(t, nullptr);
  for (int32 y = 0; y < to->Height(); y++) {
    uint8* row = static_cast<uint8*>(to->Bits()) + y * to->BytesPerRow();
    cmsDoTransform(t, row, row, cmsUInt32Number(to->Width()));
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(in);
  cmsCloseProfile(srgb);
  return to;
}

// The largest difference of the colour samples (alpha too, when asked).
int Worst(const BBitmap& a, const BBitmap& b, bool alpha = false) {
  int worst = 0;
  for (int32 y = 0; y < a.Height(); y++)
    for (int32 x = 0; x < a.Width(); x++)
      for (int c = 0; c < (alpha ? 4 : 3); c++) {
        int p = static_cast<const uint8*>(a.Bits())[y * a.BytesPerRow() + x * 4 + c];
        int q = static_cast<const uint8*>(b.Bits())[y * b.BytesPerRow() + x * 4 + c];
        worst = std::max(worst, std::abs(p - q));
      }
  return worst;
}

// Saturated colours all over the cube, where the spaces differ most.
BBitmap* ColourfulPicture(int w, int h, bool alpha) {
  auto* b = new BBitmap(BRect(0, 0, float(w - 1), float(h - 1)), alpha ? B_RGBA32 : B_RGB32);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8* p = static_cast<uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
      p[0] = uint8(x * 255 / (w - 1));
      p[1] = uint8(y * 255 / (h - 1));
      p[2] = uint8(((x / 4) % 2) ? 255 - y * 255 / (h - 1) : (x * y) % 256);
      p[3] = alpha ? uint8(100 + x) : 255;
    }
  return b;
}

// ---- Writers that embed a profile (empty: none) -------------------------

Bytes PNGWith(const BBitmap& b, const Bytes& icc, bool srgbChunk = false) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t n) {
    auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
    v->insert(v->end(), data, data + n);
  }, nullptr);
  bool alpha = b.ColorSpace() == B_RGBA32;
  png_set_IHDR(png, info, png_uint_32(b.Width()), png_uint_32(b.Height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!icc.empty())
    png_set_iCCP(png, info, "test", 0, icc.data(), png_uint_32(icc.size()));
  if (srgbChunk)
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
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

Bytes JPEGWith(const BBitmap& b, const Bytes& icc) {
  std::vector<uint8> rgb;
  for (int32 y = 0; y < b.Height(); y++)
    for (int32 x = 0; x < b.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  return WriteJPEG(JPEGOptions{"icc", 1, 1}, b.Width(), b.Height(), rgb, icc);
}

Bytes WebPWith(const BBitmap& b, const Bytes& icc) {
  uint8_t* coded = nullptr;
  size_t size = WebPEncodeLosslessBGRA(static_cast<const uint8*>(b.Bits()), b.Width(), b.Height(), b.BytesPerRow(),
                                       &coded);
  Bytes plain(coded, coded + size);
  WebPFree(coded);
  if (icc.empty())
    return plain;
  WebPData image{plain.data(), plain.size()}, profile{icc.data(), icc.size()}, assembled;
  WebPMux* mux = WebPMuxCreate(&image, 1);
  WebPMuxSetChunk(mux, "ICCP", &profile, 1);
  WebPMuxAssemble(mux, &assembled);
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

struct TIFFBytes {
  Bytes data;
  uint64 at = 0;
};

TIFF* OpenTIFFWriter(TIFFBytes* out) {
  return TIFFClientOpen(
    "test", "w", out,
    [](thandle_t, tdata_t, tsize_t) -> tsize_t { return 0; },
    [](thandle_t h, tdata_t buf, tsize_t n) -> tsize_t {
      auto* o = static_cast<TIFFBytes*>(h);
      if (o->data.size() < o->at + uint64(n))
        o->data.resize(size_t(o->at + uint64(n)));
      std::memcpy(&o->data[size_t(o->at)], buf, size_t(n));
      o->at += uint64(n);
      return n;
    },
    [](thandle_t h, toff_t off, int whence) -> toff_t {
      auto* o = static_cast<TIFFBytes*>(h);
      o->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? o->at + off : o->data.size() + off;
      return o->at;
    },
    [](thandle_t) { return 0; }, [](thandle_t h) -> toff_t { return static_cast<TIFFBytes*>(h)->data.size(); },
    [](thandle_t, tdata_t*, toff_t*) { return 0; }, [](thandle_t, tdata_t, toff_t) {});
}

Bytes TIFFWith(const BBitmap& b, const Bytes& icc) {
  TIFFBytes out;
  TIFF* t = OpenTIFFWriter(&out);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(b.Width()));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(b.Height()));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(b.Height()));
  if (!icc.empty())
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
  std::vector<uint8> row(size_t(b.Width()) * 3);
  for (int32 y = 0; y < b.Height(); y++) {
    const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow();
    for (int32 x = 0; x < b.Width(); x++)
      row[3 * x] = p[4 * x + 2], row[3 * x + 1] = p[4 * x + 1], row[3 * x + 2] = p[4 * x];
    TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
  }
  TIFFClose(t);
  return out.data;
}

Bytes JXLWith(const BBitmap& b, const Bytes& icc) {
  JxlEncoder* e = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(b.Width());
  info.ysize = uint32_t(b.Height());
  info.bits_per_sample = 8;
  info.uses_original_profile = JXL_TRUE;
  JxlEncoderSetBasicInfo(e, &info);
  if (icc.empty()) {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    JxlEncoderSetColorEncoding(e, &srgb);
  } else {
    EXPECT_EQ(JxlEncoderSetICCProfile(e, icc.data(), icc.size()), JXL_ENC_SUCCESS);
  }
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  std::vector<uint8> rgb;
  for (int32 y = 0; y < b.Height(); y++)
    for (int32 x = 0; x < b.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size());
  JxlEncoderCloseInput(e);
  Bytes out(1 << 16);
  size_t used = 0;
  for (;;) {
    uint8_t* next = out.data() + used;
    size_t avail = out.size() - used;
    JxlEncoderStatus s = JxlEncoderProcessOutput(e, &next, &avail);
    used = size_t(next - out.data());
    if (s != JXL_ENC_NEED_MORE_OUTPUT)
      break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  JxlEncoderDestroy(e);
  return out;
}

// HEIF or AVIF (lossy) with a profile, nclx information, or neither.
Bytes HEIFWith(const BBitmap& b, heif_compression_format format, const Bytes& icc,
               const heif_color_profile_nclx* nclx = nullptr) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, format, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(b.Width(), b.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, b.Width(), b.Height(), 8);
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
    options->output_nclx_profile = const_cast<heif_color_profile_nclx*>(nclx);
  }
  heif_context_encode_image(ctx, image, encoder, options, nullptr);
  heif_encoding_options_free(options);
  Bytes out;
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

struct Format {
  const char* name;
  std::function<Bytes(const BBitmap&, const Bytes&)> write;
};

const Format kFormats[] = {
  {"JPEG", JPEGWith},
  {"PNG", [](const BBitmap& b, const Bytes& icc) { return PNGWith(b, icc); }},
  {"WebP", WebPWith},
  {"TIFF", TIFFWith},
  {"JPEG XL", JXLWith},
  {"HEIF", [](const BBitmap& b, const Bytes& icc) { return HEIFWith(b, heif_compression_HEVC, icc); }},
  {"AVIF", [](const BBitmap& b, const Bytes& icc) { return HEIFWith(b, heif_compression_AV1, icc); }},
};

std::unique_ptr<BBitmap> Read(const Bytes& file) {
  status_t status;
  std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status);
  EXPECT_NE(b, nullptr) << status;
  return b;
}

}  // namespace

TEST(Color, EmbeddedProfilesAreConvertedToSRGB) {
  std::unique_ptr<BBitmap> picture(ColourfulPicture(64, 48, false));
  const struct {
    const char* name;
    Bytes icc;
  } profiles[] = {{"Adobe RGB", AdobeRGB()}, {"Display P3", DisplayP3()}, {"table-based", TableProfile()}};
  for (const Format& f : kFormats)
    for (const auto& p : profiles) {
      SCOPED_TRACE(std::string(f.name) + ", " + p.name);
      // The same pixels without the profile: the lossy coders code them
      // alike, so the file without it gives the numbers the other holds.
      std::unique_ptr<BBitmap> bare = Read(f.write(*picture, {}));
      std::unique_ptr<BBitmap> managed = Read(f.write(*picture, p.icc));
      ASSERT_TRUE(bare && managed);
      std::unique_ptr<BBitmap> expect = Reference(*bare, p.icc);
      EXPECT_LE(Worst(*managed, *expect), 2);
      // The conversion did something: these spaces are far from sRGB.
      EXPECT_GT(Worst(*managed, *bare), 10);
    }
}

TEST(Color, PicturesWithoutColourInformationAreUntouched) {
  std::unique_ptr<BBitmap> picture(ColourfulPicture(32, 24, true));
  // Lossless formats give back the very pixels, with or without an sRGB
  // chunk or an sRGB profile.
  Bytes srgb = SaveProfile(cmsCreate_sRGBProfile());
  const std::pair<const char*, Bytes> files[] = {
    {"PNG", PNGWith(*picture, {})},
    {"PNG, sRGB chunk", PNGWith(*picture, {}, true)},
    {"PNG, sRGB profile", PNGWith(*picture, srgb)},
    {"WebP", WebPWith(*picture, {})},
    {"WebP, sRGB profile", WebPWith(*picture, srgb)},
  };
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    std::unique_ptr<BBitmap> b = Read(file);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Worst(*b, *picture, true), 0);
  }
}

TEST(Color, DamagedAndUnfittingProfilesAreIgnored) {
  std::unique_ptr<BBitmap> picture(ColourfulPicture(32, 24, false));
  Bytes good = AdobeRGB();
  std::vector<std::pair<const char*, Bytes>> bad;
  Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
  bad.emplace_back("cut in half", cut);
  Bytes magic = good;
  magic[36] = 'x';  // not "acsp"
  bad.emplace_back("wrong signature", magic);
  Bytes tags = good;
  for (size_t i = 132; i < tags.size(); i++)
    tags[i] ^= 0xa5;  // the tag table and every tag scrambled
  bad.emplace_back("scrambled", tags);
  bad.emplace_back("CMYK profile", CMYKProfile());
  bad.emplace_back("garbage", Bytes(400, 0x41));
  for (auto& [name, icc] : bad)
    for (const Format& f : {kFormats[0], kFormats[2], kFormats[3]}) {  // libpng itself drops such profiles
      SCOPED_TRACE(std::string(f.name) + ", " + name);
      std::unique_ptr<BBitmap> bare = Read(f.write(*picture, {}));
      std::unique_ptr<BBitmap> b = Read(f.write(*picture, icc));
      ASSERT_TRUE(bare && b);
      EXPECT_EQ(Worst(*b, *bare), 0);
    }
}

TEST(Color, CMYKFilesGoThroughTheirProfile) {
  Bytes icc = CMYKProfile();
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe, inverted" : "plain");
    JPEGOptions o{"cmyk", 1, 1, false, false, 0, JCS_CMYK, adobe};
    Bytes bare = WriteJPEG(o, 40, 30), managed = WriteJPEG(o, 40, 30, {}, icc);
    // The raw ink samples, as libjpeg decodes them, through Little CMS.
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bare.data(), bare.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&d);
    BBitmap inks(BRect(0, 0, 39, 29), B_RGB32);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = static_cast<uint8*>(inks.Bits()) + d.output_scanline * inks.BytesPerRow();
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::unique_ptr<BBitmap> expect = Reference(inks, icc, adobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
    std::unique_ptr<BBitmap> b = Read(managed), plain = Read(bare);
    ASSERT_TRUE(b && plain);
    EXPECT_LE(Worst(*b, *expect), 2);
    EXPECT_GT(Worst(*b, *plain), 5);
    EXPECT_EQ(static_cast<const uint8*>(b->Bits())[3], 255);
  }
}

TEST(Color, NclxPrimariesAndTransferAreHonoured) {
  std::unique_ptr<BBitmap> picture(ColourfulPicture(64, 48, false));
  for (heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
    SCOPED_TRACE(format == heif_compression_HEVC ? "HEIF" : "AVIF");
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    std::unique_ptr<BBitmap> bare = Read(HEIFWith(*picture, format, {}, nclx));
    // Display P3 primaries (SMPTE EG 432-1), sRGB transfer.
    nclx->color_primaries = heif_color_primaries_SMPTE_EG_432_1;
    std::unique_ptr<BBitmap> p3 = Read(HEIFWith(*picture, format, {}, nclx));
    heif_nclx_color_profile_free(nclx);
    ASSERT_TRUE(bare && p3);
    std::unique_ptr<BBitmap> expect = Reference(*bare, DisplayP3());
    EXPECT_LE(Worst(*p3, *expect), 2);
    EXPECT_GT(Worst(*p3, *bare), 10);
  }
}

TEST(Color, ConvertersAreBuiltOncePerProfile) {
  std::unique_ptr<BBitmap> picture(ColourfulPicture(16, 16, false));
  // A profile no other test uses: a gamma of its own.
  Bytes icc = MatrixProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 1.9));
  Bytes file = PNGWith(*picture, icc);
  size_t before = color_management::ConvertersBuilt();
  for (int i = 0; i < 5; i++)
    ASSERT_NE(Read(file), nullptr);
  EXPECT_EQ(color_management::ConvertersBuilt(), before + 1);
}

TEST(Color, FastKernelAgreesWithLittleCMSOnLargePictures) {
  // Large enough to be converted on several threads; random colours.
  auto big = std::make_unique<BBitmap>(BRect(0, 0, 1499, 899), B_RGBA32);
  uint32 seed = 99;
  auto* bits = static_cast<uint8*>(big->Bits());
  for (int32 i = 0; i < big->BitsLength(); i++) {
    seed = seed * 1103515245u + 12345u;
    bits[i] = uint8(seed >> 16);
  }
  for (const Bytes& icc : {AdobeRGB(), DisplayP3(), TableProfile()}) {
    std::unique_ptr<BBitmap> expect = Reference(*big, icc);
    auto copy = std::make_unique<BBitmap>(big->Bounds(), B_RGBA32);
    std::memcpy(copy->Bits(), big->Bits(), size_t(big->BitsLength()));
    ASSERT_TRUE(color_management::ToSRGB(copy.get(), icc.data(), icc.size()));
    EXPECT_LE(Worst(*copy, *expect), 1);
    // Alpha stays as it was.
    for (int32 i = 3; i < copy->BitsLength(); i += 4)
      ASSERT_EQ(static_cast<uint8*>(copy->Bits())[i], bits[i]);
  }
}
