// Loading pictures into MImage through the translators: pictures written by
// the translators themselves, files without and with misleading type
// attributes, reduced loads, and broken or hostile files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imaging/MImage.h"
#include "imaging/MPalette.h"
#include "imaging/Reduce.h"
#include "platform/storage/BFile.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "tests/support/PictureFiles.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder under /tmp and removes it with its contents afterwards.
// googletest builds a new fixture object per test, so one test does not see the files of another.
class MImageLoad : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ziv-imaging-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fFolder = pattern;
  }
  void TearDown() override
  {
    // With an error code, file system errors are stored instead of thrown, so a failed clean-up
    // does not change the test's result.
    std::error_code error;
    fs::remove_all(fFolder, error);
  }

  std::string Path(const std::string& leaf) const { return fFolder + "/" + leaf; }

  std::string fFolder;
};

// A picture of smooth gradients (so that lossy formats stay close) and,
// optionally, varying alpha.
BBitmap* MakePicture(int32 width, int32 height, bool alpha)
{
  // The right and bottom edges of a BRect belong to it, hence width - 1 and height - 1. The caller
  // has to delete the bitmap.
  BBitmap* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), alpha ? B_RGBA32 : B_RGB32);
  for (int32 y = 0; y < height; y++) {
    uint8* row = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
    for (int32 x = 0; x < width; x++) {
      // The bytes are blue, green, red, alpha. Dividing by the width keeps the values below 255:
      // at width 61 the last column gets 60 * 255 / 61 = 250.
      row[x * 4 + 0] = uint8(x * 255 / width);
      row[x * 4 + 1] = uint8(y * 255 / height);
      row[x * 4 + 2] = uint8((x + 2 * y) * 255 / (width + 2 * height));
      // Alpha falls from left to right; in a picture 20 pixels wide the last column has 255 - 190
      // = 65.
      row[x * 4 + 3] = alpha ? uint8(255 - x * 200 / width) : 255;
    }
  }
  return bitmap;
}


// Writes the bitmap (which stays the caller's) through the translator for
// the format.
bool WritePicture(BBitmap* bitmap, uint32 format, const std::string& path)
{
  return picturetest::WriteBitmapFile(bitmap, format, path);
}

std::vector<uint8> ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<uint8>& bytes)
{
  // Truncating matters because the tests write several contents to one name: a shorter file must
  // not keep the tail of the longer one before it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Distances between single channel bytes, so 0 to 255; both stay 0 when the pictures agree.
struct Difference {
  int32 largest = 0;
  double mean = 0;
};

// Walks both pictures with their own row strides, so padding does not count. The image must have
// 4-byte pixels, and the bitmap too and at least the same size; neither is checked here.
Difference Compare(const MImage& image, const BBitmap* original, bool withAlpha)
{
  Difference result;
  int64 total = 0, count = 0;
  const Mt_image* d = const_cast<MImage&>(image).GetImage();
  for (int32 y = 0; y < d->height; y++) {
    const uint8* a = d->rows[y];
    const uint8* e = static_cast<const uint8*>(original->Bits()) + y * original->BytesPerRow();
    for (int32 x = 0; x < d->width * 4; x++) {
      // A skipped alpha byte does not enter the mean either: 61 x 37 pixels without alpha give
      // 6771 samples.
      if (x % 4 == 3 && !withAlpha)
        continue;
      // This d hides the Mt_image pointer for the rest of the body; the loop condition still means
      // the pointer.
      const int32 d = std::abs(int32(a[x]) - int32(e[x]));
      result.largest = std::max(result.largest, d);
      total += d;
      count++;
    }
  }
  result.mean = count > 0 ? double(total) / double(count) : 0;
  return result;
}

int32 LargestDifference(const MImage& image, const BBitmap* original, bool withAlpha)
{
  return Compare(image, original, withAlpha).largest;
}

struct FormatCase {
  const char* name;
  uint32 format;
  double tolerance;  // mean error allowed; 0 for the lossless formats
};

const FormatCase kFormats[] = {
    {"png", B_PNG_FORMAT, 0},
    {"bmp", B_BMP_FORMAT, 0},
    {"tiff", B_TIFF_FORMAT, 0},
    {"jpeg", B_JPEG_FORMAT, 3},
    {"webp", B_WEBP_FORMAT, 3},
};

TEST_F(MImageLoad, DecodesPicturesTheTranslatorsWrote)
{
  BBitmap* original = MakePicture(61, 37, false);
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string("picture.") + c.name);
    ASSERT_TRUE(WritePicture(original, c.format, path));
    MImage image;
    ASSERT_TRUE(image.Initialize(path.c_str(), 4));
    EXPECT_EQ(image.GetWidth(), 61);
    EXPECT_EQ(image.GetHeight(), 37);
    EXPECT_EQ(image.GetPixelBytes(), 4);
    ASSERT_NE(image.GetBitmap(), nullptr);
    const Difference difference = Compare(image, original, false);
    // Lossless formats must match to the byte, so the largest difference decides. Lossy ones are
    // held to a mean, because single pixels may be further off.
    if (c.tolerance == 0)
      EXPECT_EQ(difference.largest, 0);
    else
      EXPECT_LE(difference.mean, c.tolerance);
  }
  delete original;
}

