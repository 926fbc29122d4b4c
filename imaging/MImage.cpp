/*
 * Creates, adopts, copies into and tears down the pixel storage behind an image, and does simple
 * fills on it. Each successful initialiser ends with storage held by the object, a filled
 * descriptor and a row table built from it. Release is the common teardown: initialisers call it
 * before taking new storage, and creation paths call it again to undo a half-built image. Since
 * validity rests on the descriptor's bits alone, the pixel routines test that first and do nothing
 * on an invalid image.
 */
#include "imaging/MImage.h"

#include <cstring>
#include <new>

#include "imaging/MPalette.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BView.h"

namespace {

bool ValidShape(long width, long height, long pixelBytes)
{
  if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4)
    return false;
  // Sides below 1 must go before the unsigned casts, where a negative one would turn huge. Testing
  // each side alone before the product keeps that product from wrapping.
  if (width < 1 || height < 1)
    return false;
  // The same bound as bitmaps and decoded pictures; it also keeps every
  // row and buffer size inside 32 bits.
  return uint64(width) <= B_MAX_BITMAP_PIXELS && uint64(height) <= B_MAX_BITMAP_PIXELS
         && uint64(width) * uint64(height) <= B_MAX_BITMAP_PIXELS;
}

color_space SpaceForPixelBytes(long pixelBytes)
{
  switch (pixelBytes) {
    case 1: return B_CMAP8;
    case 2: return B_RGB15;
    // ValidShape lets only 1, 2 and 4 through, so the default stands for 4.
    default: return B_RGB32;
  }
}

