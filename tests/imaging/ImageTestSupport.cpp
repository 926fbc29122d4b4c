/*
 * Builds test images in memory and compares them. The constructor lays out rows with a marked tail
 * behind the pixels, and PaddingIntact later looks for changes in those tails. Get and Set
 * translate between a pixel value and its bytes; the fills and SamePixels go through them, so one
 * byte order holds throughout. On a mismatch SamePixels describes the first difference and, if
 * ZIV_TEST_OUTPUT is set, has WritePam save both pictures.
 */
#include "tests/imaging/ImageTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

constexpr uint8 kPaddingByte = 0xA5;

// Best effort: a file that cannot be opened is skipped, since the comparison has already failed by
// then.
void WritePam(const std::string& path, const TestImage& image)
{
  const Mt_image& im = image.image();
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr)
    return;
  fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
          im.width, im.height);
  for (int32 y = 0; y < im.height; y++) {
    for (int32 x = 0; x < im.width; x++) {
      const uint32 v = image.Get(x, y);
      uint8 rgba[4];
      if (im.pixelBytes == 4) {
        // A 4-byte value is alpha, red, green, blue from the top byte down, while PAM wants red
        // first and alpha last.
        rgba[0] = uint8(v >> 16); rgba[1] = uint8(v >> 8); rgba[2] = uint8(v); rgba[3] = uint8(v >> 24);
      } else if (im.pixelBytes == 2) {
        // Five bits a channel, moved to the top of a byte: 31 becomes 248, not 255. The value's
        // top bit is ignored.
        rgba[0] = uint8(((v >> 10) & 31) << 3); rgba[1] = uint8(((v >> 5) & 31) << 3);
        rgba[2] = uint8((v & 31) << 3); rgba[3] = 255;
      } else {
        // One-byte pixels come out as the grey of their value, because no palette is at hand here.
        rgba[0] = rgba[1] = rgba[2] = uint8(v); rgba[3] = 255;
      }
      fwrite(rgba, 1, 4, file);
    }
  }
  fclose(file);
}

}  // namespace

TestImage::TestImage(int32 width, int32 height, int32 pixelBytes, int32 padding)
{
  const int32 rowBytes = width * pixelBytes + padding;
  // The whole buffer gets the marker first; Fill(0) at the end clears the pixels alone, so the
  // tails keep it. A row of 13 pixels of 4 bytes with 8 bytes of padding takes 60.
  fBuffer.assign(size_t(rowBytes) * height, kPaddingByte);
  // The row pointers and fImage point into these vectors, so neither may be resized later.
  fRows.resize(height);
  for (int32 y = 0; y < height; y++)
    fRows[y] = fBuffer.data() + size_t(y) * rowBytes;
  fImage.bits = fBuffer.data();
  fImage.width = width;
  fImage.height = height;
  fImage.pixelBytes = pixelBytes;
  fImage.rowBytes = rowBytes;
  fImage.rows = fRows.data();
  Fill(0);
}

uint32 TestImage::Get(int32 x, int32 y) const
{
  const uint8* p = fImage.bits + size_t(y) * fImage.rowBytes + size_t(x) * fImage.pixelBytes;
  // Lowest byte first, whatever the host's byte order: 20 40 C0 80 reads as 0x80C04020.
  // Coordinates are not checked.
  uint32 v = 0;
  for (int32 n = 0; n < fImage.pixelBytes; n++)
    v |= uint32(p[n]) << (8 * n);
  return v;
}

void TestImage::Set(int32 x, int32 y, uint32 value)
{
  uint8* p = fImage.bits + size_t(y) * fImage.rowBytes + size_t(x) * fImage.pixelBytes;
  for (int32 n = 0; n < fImage.pixelBytes; n++)
    p[n] = uint8(value >> (8 * n));
}

void TestImage::Fill(uint32 value)
{
  for (int32 y = 0; y < fImage.height; y++)
    for (int32 x = 0; x < fImage.width; x++)
      Set(x, y, value);
}

void TestImage::FillRandom(std::mt19937& random)
{
  for (int32 y = 0; y < fImage.height; y++)
    for (int32 x = 0; x < fImage.width; x++)
      Set(x, y, uint32(random()));
}

bool TestImage::PaddingIntact() const
{
  const int32 used = fImage.width * fImage.pixelBytes;
  for (int32 y = 0; y < fImage.height; y++)
    for (int32 n = used; n < fImage.rowBytes; n++)
      if (fImage.bits[size_t(y) * fImage.rowBytes + n] != kPaddingByte)
        return false;
  return true;
}

::testing::AssertionResult SamePixels(const std::string& name, const TestImage& actual,
                                      const TestImage& expected)
{
  const Mt_image& a = actual.image();
  const Mt_image& e = expected.image();
  // rowBytes is left out, so images with different padding can still be equal.
  if (a.width != e.width || a.height != e.height || a.pixelBytes != e.pixelBytes)
    return ::testing::AssertionFailure() << name << ": images differ in shape";
  int32 differences = 0;
  std::ostringstream first;
  for (int32 y = 0; y < a.height; y++) {
    for (int32 x = 0; x < a.width; x++) {
      if (actual.Get(x, y) != expected.Get(x, y)) {
        if (differences++ == 0)
          first << std::hex << "first at (" << std::dec << x << ", " << y << "): actual 0x"
                << std::hex << actual.Get(x, y) << ", expected 0x" << expected.Get(x, y);
      }
    }
  }
  if (differences == 0)
    return ::testing::AssertionSuccess();
  std::string where = "(set ZIV_TEST_OUTPUT to keep the pictures)";
  if (const char* folder = getenv("ZIV_TEST_OUTPUT")) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string base = std::string(folder) + "/" + name;
    WritePam(base + "-actual.pam", actual);
    WritePam(base + "-expected.pam", expected);
    where = "pictures in " + base + "-{actual,expected}.pam";
  }
  return ::testing::AssertionFailure() << name << ": " << differences << " pixels differ, "
                                       << first.str() << "; " << where;
}
