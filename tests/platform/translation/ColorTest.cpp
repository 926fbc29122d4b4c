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

#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include "platform/translation/ColorManagement.h"
#include "tests/platform/translation/CodecWriters.h"
#include "tests/platform/translation/JPEGWriter.h"
#include "tests/platform/translation/TranslationTestSupport.h"

using namespace translation_test;

namespace {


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

// A lookup-table profile: inputs channels in colourSpace, sampled by
// sampler on a grid of gridPoints a side, into Lab.
Bytes LutProfile(int inputs, int gridPoints, cmsSAMPLER16 sampler, cmsProfileClassSignature deviceClass,
                 cmsColorSpaceSignature colourSpace) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, inputs, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, gridPoints, inputs, 3, nullptr);
  cmsStageSampleCLut16bit(clut, sampler, toLab, 0);
  // The A-to-B form wants curves on both sides of the grid.
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, inputs, nullptr));
  cmsPipelineInsertStage(pipe, cmsAT_END, clut);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, deviceClass);
  cmsSetColorSpace(p, colourSpace);
  cmsSetPCS(p, cmsSigLabData);
  cmsWriteTag(p, cmsSigAToB0Tag, pipe);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipelineFree(pipe);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return SaveProfile(p);
}

Bytes TableProfile() {
  return LutProfile(3, 33, TintSampler, cmsSigInputClass, cmsSigRgbData);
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
  return LutProfile(4, 9, InkSampler, cmsSigOutputClass, cmsSigCmykData);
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

struct Format {
  const char* name;
  std::function<Bytes(const BBitmap&, const Bytes&)> write;
};

const Format kFormats[] = {
  {"JPEG", JPEGWith},
  {"PNG", [](const BBitmap& b, const Bytes& icc) { return PNGWith(b, icc); }},
  {"WebP", [](const BBitmap& b, const Bytes& icc) { return WebPWith(b, icc); }},
  {"TIFF", [](const BBitmap& b, const Bytes& icc) { return TIFFWith(b, icc); }},
  {"JPEG XL", [](const BBitmap& b, const Bytes& icc) { return JXLWith(b, icc); }},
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
