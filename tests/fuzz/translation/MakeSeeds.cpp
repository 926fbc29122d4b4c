// Writes the fuzzer's seed corpus: one tiny picture per format, made by our
// own writers (GIF by giflib). Run by hand when the writers change:
//   translation_fuzz_seeds <corpus folder>
// Pictures in forms our writers do not make come from the codec libraries
// (JPEG's sampling factors and codings, colour profiles, orientations, a
// DNG). The formats we only read have seeds made by other programs, kept
// as they are: ImageMagick's convert from a 4 x 3 picture (Netpbm, TGA,
// ICO, XPM, XBM, JPEG 2000), a small drawing (SVG, and gzipped), and
// hand-made QOI and farbfeld files.

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/translation/TranslationDefs.h"
#include <lcms2.h>

#include "tests/platform/translation/CodecWriters.h"
#include "tests/platform/translation/PictureBombs.h"
#include "tests/platform/translation/TranslationTestSupport.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

static void Save(const std::string& path, const std::vector<uint8>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
  if (f != nullptr)
    std::fclose(f);
}

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  std::string dir = argv[1];
  const struct {
    uint32 type;
    const char* name;
    bool alpha;
  } formats[] = {
    {B_PNG_FORMAT, "seed.png", true},   {B_BMP_FORMAT, "seed.bmp", false}, {B_BMP_FORMAT, "seed-alpha.bmp", true},
    {B_TIFF_FORMAT, "seed.tif", true},  {B_JPEG_FORMAT, "seed.jpg", false}, {B_WEBP_FORMAT, "seed.webp", true},
    {B_HEIF_FORMAT, "seed.heic", false}, {B_AVIF_FORMAT, "seed.avif", true}, {B_JPEG_XL_FORMAT, "seed.jxl", true},
  };
  for (const auto& f : formats) {
    std::unique_ptr<BBitmap> picture(translation_test::MakePicture(8, 6, f.alpha));
    Save(dir + "/" + f.name, translation_test::Encode(picture.get(), f.type));
  }
  // GIF: 4 x 3, two colours, interlaced, index 1 transparent.
  std::vector<uint8> gif;
  int error = 0;
  GifFileType* g = EGifOpen(&gif, [](GifFileType* file, const GifByteType* data, int n) {
    auto* v = static_cast<std::vector<uint8>*>(file->UserData);
    v->insert(v->end(), data, data + n);
    return n;
  }, &error);
  GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, 4, 3, 1, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 1;
  GifByteType ext[4];
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
  EGifPutImageDesc(g, 0, 0, 4, 3, true, nullptr);
  GifPixelType line[4] = {0, 1, 0, 1};
  for (int y = 0; y < 3; y++)
    EGifPutLine(g, line, 4);
  EGifCloseFile(g, &error);
  GifFreeMapObject(map);
  Save(dir + "/seed.gif", gif);

  // Animated WebP: two 4 x 4 frames.
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(4, 4, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  int timestamp = 0;
  for (uint32 argb : {0xffff0000u, 0x800000ffu}) {
    WebPPicture frame;
    WebPPictureInit(&frame);
    frame.use_argb = 1;
    frame.width = frame.height = 4;
    WebPPictureAlloc(&frame);
    for (int i = 0; i < 16; i++)
      frame.argb[i] = argb;
    WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
    WebPPictureFree(&frame);
    timestamp += 100;
  }
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  WebPAnimEncoderDelete(encoder);
  Save(dir + "/seed-animated.webp", std::vector<uint8>(data.bytes, data.bytes + data.size));
  WebPDataClear(&data);

  // JPEG as libjpeg writes it in every form, and pictures with a colour
  // profile or an orientation in each format that keeps one.
  using namespace translation_test;
  const struct {
    const char* name;
    JPEGOptions options;
  } jpegs[] = {
    {"seed-410.jpg", {"", 4, 2}},
    {"seed-arithmetic-progressive.jpg", {"", 2, 2, true, true}},
    {"seed-restarts.jpg", {"", 2, 1, false, false, 1}},
    {"seed-cmyk.jpg", {"", 1, 1, false, false, 0, JCS_CMYK}},
    {"seed-ycck.jpg", {"", 2, 2, false, false, 0, JCS_YCCK}},
  };
  for (const auto& j : jpegs)
    Save(dir + "/" + j.name, WriteJPEG(j.options, 12, 9));
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes icc(size);
  cmsSaveProfileToMem(profile, icc.data(), &size);
  cmsCloseProfile(profile);
  std::unique_ptr<BBitmap> small(MakePicture(6, 4, false));
  Save(dir + "/seed-icc.jpg", JPEGWith(*small, icc));
  Save(dir + "/seed-icc-exif.png", PNGWith(*small, icc, false, ExifWithOrientation(6)));
  Save(dir + "/seed-icc-exif.webp", WebPWith(*small, icc, ExifWithOrientation(5)));
  Save(dir + "/seed-icc-turned.tif", TIFFWith(*small, icc, 8, 16));
  DNGOptions sensor;
  sensor.width = 8;
  sensor.height = 6;
  Save(dir + "/seed.dng", WriteDNG(sensor));

  // Small forms of the decoding bombs: text chunks, runs past the edge, an
  // animation's canvas beyond the bound and a large one within it, headers
  // claiming pictures beyond the bound.
  Save(dir + "/bomb-text-chunks.png", picture_bombs::PNGWithTextChunks(4, 1u << 20));
  Save(dir + "/bomb-rle-runs.bmp", picture_bombs::BMPWithEndlessRuns(4096));
  Save(dir + "/bomb-canvas-huge.webp", picture_bombs::AnimatedWebPCanvas(16383, 16383 + 8000));
  Save(dir + "/bomb-canvas-wide.webp", picture_bombs::AnimatedWebPCanvas(4096, 4096));
  Save(dir + "/bomb-header-huge.tif", picture_bombs::TIFFHeader(70000, 70000));
  Save(dir + "/bomb-header-huge.heic", picture_bombs::HEIFWithSize(70000, 70000));
  Save(dir + "/bomb-header-huge.jxl", picture_bombs::JXLHeader(70000));
  return 0;
}
