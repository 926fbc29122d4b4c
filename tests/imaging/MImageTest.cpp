/*
 * Takes an MImage through its states: empty, backed by a bitmap with or without a view, and raw.
 * The tests move between them with the Initialize calls, InitRaw, Free and DetatchBitmap, then
 * check what the image reports and what its pixels hold. Two rules recur: asking for the same
 * shape again keeps the storage, and a failed call leaves the image empty even if it held a
 * picture before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/MImage.h"
#include "imaging/MPalette.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BView.h"

namespace {

// Reads the four bytes as a host integer, so expected values such as 0x80102030 assume a
// little-endian machine. memcpy asks for no alignment. The pixel must lie inside an image of
// 4-byte pixels, which is not checked.
uint32 Pixel32(const MImage& image, int32 x, int32 y)
{
  uint32 v;
  memcpy(&v, static_cast<uint8*>(image.GetBits()) + y * image.GetRowBytes() + x * 4, 4);
  return v;
}

// The one description of the empty state. GetImage is used without a null check: an empty image
// still hands out its structure, with rows null.
void ExpectInvalid(MImage& image)
{
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetWidth(), -1);
  EXPECT_EQ(image.GetHeight(), -1);
  EXPECT_EQ(image.GetPixelBytes(), -1);
  EXPECT_EQ(image.GetRowBytes(), -1);
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.GetImage()->rows, nullptr);
}

TEST(MImage, NewAndFreedImagesAreInvalid)
{
  MImage image;
  ExpectInvalid(image);
  // Free has to be harmless on an image that has not held anything yet.
  image.Free();
  ExpectInvalid(image);
  ASSERT_TRUE(image.Initialize(3, 2, 4));
  image.Free();
  ExpectInvalid(image);
  EXPECT_EQ(image.GetBitmap(), nullptr);
}

TEST(MImage, CreatesBitmapsOfEachPixelSize)
{
  struct Case {
    long pixelBytes;
    color_space space;
  };
  for (const Case c : {Case{1, B_CMAP8}, Case{2, B_RGB15}, Case{4, B_RGB32}}) {
    MImage image;
    ASSERT_TRUE(image.Initialize(5, 3, c.pixelBytes));
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_EQ(image.GetPixelBytes(), c.pixelBytes);
    ASSERT_NE(image.GetBitmap(), nullptr);
    EXPECT_EQ(image.GetBitmap()->ColorSpace(), c.space);
    EXPECT_EQ(image.GetRowBytes(), image.GetBitmap()->BytesPerRow());
    EXPECT_GE(image.GetRowBytes(), 5 * c.pixelBytes);
    EXPECT_EQ(image.GetView(), nullptr);
    const Mt_image* d = image.GetImage();
    // The row table must agree with the stride, since a pixel can be reached through rows[y] or
    // through bits + y * rowBytes.
    for (int32 y = 0; y < 3; y++)
      EXPECT_EQ(d->rows[y], d->bits + y * d->rowBytes);
    Mt_image copy;
    // The filled structure shares the pixel and row pointers instead of copying pixels, so it
    // depends on the image keeping its storage.
    EXPECT_TRUE(image.FillImage(&copy));
    EXPECT_EQ(copy.bits, d->bits);
    EXPECT_EQ(copy.rows, d->rows);
  }
}

TEST(MImage, BadShapesFailAndLeaveTheImageInvalid)
{
  struct Case {
    long width, height, pixelBytes;
  };
  // 2^15 * (2^13 + 1) is one row of 32768 pixels above 2^28. 2^40 does not fit into 32 bits and
  // would become 0 if it were cut to that size before the check.
  const Case cases[] = {{0, 5, 4}, {5, 0, 4}, {-3, 5, 1}, {5, -1, 2}, {5, 5, 3}, {5, 5, 0},
                        {5, 5, 8}, {1L << 15, (1L << 13) + 1, 4}, {1L << 40, 1, 1}};
  for (const Case& c : cases) {
    // Runs the shapes through the three ways of creating storage, which have to refuse alike.
    for (int32 kind = 0; kind < 3; kind++) {
      MImage image;
      ASSERT_TRUE(image.Initialize(4, 4, 4));
      bool ok = kind == 0   ? image.Initialize(c.width, c.height, c.pixelBytes)
                : kind == 1 ? image.InitializeWithView(c.width, c.height, c.pixelBytes)
                            : image.InitRaw(c.width, c.height, c.pixelBytes);
      EXPECT_FALSE(ok) << c.width << " x " << c.height << " x " << c.pixelBytes << " kind " << kind;
      ExpectInvalid(image);
    }
  }
}

TEST(MImage, SameShapeKeepsBitmapViewAndPixels)
{
  MImage image;
  ASSERT_TRUE(image.Initialize(4, 3, 4));
  BBitmap* bitmap = image.GetBitmap();
  // The colour is a marker: finding it after the second call shows that the pixels were not
  // cleared.
  image.Clear(1, 2, 3, nullptr);
  ASSERT_TRUE(image.Initialize(4, 3, 4));
  EXPECT_EQ(image.GetBitmap(), bitmap);
  EXPECT_EQ(Pixel32(image, 3, 2), 0x010203u);
  // Same shape: still no view.
  ASSERT_TRUE(image.InitializeWithView(4, 3, 4));
  // The shape alone decides about reuse, so GetView may be null although InitializeWithView has
  // returned true.
  EXPECT_EQ(image.GetView(), nullptr);
  EXPECT_EQ(image.GetBitmap(), bitmap);

  MImage viewed;
  ASSERT_TRUE(viewed.InitializeWithView(6, 2, 4));
  BView* view = viewed.GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(viewed.GetBitmap()->CountChildren(), 1);
  EXPECT_EQ(viewed.GetBitmap()->ChildAt(0), view);
  EXPECT_EQ(view->Bounds(), viewed.GetBitmap()->Bounds());
  ASSERT_TRUE(viewed.Initialize(6, 2, 4));
  EXPECT_EQ(viewed.GetView(), view);
  // Another shape releases it all.
  ASSERT_TRUE(viewed.Initialize(6, 3, 4));
  EXPECT_EQ(viewed.GetView(), nullptr);
}

TEST(MImage, ClearWritesOneColourPerPixelSize)
{
  MPalette palette;
  ASSERT_TRUE(palette.InitializeGeneric(true));
  struct Case {
    long pixelBytes;
    uint8 r, g, b;
    MPalette* palette;
    uint32 expected;
  };
  // Two-byte pixels keep the top five bits a channel: 0xFF, 0x20, 0x10 become 31, 4, 2, and 31 <<
  // 10 | 4 << 5 | 2 is 0x7C82. Four-byte pixels get alpha 0. One-byte pixels take their index from
  // the palette; without one, black and white both become 0.
  const Case cases[] = {
      {4, 0, 0, 0, nullptr, 0x00000000}, {4, 0x12, 0x34, 0x56, nullptr, 0x00123456},
      {2, 255, 255, 255, nullptr, 0x7FFF}, {2, 0xFF, 0x20, 0x10, nullptr, 0x7C82},
      {1, 0, 0, 0, nullptr, 0},           {1, 255, 255, 255, nullptr, 0},
      {1, 255, 0, 0, &palette, 249},
  };
  for (const Case& c : cases) {
    MImage image;
    ASSERT_TRUE(image.Initialize(3, 4, c.pixelBytes));
    image.Clear(c.r, c.g, c.b, c.palette);
    for (int32 y = 0; y < 4; y++) {
      for (int32 x = 0; x < 3; x++) {
        // Zeroed first, because memcpy fills just one or two of its bytes for the smaller pixels.
        uint32 v = 0;
        memcpy(&v, static_cast<uint8*>(image.GetBits()) + y * image.GetRowBytes() + x * c.pixelBytes,
               size_t(c.pixelBytes));
        EXPECT_EQ(v, c.expected) << "pixel size " << c.pixelBytes;
      }
    }
  }
  MImage invalid;
  invalid.Clear(1, 2, 3, nullptr);  // nothing to do, nothing to crash
}

TEST(MImage, MakeTransparentOnlyTouchesFourBytePixels)
{
  MImage image;
  ASSERT_TRUE(image.Initialize(3, 2, 4));
  image.Clear(0x10, 0x20, 0x30, nullptr);
  image.MakeTransparent(0x80);
  EXPECT_EQ(Pixel32(image, 2, 1), 0x80102030u);
  for (long pixelBytes : {1L, 2L}) {
    MImage small;
    ASSERT_TRUE(small.Initialize(3, 2, pixelBytes));
    small.Clear(0xFF, 0xFF, 0xFF, nullptr);
    // Takes both rows with their padding, so a stray write between the rows is noticed too.
    std::vector<uint8> before(static_cast<uint8*>(small.GetBits()),
                              static_cast<uint8*>(small.GetBits()) + 2 * small.GetRowBytes());
    small.MakeTransparent(0x11);
    EXPECT_EQ(memcmp(before.data(), small.GetBits(), before.size()), 0);
  }
}

TEST(MImage, CopiesPackedRowsRoundedToEvenLength)
{
  // 3 pixels of 1 byte: source rows 4 bytes apart.
  const uint8 data[] = {1, 2, 3, 99, 4, 5, 6, 99};
  MImage image;
  ASSERT_TRUE(image.Initialize(3, 2, 1, data));
  // Read again after the next Initialize; the pointer stays good because the same shape reuses the
  // bitmap.
  const uint8* bits = static_cast<uint8*>(image.GetBits());
  EXPECT_EQ(bits[0], 1);
  EXPECT_EQ(bits[2], 3);
  EXPECT_EQ(bits[image.GetRowBytes()], 4);
  EXPECT_EQ(bits[image.GetRowBytes() + 2], 6);
  // Same shape again reuses the bitmap.
  BBitmap* bitmap = image.GetBitmap();
  const uint8 other[] = {7, 7, 7, 0, 8, 8, 8, 0};
  ASSERT_TRUE(image.Initialize(3, 2, 1, other));
  EXPECT_EQ(image.GetBitmap(), bitmap);
  EXPECT_EQ(bits[image.GetRowBytes() + 1], 8);

  const uint32 wide[] = {0x11223344, 0x55667788};
  ASSERT_TRUE(image.Initialize(1, 2, 4, wide));
  EXPECT_EQ(Pixel32(image, 0, 1), 0x55667788u);
  // A null data pointer is an error, not a request for a blank bitmap, and it empties the image
  // although the shape is unchanged.
  EXPECT_FALSE(image.Initialize(1, 2, 4, nullptr));
  ExpectInvalid(image);
}

TEST(MImage, RawImagesHaveNoBitmap)
{
  MImage image;
  ASSERT_TRUE(image.InitRaw(3, 5, 1));
  // Raw rows are rounded up to a multiple of 4 bytes: 3 becomes 4, and further down 5 pixels of 2
  // bytes take 12 instead of 10.
  EXPECT_EQ(image.GetRowBytes(), 4);
  EXPECT_EQ(image.GetBitmap(), nullptr);
  EXPECT_EQ(image.GetView(), nullptr);
  image.Lock();
  image.Unlock();
  image.Sync();
  image.Clear(0, 0, 0, nullptr);
  void* bits = image.GetBits();
  ASSERT_TRUE(image.InitRaw(3, 5, 1));
  EXPECT_EQ(image.GetBits(), bits);
  ASSERT_TRUE(image.InitRaw(5, 1, 2));
  EXPECT_EQ(image.GetRowBytes(), 12);
  // There is no bitmap to hand over, so the result is null, yet the call empties the image all the
  // same.
  EXPECT_EQ(image.DetatchBitmap(), nullptr);
  ExpectInvalid(image);
}

TEST(MImage, AdoptsBitmapsByColourSpace)
{
  struct Case {
    color_space space;
    long pixelBytes;
  };
  // Besides the two 32-bit spaces and B_RGB15, the spaces listed count as 1 byte per pixel,
  // B_RGB16 and B_RGB24 included. The number therefore does not tell the real pixel size of those
  // bitmaps.
  const Case cases[] = {{B_RGB32, 4}, {B_RGBA32, 4}, {B_RGB15, 2}, {B_CMAP8, 1},
                        {B_GRAY8, 1}, {B_RGB16, 1}, {B_RGB24, 1}};
  for (const Case& c : cases) {
    MImage image;
    // The edges are inclusive, so 0 to 6 and 0 to 2 make 7 x 3. The image takes the bitmap over,
    // so the test does not delete it.
    BBitmap* bitmap = new BBitmap(BRect(0, 0, 6, 2), c.space);
    ASSERT_TRUE(image.Initialize(bitmap)) << c.space;
    EXPECT_EQ(image.GetBitmap(), bitmap);
    EXPECT_EQ(image.GetWidth(), 7);
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_EQ(image.GetPixelBytes(), c.pixelBytes) << c.space;
    EXPECT_EQ(image.GetRowBytes(), bitmap->BytesPerRow());
    EXPECT_EQ(image.GetBits(), bitmap->Bits());
  }
  MImage image;
  EXPECT_FALSE(image.Initialize(static_cast<BBitmap*>(nullptr)));
  ExpectInvalid(image);
  // An invalid bitmap is owned (and deleted) but gives no image.
  EXPECT_FALSE(image.Initialize(new BBitmap(BRect(0, 0, -1, -1), B_RGB32)));
  ExpectInvalid(image);
}

TEST(MImage, DetachedBitmapOutlivesTheImageWithItsView)
{
  MImage image;
  ASSERT_TRUE(image.InitializeWithView(8, 8, 4));
  BView* view = image.GetView();
  // Bitmap and view leave the image together, and from here on the test owns them.
  BBitmap* bitmap = image.DetatchBitmap();
  ASSERT_NE(bitmap, nullptr);
  ExpectInvalid(image);
  EXPECT_EQ(image.GetView(), nullptr);
  EXPECT_EQ(bitmap->ChildAt(0), view);
  delete bitmap;  // deletes the view too (checked by the address sanitizer)
}

TEST(MImage, DrawsThroughItsViewBetweenLockAndUnlock)
{
  MImage image;
  ASSERT_TRUE(image.InitializeWithView(10, 10, 4));
  image.Clear(0, 0, 0, nullptr);
  image.Lock();
  EXPECT_TRUE(image.GetBitmap()->IsLocked());
  image.GetView()->SetHighColor(rgb_color{255, 0, 0, 255});
  // Covers columns and rows 2 to 4, edges included, so (3, 3) lies inside and (6, 6) outside.
  image.GetView()->FillRect(BRect(2, 2, 4, 4));
  image.Unlock();
  // Alpha is masked out, which leaves open what drawing stores in that byte; the pixel outside
  // must still be 0 in full.
  EXPECT_EQ(Pixel32(image, 3, 3) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel32(image, 6, 6), 0u);
}

}  // namespace
