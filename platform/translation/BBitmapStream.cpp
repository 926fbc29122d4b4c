/*
 * Presents a bitmap as one flat byte range: the first 32 bytes come from fHeader, and everything
 * after them maps straight onto the bitmap's pixel memory. A bitmap arrives whole, through the
 * constructor or SetBitmap, or piece by piece through WriteAt, which collects header bytes until
 * ParseHeader can check them and the bitmap can be allocated. From then on the header is fixed and
 * writes change only pixels. ReadAt and WriteAt work at the position they are given and leave
 * fPosition alone.
 */
#include "platform/translation/BBitmapStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "platform/translation/TranslationDefs.h"

namespace {

// Storing byte by byte keeps the layout little-endian on any host and needs no alignment:
// 0x62697473 is stored as 73 74 69 62.
void Put32(uint8* p, uint32 v) {
  p[0] = uint8(v);
  p[1] = uint8(v >> 8);
  p[2] = uint8(v >> 16);
  p[3] = uint8(v >> 24);
}

uint32 Get32(const uint8* p) { return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24; }

void PutFloat(uint8* p, float f) {
  uint32 v;
  std::memcpy(&v, &f, 4);
  Put32(p, v);
}

float GetFloat(const uint8* p) {
  uint32 v = Get32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

}  // namespace

BBitmapStream::BBitmapStream(BBitmap* bitmap) : fBitmap(bitmap) {
  if (fBitmap != nullptr)
    BuildHeader();
}

BBitmapStream::~BBitmapStream() { delete fBitmap; }

// The caller supplies a bitmap that is not null and room for 32 bytes. ParseHeader reads the same
// offsets, so the two must change together.
void BBitmapStream::MakeHeader(const BBitmap* bitmap, uint8* header) {
  BRect b = bitmap->Bounds();
  Put32(header, B_TRANSLATOR_BITMAP);
  PutFloat(header + 4, b.left);
  PutFloat(header + 8, b.top);
  PutFloat(header + 12, b.right);
  PutFloat(header + 16, b.bottom);
  Put32(header + 20, uint32(bitmap->BytesPerRow()));
  Put32(header + 24, uint32(bitmap->ColorSpace()));
  Put32(header + 28, uint32(bitmap->BitsLength()));
}

status_t BBitmapStream::ParseHeader(const uint8* header, BRect* bounds, int32* bytesPerRow,
                                    color_space* space, uint32* dataSize) {
  if (Get32(header) != B_TRANSLATOR_BITMAP)
    return B_BAD_TYPE;
  BRect b(GetFloat(header + 4), GetFloat(header + 8), GetFloat(header + 12), GetFloat(header + 16));
  uint32 row = Get32(header + 20);
  color_space cs = color_space(Get32(header + 24));
  uint32 size = Get32(header + 28);
  // NaN and infinity are refused first, because the size arithmetic and integer casts below need
  // finite values.
  if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.right) ||
      !std::isfinite(b.bottom) || !b.IsValid())
    return B_ILLEGAL_DATA;
  // Bounds are inclusive, so left 0 and right 99 give 100 columns. Working in double keeps huge
  // bounds from overflowing before the pixel limit is tested.
  double w = std::floor(double(b.right) - double(b.left)) + 1;
  double h = std::floor(double(b.bottom) - double(b.top)) + 1;
  if (w * h > double(B_MAX_BITMAP_PIXELS))
    return B_ILLEGAL_DATA;
  // A row may be longer than the minimum, which allows padding, but must fit the int32 it is
  // returned in.
  int32 minRow = BBitmap::RowBytesFor(cs, int32(w));
  if (minRow == 0 || row < uint32(minRow) || row > uint32(std::numeric_limits<int32>::max()))
    return B_ILLEGAL_DATA;
  // The product is taken in 64 bits so it cannot wrap round to a matching size. With 400 bytes per
  // row and 50 rows, only 20000 passes.
  if (uint64(row) * uint64(h) != uint64(size))
    return B_ILLEGAL_DATA;
  *bounds = b;
  *bytesPerRow = int32(row);
  *space = cs;
  *dataSize = size;
  return B_OK;
}

void BBitmapStream::BuildHeader() {
  MakeHeader(fBitmap, fHeader);
  fHeaderFilled = B_BITMAP_STREAM_HEADER_SIZE;
}

