// HDR pictures (PQ and HLG transfer) in JPEG XL, AVIF and HEIF are
// tone-mapped to SDR by the reference levels of BT.2408: diffuse light
// below the knee keeps its level relative to SDR white (203 nits), the
// 1000-nit peak becomes white, PQ's 203 nits and HLG's 75% signal come
// out alike, and colours outside sRGB are brought inside it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <jxl/encode.h>
#include <libheif/heif.h>

#include "tests/platform/translation/CodecWriters.h"
#include "tests/platform/translation/TranslationTestSupport.h"

using namespace translation_test;

namespace {

using Bytes = std::vector<uint8>;

// PQ's and HLG's signals for given light, as the standards define them.
double PQSignal(double nits) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
               c3 = 2392.0 / 4096 * 32;
  double y = std::pow(nits / 10000, m1);
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// A strip of patches, each 8 pixels wide, 8 high: red, green and blue
// signals 0 to 1 for each.
struct Patch {
  double r, g, b;
};

constexpr int kSide = 8;

std::vector<uint16_t> Samples(const std::vector<Patch>& patches, int top) {
  std::vector<uint16_t> out;
  for (int y = 0; y < kSide; y++)
    for (const Patch& p : patches)
      for (int x = 0; x < kSide; x++)
        for (double v : {p.r, p.g, p.b})
          out.push_back(uint16_t(std::lround(v * top)));
  return out;
}

Bytes JXL(const std::vector<Patch>& patches, JxlTransferFunction transfer, bool lossless) {
  JxlEncoder* e = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(patches.size()) * kSide;
  info.ysize = kSide;
  info.bits_per_sample = 16;
  info.uses_original_profile = lossless;
  info.intensity_target = 10000;
  JxlEncoderSetBasicInfo(e, &info);
  JxlColorEncoding c{};
  c.color_space = JXL_COLOR_SPACE_RGB;
  c.white_point = JXL_WHITE_POINT_D65;
  c.primaries = JXL_PRIMARIES_2100;
  c.transfer_function = transfer;
  c.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
  JxlEncoderSetColorEncoding(e, &c);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
  if (lossless)
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  else
    JxlEncoderSetFrameDistance(settings, 0.3f);
  std::vector<uint16_t> samples = Samples(patches, 65535);
  JxlPixelFormat format{3, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
  JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size() * 2);
  return FinishJXL(e);
}

// 10-bit HEIF or AVIF with BT.2020 primaries and the transfer given,
// written through libheif (this system's heif-enc leaves such colour
// information out). Its AV1 encoder takes 10-bit colour only at 4:2:2.
Bytes HEIF(const std::vector<Patch>& patches, heif_compression_format format, heif_transfer_characteristics transfer) {
  int w = int(patches.size()) * kSide;
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, format, &encoder);
  heif_encoder_set_lossy_quality(encoder, 95);
  if (format == heif_compression_AV1)
    heif_encoder_set_parameter_string(encoder, "chroma", "422");
  heif_image* image = nullptr;
  heif_image_create(w, kSide, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE, &image);
  heif_image_add_plane(image, heif_channel_interleaved, w, kSide, 10);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  std::vector<uint16_t> samples = Samples(patches, 1023);
  for (int y = 0; y < kSide; y++)
    std::memcpy(plane + y * stride, &samples[size_t(y) * size_t(w) * 3], size_t(w) * 6);
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  nclx->color_primaries = heif_color_primaries_ITU_R_BT_2020_2_and_2100_0;
  nclx->transfer_characteristics = transfer;
  nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance;
  nclx->full_range_flag = 1;
  heif_image_set_nclx_color_profile(image, nclx);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->macOS_compatibility_workaround_no_nclx_profile = 0;
  options->output_nclx_profile = nclx;
  heif_error error = heif_context_encode_image(ctx, image, encoder, options, nullptr);
  Bytes out;
  if (error.code == heif_error_Ok) {
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                         auto* v = static_cast<Bytes*>(userdata);
                         v->insert(v->end(), static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size);
                         return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    heif_context_write(ctx, &writer, &out);
  }
  heif_encoding_options_free(options);
  heif_nclx_color_profile_free(nclx);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return out;
}