TEST_F(MImageLoad, PicturesWithAlphaKeepFourBytesPerPixel)
{
  BBitmap* original = MakePicture(20, 10, true);
  const std::string path = Path("alpha.png");
  ASSERT_TRUE(WritePicture(original, B_PNG_FORMAT, path));
  MImage image;
  ASSERT_TRUE(image.Initialize(path.c_str(), 4));
  EXPECT_EQ(image.GetPixelBytes(), 4);
  EXPECT_EQ(LargestDifference(image, original, true), 0);
  delete original;
}

// The stored type only orders the attempts: a wrong one still decodes.
TEST_F(MImageLoad, TypeAttributeIsOnlyAHint)
{
  BBitmap* original = MakePicture(16, 16, false);
  const std::string path = Path("picture");
  ASSERT_TRUE(WritePicture(original, B_PNG_FORMAT, path));
  // The file stays a PNG throughout: the first type names another picture format, the second is
  // right and the third is no picture type.
  for (const char* type : {"image/jpeg", "image/png", "text/plain"}) {
    {
      // The inner block ends the node's life before the file is loaded.
      BNode node(path.c_str());
      if (node.WriteAttr("mime_type", type, strlen(type)) < 0)
        GTEST_SKIP() << "no extended attributes on " << fFolder;
    }
    MImage image;
    EXPECT_TRUE(image.Initialize(path.c_str(), 4)) << type;
    EXPECT_EQ(LargestDifference(image, original, false), 0) << type;
  }
  delete original;
}

TEST_F(MImageLoad, ReducedLoadsMatchTheReductionOfTheFullLoad)
{
  BBitmap* original = MakePicture(33, 21, false);
  const std::string path = Path("picture.png");
  ASSERT_TRUE(WritePicture(original, B_PNG_FORMAT, path));
  delete original;
  MImage full;
  ASSERT_TRUE(full.Initialize(path.c_str(), 4));

  MImage to16, expected16;
  ASSERT_TRUE(to16.Initialize(path.c_str(), 2));
  ASSERT_TRUE(expected16.Initialize(33, 21, 2));
  // The expected rows come from reducing the full load by hand, with the flag false here and true
  // for one byte below. Changing the settings of either side alone can make the rows differ.
  Mr_Reduce32To16(false, full.GetImage(), expected16.GetImage());
  EXPECT_EQ(to16.GetPixelBytes(), 2);
  // 33 pixels of two bytes make 66; row padding stays out of the comparison.
  for (int32 y = 0; y < 21; y++)
    EXPECT_EQ(memcmp(to16.GetImage()->rows[y], expected16.GetImage()->rows[y], 66), 0) << y;

  MImage to8, expected8;
  ASSERT_TRUE(to8.Initialize(path.c_str(), 1));
  ASSERT_TRUE(expected8.Initialize(33, 21, 1));
  Mr_Reduce32To8(true, full.GetImage(), expected8.GetImage(), MPalette::GetSystemPalette()->GetPalette());
  EXPECT_EQ(to8.GetPixelBytes(), 1);
  for (int32 y = 0; y < 21; y++)
    EXPECT_EQ(memcmp(to8.GetImage()->rows[y], expected8.GetImage()->rows[y], 33), 0) << y;

  MImage three;
  // The same file has just loaded with 4, 2 and 1, so it is the pixel size that gets refused.
  EXPECT_FALSE(three.Initialize(path.c_str(), 3));
  EXPECT_FALSE(three.IsValid());
}

