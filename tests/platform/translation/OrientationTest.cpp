// Orientation in every format that records one (TIFF's tag, EXIF blocks
// in PNG, WebP and HEIF, JPEG XL's own field), all eight values; HEIF's
// rotation property not applied twice; TIFF's associated alpha; cut-off
// PNG files.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/translation/CodecWriters.h"
#include "tests/platform/translation/TranslationTestSupport.h"

using namespace translation_test;

namespace {

enum Corner { TL, TR, BL, BR };

// Quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right, on a 32 x 16 picture.
std::unique_ptr<BBitmap> Quadrants() {
  auto b = std::make_unique<BBitmap>(BRect(0, 0, 31, 15), B_RGB32);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) {
      uint8* p = static_cast<uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
      bool right = x >= 16, bottom = y >= 8;
      rgb_color c = !bottom ? (right ? rgb_color{0, 255, 0, 255} : rgb_color{255, 0, 0, 255})
                            : (right ? rgb_color{255, 255, 255, 255} : rgb_color{0, 0, 255, 255});
      p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = 255;
    }
  return b;
}

rgb_color At(const BBitmap& b, Corner k) {
  int x = (k == TR || k == BR) ? b.Width() - 3 : 2;
  int y = (k == BL || k == BR) ? b.Height() - 3 : 2;
  const uint8* p = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
  return rgb_color{p[2], p[1], p[0], p[3]};
}

// Where the red (top-left) and green (top-right) quadrants end up.
struct Turn {
  int orientation;
  Corner red, green;
};
const Turn kTurns[] = {{1, TL, TR}, {2, TR, TL}, {3, BR, BL}, {4, BL, BR},
                       {5, TL, BL}, {6, TR, BR}, {7, BR, TR}, {8, BL, TL}};

void ExpectTurned(const Bytes& file, const Turn& t) {
  status_t status;
  std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status);
  ASSERT_NE(b, nullptr) << status;
  bool across = t.orientation >= 5;
  ASSERT_EQ(b->Width(), across ? 16 : 32);
  ASSERT_EQ(b->Height(), across ? 32 : 16);
  rgb_color red = At(*b, t.red), green = At(*b, t.green);
  EXPECT_GT(red.red, 200);
  EXPECT_LT(red.green, 60);
  EXPECT_GT(green.green, 200);
  EXPECT_LT(green.red, 60);
}

}  // namespace

TEST(Orientation, EveryFormatTurnsItsPictureAsRecorded) {
  std::unique_ptr<BBitmap> picture = Quadrants();
  const struct {
    const char* name;
    std::function<Bytes(int)> write;
  } formats[] = {
    {"TIFF 8-bit", [&](int o) { return TIFFWith(*picture, {}, o); }},
    {"TIFF 16-bit", [&](int o) { return TIFFWith(*picture, {}, o, 16); }},
    {"PNG eXIf", [&](int o) { return PNGWith(*picture, {}, false, ExifWithOrientation(o)); }},
    {"WebP EXIF", [&](int o) { return WebPWith(*picture, {}, ExifWithOrientation(o)); }},
    {"HEIF Exif", [&](int o) { return HEIFWith(*picture, heif_compression_HEVC, {}, nullptr, ExifWithOrientation(o)); }},
    {"HEIF rotation property",
     [&](int o) { return HEIFWith(*picture, heif_compression_HEVC, {}, nullptr, {}, heif_orientation(o)); }},
    {"JPEG XL", [&](int o) { return JXLWith(*picture, {}, o); }},
  };
  for (const auto& f : formats)
    for (const Turn& t : kTurns) {
      SCOPED_TRACE(std::string(f.name) + ", orientation " + std::to_string(t.orientation));
      ExpectTurned(f.write(t.orientation), t);
    }
}

TEST(Orientation, HEIFExifRepeatingTheRotationPropertyIsNotAppliedTwice) {
  // Phones record the turn twice: as the rotation property, which libheif
  // applies, and in the EXIF block.
  std::unique_ptr<BBitmap> picture = Quadrants();
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.orientation);
    ExpectTurned(HEIFWith(*picture, heif_compression_HEVC, {}, nullptr, ExifWithOrientation(t.orientation),
                          heif_orientation(t.orientation)),
                 t);
  }
}

TEST(Orientation, DamagedExifBlocksLeaveThePictureAsStored) {
  std::unique_ptr<BBitmap> picture = Quadrants();
  Bytes good = ExifWithOrientation(6);
  Bytes offset = good;
  offset[7] = 200;  // the IFD lies past the end
  Bytes value = good;
  value[19] = 9;  // no such orientation
  for (const Bytes& exif : {Bytes(good.begin(), good.begin() + 12), offset, value, Bytes{'M', 'M'}}) {
    ExpectTurned(PNGWith(*picture, {}, false, exif), kTurns[0]);
    ExpectTurned(WebPWith(*picture, {}, exif), kTurns[0]);
  }
}