// Without a bitmap the size is the header bytes received so far, so ReadAt never gives out header
// bytes that were not written.
off_t BBitmapStream::Size() const {
  if (fBitmap != nullptr)
    return off_t(B_BITMAP_STREAM_HEADER_SIZE) + fBitmap->BitsLength();
  return off_t(fHeaderFilled);
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size) {
  if (position < 0 || buffer == nullptr)
    return B_BAD_VALUE;
  off_t total = Size();
  if (position >= total || size == 0)
    return 0;
  size = size_t(std::min<off_t>(off_t(size), total - position));
  uint8* out = static_cast<uint8*>(buffer);
  size_t done = 0;
  if (position < off_t(B_BITMAP_STREAM_HEADER_SIZE)) {
    size_t n = std::min(size, B_BITMAP_STREAM_HEADER_SIZE - size_t(position));
    std::memcpy(out, fHeader + position, n);
    done = n;
  }
  if (done < size && fBitmap != nullptr) {
    // Turns the stream position into a pixel offset. Reading 10 bytes at position 30 takes 2 from
    // the header, then 8 from pixel offset 30 + 2 - 32 = 0.
    off_t at = position + off_t(done) - off_t(B_BITMAP_STREAM_HEADER_SIZE);
    std::memcpy(out + done, static_cast<uint8*>(fBitmap->Bits()) + at, size - done);
    done = size;
  }
  return ssize_t(done);
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size) {
  if (position < 0 || buffer == nullptr)
    return B_BAD_VALUE;
  if (size == 0)
    return 0;
  const uint8* in = static_cast<const uint8*>(buffer);
  size_t done = 0;
  if (position < off_t(B_BITMAP_STREAM_HEADER_SIZE)) {
    // The header of an existing bitmap is fixed; it can be rewritten only
    // with the same bytes.
    size_t n = std::min(size, B_BITMAP_STREAM_HEADER_SIZE - size_t(position));
    if (fBitmap != nullptr) {
      if (std::memcmp(fHeader + position, in, n) != 0)
        return B_NOT_ALLOWED;
    } else {
      if (size_t(position) > fHeaderFilled)
        return B_BAD_VALUE;  // the header is written front to back
      std::memcpy(fHeader + position, in, n);
      // Rewriting earlier header bytes must not lower the count, hence the maximum.
      fHeaderFilled = std::max(fHeaderFilled, size_t(position) + n);
    }
    fWritten = true;
    done = n;
    // Reached once the last header byte is in. The bitmap has to exist before the code below,
    // since the same call may also carry pixel data.
    if (fBitmap == nullptr && fHeaderFilled == B_BITMAP_STREAM_HEADER_SIZE) {
      BRect bounds;
      int32 row;
      color_space space;
      uint32 dataSize;
      status_t status = ParseHeader(fHeader, &bounds, &row, &space, &dataSize);
      if (status != B_OK)
        return status;
      BBitmap* bitmap = new (std::nothrow) BBitmap(bounds, 0, space, row);
      if (bitmap == nullptr)
        return B_NO_MEMORY;
      // The allocated bitmap must have exactly the announced data size, or the pixel offsets of
      // the stream and the bitmap would disagree.
      if (bitmap->InitCheck() != B_OK || uint32(bitmap->BitsLength()) != dataSize) {
        status = bitmap->InitCheck() != B_OK ? bitmap->InitCheck() : B_ILLEGAL_DATA;
        delete bitmap;
        return status;
      }
      fBitmap = bitmap;
    }
  }
  if (done < size) {
    if (fBitmap == nullptr)
      return done > 0 ? ssize_t(done) : ssize_t(B_BAD_VALUE);
    off_t at = position + off_t(done) - off_t(B_BITMAP_STREAM_HEADER_SIZE);
    off_t length = fBitmap->BitsLength();
    if (at >= length)
      return done > 0 ? ssize_t(done) : ssize_t(B_DEVICE_FULL);
    // A write that runs past the last pixel is cut short and returns the smaller count; one that
    // starts there gets B_DEVICE_FULL.
    size_t n = size_t(std::min<off_t>(off_t(size - done), length - at));
    std::memcpy(static_cast<uint8*>(fBitmap->Bits()) + at, in + done, n);
    fWritten = true;
    done += n;
  }
  return ssize_t(done);
}

off_t BBitmapStream::Seek(off_t position, uint32 seekMode) {
  off_t base;
  switch (seekMode) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = fPosition; break;
    case SEEK_END: base = Size(); break;
    default: return B_BAD_VALUE;
  }
  // The overflow test comes before the addition. Base is never negative, so a negative position
  // cannot underflow. Seeking past the end is allowed, and ReadAt then returns 0.
  if ((position > 0 && base > std::numeric_limits<off_t>::max() - position) || base + position < 0)
    return B_BAD_VALUE;
  fPosition = base + position;
  return fPosition;
}

status_t BBitmapStream::SetSize(off_t size) {
  // The size follows from the bitmap; only that size is accepted.
  if (size < 0)
    return B_BAD_VALUE;
  if (fBitmap != nullptr)
    return size == Size() ? B_OK : B_NOT_ALLOWED;
  // Before a bitmap exists, sizes up to the header's are accepted but change nothing.
  return size <= off_t(B_BITMAP_STREAM_HEADER_SIZE) ? B_OK : B_NOT_ALLOWED;
}

status_t BBitmapStream::GetSize(off_t* size) const {
  if (size == nullptr)
    return B_BAD_VALUE;
  *size = Size();
  return B_OK;
}

status_t BBitmapStream::DetachBitmap(BBitmap** outBitmap) {
  if (outBitmap == nullptr)
    return B_BAD_VALUE;
  *outBitmap = fBitmap;
  if (fBitmap == nullptr)
    return B_ERROR;
  // Forgetting the pointer keeps the destructor from deleting the caller's bitmap. The other
  // resets let the stream take a new header or another SetBitmap.
  fBitmap = nullptr;
  std::memset(fHeader, 0, sizeof(fHeader));
  fHeaderFilled = 0;
  fWritten = false;
  fPosition = 0;
  return B_OK;
}

status_t BBitmapStream::SetBitmap(BBitmap* bitmap) {
  if (bitmap == nullptr)
    return B_BAD_VALUE;
  // fWritten also catches a partly written header, when there is no bitmap yet. On refusal the
  // caller keeps ownership.
  if (fBitmap != nullptr || fWritten)
    return B_NOT_ALLOWED;
  fBitmap = bitmap;
  BuildHeader();
  return B_OK;
}