rgb_color Centre(const BBitmap& b, int patch) {
  const uint8* p = static_cast<const uint8*>(b.Bits()) + (kSide / 2) * b.BytesPerRow() + (patch * kSide + kSide / 2) * 4;
  return rgb_color{p[2], p[1], p[0], p[3]};
}

}  // namespace

TEST(HDR, PQPicturesAreToneMappedToSDR) {
  auto grey = [](double nits) { double v = PQSignal(nits); return Patch{v, v, v}; };
  // Black, 50 nits, SDR white, the 1000-nit peak, PQ's 10000-nit top, and
  // BT.2020's red at 100 nits.
  const std::vector<Patch> patches = {grey(0), grey(50), grey(203), grey(1000), grey(10000),
                                      Patch{PQSignal(100), 0, 0}};
  const struct {
    const char* name;
    Bytes file;
    int tolerance;
  } files[] = {
    {"JPEG XL, lossless", JXL(patches, JXL_TRANSFER_FUNCTION_PQ, true), 2},
    {"JPEG XL, lossy", JXL(patches, JXL_TRANSFER_FUNCTION_PQ, false), 4},
    {"AVIF", HEIF(patches, heif_compression_AV1, heif_transfer_characteristic_ITU_R_BT_2100_0_PQ), 3},
    {"HEIF", HEIF(patches, heif_compression_HEVC, heif_transfer_characteristic_ITU_R_BT_2100_0_PQ), 3},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.file.empty());
    status_t status;
    std::unique_ptr<BBitmap> b = Decode(f.file.data(), f.file.size(), &status);
    ASSERT_NE(b, nullptr) << status;
    ASSERT_EQ(b->Width(), int32(patches.size()) * kSide);
    EXPECT_LE(Centre(*b, 0).green, f.tolerance);
    // 50 nits is a quarter of SDR white in light: sRGB's 137.
    EXPECT_NEAR(Centre(*b, 1).green, 137, f.tolerance);
    // SDR white rolls off a little; the peak and above are white.
    EXPECT_GT(Centre(*b, 2).green, 215);
    EXPECT_LT(Centre(*b, 2).green, 250);
    EXPECT_GE(Centre(*b, 3).green, 255 - f.tolerance);
    EXPECT_GE(Centre(*b, 4).green, 255 - f.tolerance);
    for (int i = 1; i < 5; i++)
      EXPECT_NEAR(Centre(*b, i).red, Centre(*b, i).blue, f.tolerance);
    // Red beyond sRGB's gamut: as red as sRGB gets, not pink or orange.
    rgb_color red = Centre(*b, 5);
    EXPECT_GT(red.red, 200);
    EXPECT_LT(red.green, 12);
    EXPECT_LT(red.blue, 12);
  }
}

TEST(HDR, HLGPicturesMeetPQAtTheReferenceLevels) {
  // HLG's 75% signal is BT.2408's reference white, as PQ's 203 nits; its
  // 50% signal a grey of about 50 nits on a 1000-nit screen.
  const std::vector<Patch> hlg = {{0.75, 0.75, 0.75}, {0.5, 0.5, 0.5}, {1, 1, 1}};
  double white = PQSignal(203);
  const std::vector<Patch> pq = {{white, white, white}};
  std::unique_ptr<BBitmap> reference = Decode(JXL(pq, JXL_TRANSFER_FUNCTION_PQ, true).data(),
                                              JXL(pq, JXL_TRANSFER_FUNCTION_PQ, true).size());
  ASSERT_NE(reference, nullptr);
  const struct {
    const char* name;
    Bytes file;
  } files[] = {
    {"JPEG XL", JXL(hlg, JXL_TRANSFER_FUNCTION_HLG, true)},
    {"HEIF", HEIF(hlg, heif_compression_HEVC, heif_transfer_characteristic_ITU_R_BT_2100_0_HLG)},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<BBitmap> b = Decode(f.file.data(), f.file.size());
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(Centre(*b, 0).green, Centre(*reference, 0).green, 3);
    EXPECT_NEAR(Centre(*b, 1).green, 138, 4);
    EXPECT_GE(Centre(*b, 2).green, 252);
  }
}