TEST(Alpha, TIFFAssociatedAlphaIsUnpremultiplied) {
  // 8-bit RGBA with associated alpha, and the same at 16 bits (which
  // libtiff's RGBA interface reads): colour (200, 100, 50) at alpha 128
  // is stored as (100, 50, 25, 128).
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    TIFFBytes out;
    TIFF* t = OpenTIFFWriter(&out);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, depth);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    uint16_t kind = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
    const uint8 pixel[4] = {100, 50, 25, 128}, clear[4] = {0, 0, 0, 0};
    for (uint32_t y = 0; y < 2; y++) {
      uint8 row8[16];
      uint16_t row16[16];
      for (int x = 0; x < 4; x++)
        for (int c = 0; c < 4; c++) {
          row8[4 * x + c] = (x == 3 ? clear : pixel)[c];
          row16[4 * x + c] = uint16_t(row8[4 * x + c] * 257);
        }
      TIFFWriteScanline(t, depth == 8 ? static_cast<void*>(row8) : row16, y, 0);
    }
    TIFFClose(t);
    std::unique_ptr<BBitmap> b = Decode(out.data.data(), out.data.size());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->ColorSpace(), B_RGBA32);
    const uint8* p = static_cast<const uint8*>(b->Bits());
    EXPECT_NEAR(p[2], 200, 2);
    EXPECT_NEAR(p[1], 100, 2);
    EXPECT_NEAR(p[0], 50, 2);
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[12 + 3], 0);  // fully transparent stays so
  }
}

TEST(PNG, CutOffFilesShowTheirRowsAndGreyBelow) {
  // Noise does not compress: the rows are spread evenly over the file.
  BBitmap picture(BRect(0, 0, 199, 199), B_RGB32);
  uint32 seed = 5;
  for (int32 i = 0; i < picture.BitsLength(); i++) {
    seed = seed * 1103515245u + 12345u;
    static_cast<uint8*>(picture.Bits())[i] = (i % 4 == 3) ? 255 : uint8(seed >> 16);
  }
  Bytes file = Encode(&picture, B_PNG_FORMAT);
  status_t status;
  std::unique_ptr<BBitmap> cut = Decode(file.data(), file.size() / 2, &status);
  ASSERT_NE(cut, nullptr) << status;
  ASSERT_EQ(cut->Height(), 200);
  // The top rows are the picture's, the bottom row grey.
  EXPECT_EQ(0, std::memcmp(cut->Bits(), picture.Bits(), size_t(picture.BytesPerRow()) * 40));
  const uint8* last = static_cast<const uint8*>(cut->Bits()) + 199 * cut->BytesPerRow();
  for (int x = 0; x < 200; x++)
    ASSERT_EQ(last[4 * x] == 128 && last[4 * x + 1] == 128 && last[4 * x + 2] == 128 && last[4 * x + 3] == 255, true)
      << x;
  // The signature and header alone give no row: a failure.
  EXPECT_EQ(Decode(file.data(), 60, &status), nullptr);
  EXPECT_NE(status, B_OK);
}

TEST(PNG, CutOffInterlacedFilesShowTheirFirstPasses) {
  BBitmap picture(BRect(0, 0, 63, 63), B_RGB32);
  for (int32 i = 0; i < picture.BitsLength(); i++)
    static_cast<uint8*>(picture.Bits())[i] = (i % 4 == 3) ? 255 : uint8(i * 7);
  Bytes file;
  {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, [](png_structp p, png_bytep data, png_size_t n) {
      auto* v = static_cast<Bytes*>(png_get_io_ptr(p));
      v->insert(v->end(), data, data + n);
    }, nullptr);
    png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 0);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    std::vector<png_bytep> rows;
    for (int y = 0; y < 64; y++)
      rows.push_back(static_cast<uint8*>(picture.Bits()) + y * picture.BytesPerRow());
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
  }
  ASSERT_NE(Decode(file.data(), file.size()), nullptr);
  // Part of the data: the first passes (every eighth pixel and more) are
  // in, spread over the rows below and beside them as a coarse preview
  // until finer passes come; none of it is made up.
  status_t status;
  std::unique_ptr<BBitmap> cut = Decode(file.data(), file.size() * 4 / 10, &status);
  ASSERT_NE(cut, nullptr) << status;
  const uint8* p = static_cast<const uint8*>(cut->Bits());
  const uint8* q = static_cast<const uint8*>(picture.Bits());
  EXPECT_EQ(0, std::memcmp(p + 8 * cut->BytesPerRow() + 8 * 4, q + 8 * picture.BytesPerRow() + 8 * 4, 3));
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const uint8* got = p + y * cut->BytesPerRow() + x * 4;
      bool grey = got[0] == 128 && got[1] == 128 && got[2] == 128;
      bool fromBlock = false;
      for (int by = y & ~7; by <= y && !fromBlock; by++)
        for (int bx = x & ~7; bx <= x && !fromBlock; bx++)
          fromBlock = std::memcmp(got, q + by * picture.BytesPerRow() + bx * 4, 3) == 0;
      ASSERT_TRUE(grey || fromBlock) << x << "," << y;
    }
  // The finest pass, half the pixels, had not begun: odd rows repeat the
  // row above.
  EXPECT_EQ(0, std::memcmp(p + 63 * cut->BytesPerRow(), p + 62 * cut->BytesPerRow(), 64 * 4));
}