TEST_F(MImageLoad, UnreadableFilesFailAndLeaveTheImageInvalid)
{
  WriteAll(Path("notes.txt"), std::vector<uint8>{'h', 'e', 'l', 'l', 'o', '\n'});
  WriteAll(Path("empty"), {});
  fs::create_directory(Path("folder"));
  for (const std::string& path : {Path("notes.txt"), Path("empty"), Path("folder"), Path("missing")}) {
    for (long pixelBytes : {4L, 2L, 1L}) {
      MImage image;
      // Starts from a valid image, so the checks below show that a failed load also drops the
      // picture held before.
      ASSERT_TRUE(image.Initialize(4, 4, 4));
      EXPECT_FALSE(image.Initialize(path.c_str(), pixelBytes)) << path;
      EXPECT_FALSE(image.IsValid()) << path;
      EXPECT_EQ(image.GetWidth(), -1);
    }
  }
  MImage image;
  EXPECT_FALSE(image.Initialize(static_cast<const char*>(nullptr), 4));
}

// Every format cut short and with its body overwritten: no crash, no
// over-read (the sanitizers watch), and a failed load leaves no image.
TEST_F(MImageLoad, TruncatedAndCorruptFilesFailCleanly)
{
  BBitmap* original = MakePicture(64, 48, false);
  std::mt19937 random(7);
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    const std::string good = Path(std::string("good.") + c.name);
    ASSERT_TRUE(WritePicture(original, c.format, good));
    const std::vector<uint8> bytes = ReadAll(good);
    // Ensures that the cuts at 4, 16 and 40 bytes really shorten the file and that there is
    // something to scramble from byte 24 on.
    ASSERT_GT(bytes.size(), 64u);

    // Header cut off: nothing to decode.
    for (size_t length : {size_t(4), size_t(16), size_t(40)}) {
      WriteAll(Path("cut"), std::vector<uint8>(bytes.begin(), bytes.begin() + long(length)));
      MImage image;
      EXPECT_FALSE(image.Initialize(Path("cut").c_str(), 4)) << length << " bytes";
      EXPECT_FALSE(image.IsValid());
    }
    // Cut in the pixel data or scrambled: a decoder may give up or deliver
    // what it could; either way the result is consistent.
    std::vector<std::vector<uint8>> broken;
    // Five files per format: the first half of the good one, then four scrambled copies.
    broken.emplace_back(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    for (int32 round = 0; round < 4; round++) {
      std::vector<uint8> scrambled = bytes;
      // The first 24 bytes stay, so the signature at the start still names the format. From there
      // on a byte is replaced at steps of 1 to 16.
      for (size_t i = 24; i < scrambled.size(); i += 1 + random() % 16)
        scrambled[i] = uint8(random());
      broken.push_back(std::move(scrambled));
    }
    for (const std::vector<uint8>& file : broken) {
      WriteAll(Path("broken"), file);
      MImage image;
      const bool ok = image.Initialize(Path("broken").c_str(), 4);
      // A decoder may salvage part of a picture, so success is not prescribed; what counts is that
      // the return value and the image's state agree.
      EXPECT_EQ(ok, image.IsValid());
      if (ok) {
        EXPECT_GT(image.GetWidth(), 0);
        // Multiplied in 64 bits, because a 32-bit product could wrap round and slip under the
        // limit.
        EXPECT_LE(uint64(image.GetWidth()) * uint64(image.GetHeight()), B_MAX_BITMAP_PIXELS);
      }
    }
  }
  delete original;
}

// Stores the low bytes of value, lowest first: 70000 is 0x11170 and becomes 70 11 01 00. The
// vector must already reach at + bytes, since it is not grown here.
void PutLE(std::vector<uint8>& v, size_t at, uint32 value, int32 bytes)
{
  for (int32 i = 0; i < bytes; i++)
    v[at + i] = uint8(value >> (8 * i));
}

// Headers that announce pictures above 2^28 pixels are refused before any
// pixel memory is taken.
TEST_F(MImageLoad, HugePicturesAreRefused)
{
  BBitmap* original = MakePicture(8, 8, false);
  const std::string path = Path("small.bmp");
  ASSERT_TRUE(WritePicture(original, B_BMP_FORMAT, path));
  delete original;
  std::vector<uint8> bmp = ReadAll(path);
  // The two size fields take bytes 18 to 25 of the file, and PutLE needs them to exist.
  ASSERT_GT(bmp.size(), 26u);
  PutLE(bmp, 18, 70000, 4);  // width
  PutLE(bmp, 22, 70000, 4);  // height: 4.9e9 pixels
  WriteAll(Path("huge.bmp"), bmp);
  MImage image;
  EXPECT_FALSE(image.Initialize(Path("huge.bmp").c_str(), 4));
  EXPECT_FALSE(image.IsValid());
}

}  // namespace