int32 PixelBytesForSpace(color_space space)
{
  switch (space) {
    case B_RGB32:
    case B_RGBA32:
      return 4;
    case B_RGB15:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

MImage::~MImage()
{
  Free();
}

// Leaves width, height and pixel size at their old values; only the null bits mark them as stale.
void MImage::Release()
{
  // The bitmap deletes its attached view with itself.
  delete fBitmap;
  fBitmap = nullptr;
  fView = nullptr;
  delete[] fRawBuffer;
  fRawBuffer = nullptr;
  delete[] fImage.rows;
  fImage.rows = nullptr;
  fImage.bits = nullptr;
}

void MImage::Free()
{
  Release();
}

BBitmap* MImage::DetatchBitmap()
{
  BBitmap* bitmap = fBitmap;
  // Cleared before Release, which would otherwise delete the bitmap being handed out. The view
  // pointer is merely dropped, as the view stays attached to the bitmap.
  fBitmap = nullptr;
  Release();
  return bitmap;
}

bool MImage::SameShape(long width, long height, long pixelBytes) const
{
  // The validity test is needed because the old dimensions survive a Release.
  return IsValid() && fImage.width == width && fImage.height == height
         && fImage.pixelBytes == pixelBytes;
}

// Needs bits, height and rowBytes set, and no earlier table, whose pointer would be overwritten.
// On failure the bits stay set, so the caller must clear them to make the image invalid.
bool MImage::BuildRowTable()
{
  fImage.rows = new (std::nothrow) uint8*[size_t(fImage.height)];
  if (fImage.rows == nullptr)
    return false;
  uint8* row = fImage.bits;
  for (int32 y = 0; y < fImage.height; y++, row += fImage.rowBytes)
    fImage.rows[y] = row;
  return true;
}

bool MImage::CreateBitmap(long width, long height, long pixelBytes, bool withView)
{
  if (SameShape(width, height, pixelBytes))
    return true;
  Release();
  if (!ValidShape(width, height, pixelBytes))
    return false;

  // BRect edges are inclusive: a width of 640 gives right = 639.
  const BRect bounds(0, 0, float(width - 1), float(height - 1));
  BBitmap* bitmap = new (std::nothrow) BBitmap(bounds, SpaceForPixelBytes(pixelBytes), withView, false);
  if (bitmap == nullptr)
    return false;
  if (bitmap->InitCheck() != B_OK || bitmap->Bits() == nullptr) {
    delete bitmap;
    return false;
  }
  // Stored before the view is made, so that Release frees the bitmap if a later step fails.
  fBitmap = bitmap;
  if (withView) {
    fView = new (std::nothrow) BView(bitmap->Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
    if (fView == nullptr) {
      Release();
      return false;
    }
    bitmap->AddChild(fView);
  }
  fImage.bits = static_cast<uint8*>(bitmap->Bits());
  fImage.width = int32(width);
  fImage.height = int32(height);
  fImage.pixelBytes = int32(pixelBytes);
  fImage.rowBytes = bitmap->BytesPerRow();
  if (!BuildRowTable()) {
    Release();
    return false;
  }
  return true;
}

bool MImage::Initialize(long width, long height, long pixelBytes)
{
  return CreateBitmap(width, height, pixelBytes, false);
}

bool MImage::InitializeWithView(long width, long height, long pixelBytes)
{
  return CreateBitmap(width, height, pixelBytes, true);
}

bool MImage::Initialize(BBitmap* bitmap)
{
  Release();
  // Ownership is taken before any check, so a rejected bitmap is still held and deleted by the
  // next Release. The argument must not be the bitmap already held, which the Release above has
  // just deleted.
  fBitmap = bitmap;
  if (bitmap == nullptr || bitmap->Bits() == nullptr)
    return false;
  const BRect bounds = bitmap->Bounds();
  // Inclusive edges again: left 0 and right 639 give 640.
  const long width = long(bounds.right - bounds.left) + 1;
  const long height = long(bounds.bottom - bounds.top) + 1;
  const int32 pixelBytes = PixelBytesForSpace(bitmap->ColorSpace());
  // Bounds that do not match the pixel memory would make every routine read
  // past it.
  if (width < 1 || height < 1 || uint64(width) * uint64(height) > B_MAX_BITMAP_PIXELS
      || int64(width) * pixelBytes > bitmap->BytesPerRow()
      || int64(height) * bitmap->BytesPerRow() > bitmap->BitsLength())
    return false;
  fImage.bits = static_cast<uint8*>(bitmap->Bits());
  fImage.width = int32(width);
  fImage.height = int32(height);
  fImage.pixelBytes = pixelBytes;
  fImage.rowBytes = bitmap->BytesPerRow();
  if (!BuildRowTable()) {
    // Only the bits are cleared here: the image turns invalid but keeps the adopted bitmap.
    fImage.bits = nullptr;
    return false;
  }
  return true;
}

bool MImage::Initialize(long width, long height, long pixelBytes, const void* data)
{
  if (data == nullptr) {
    Release();
    return false;
  }
  if (!Initialize(width, height, pixelBytes) || fImage.bits == nullptr)
    return false;
  const size_t rowLength = size_t(fImage.width) * size_t(fImage.pixelBytes);
  // Source rows are packed, each rounded up to an even length.
  const size_t sourceStride = (rowLength + 1) & ~size_t(1);
  const uint8* source = static_cast<const uint8*>(data);
  // Copied row by row because the packed source stride may differ from the bitmap's. With 3
  // one-byte pixels, rowLength is 3 and the source advances by 4.
  for (int32 y = 0; y < fImage.height; y++, source += sourceStride)
    memcpy(fImage.rows[y], source, rowLength);
  return true;
}

bool MImage::InitRaw(long width, long height, long pixelBytes)
{
  if (SameShape(width, height, pixelBytes))
    return true;
  Release();
  if (!ValidShape(width, height, pixelBytes))
    return false;
  // Rounds up to a multiple of 4: 3 pixels of 2 bytes take 6 bytes, and (6 + 3) & ~3 gives 8.
  const int32 rowBytes = int32((width * pixelBytes + 3) & ~3L);
  fRawBuffer = new (std::nothrow) uint8[size_t(rowBytes) * size_t(height)];
  if (fRawBuffer == nullptr)
    return false;
  fImage.bits = fRawBuffer;
  fImage.width = int32(width);
  fImage.height = int32(height);
  fImage.pixelBytes = int32(pixelBytes);
  fImage.rowBytes = rowBytes;
  if (!BuildRowTable()) {
    Release();
    return false;
  }
  return true;
}

void MImage::Clear(unsigned char r, unsigned char g, unsigned char b, MPalette* palette)
{
  if (!IsValid())
    return;
  uint8* row = fImage.bits;
  const int32 width = fImage.width;
  for (int32 y = 0; y < fImage.height; y++, row += fImage.rowBytes) {
    switch (fImage.pixelBytes) {
      case 1:
        memset(row, palette != nullptr ? palette->IndexFromColor(r, g, b) : 0, size_t(width));
        break;
      case 2: {
        // Keeps the top five bits of each component, red highest: (255, 128, 8) gives 0x7C00 |
        // 0x0200 | 0x0001 = 0x7E01.
        const uint16 word = uint16(((r << 7) & 0x7C00) | ((g << 2) & 0x03E0) | (b >> 3));
        uint16* p = reinterpret_cast<uint16*>(row);
        for (int32 x = 0; x < width; x++)
          p[x] = word;
        break;
      }
      case 4: {
        const uint32 word = (uint32(r) << 16) | (uint32(g) << 8) | b;
        uint32* p = reinterpret_cast<uint32*>(row);
        for (int32 x = 0; x < width; x++)
          p[x] = word;
        break;
      }
    }
  }
}

void MImage::MakeTransparent(unsigned char a)
{
  if (!IsValid() || fImage.pixelBytes != 4)
    return;
  uint8* row = fImage.bits;
  for (int32 y = 0; y < fImage.height; y++, row += fImage.rowBytes)
    for (int32 x = 0; x < fImage.width; x++)
      row[x * 4 + 3] = a;
}

// The descriptor is copied even when the image is invalid, so the result must be checked before
// using it. The pixels and row table still belong to the image and last only until its next
// Release.
bool MImage::FillImage(Mt_image* out) const
{
  *out = fImage;
  return fImage.bits != nullptr;
}

// Does nothing for a raw image, which has no bitmap to lock.
void MImage::Lock()
{
  if (fBitmap != nullptr)
    fBitmap->Lock();
}

void MImage::Unlock()
{
  // The flush comes before the unlock, so no other thread can take the lock while drawing is still
  // pending.
  if (fView != nullptr)
    fView->Sync();
  if (fBitmap != nullptr)
    fBitmap->Unlock();
}

void MImage::Sync()
{
  if (fView != nullptr)
    fView->Sync();
}
