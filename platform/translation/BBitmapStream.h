#pragma once

// A stream that holds a bitmap: the B_TRANSLATOR_BITMAP side of every
// picture translation.
//
// Reading it gives the bitmap in the bitmap-stream layout; writing that
// layout into an empty stream builds a new bitmap. The layout is a 32-byte
// header, every field little-endian:
//   offset  0  uint32 magic 'bits' (0x62697473)
//   offset  4  float  bounds left, top, right, bottom (16 bytes)
//   offset 20  uint32 bytes per row
//   offset 24  uint32 colour space (color_space value)
//   offset 28  uint32 data size (bytes per row x rows)
// followed by the rows, top to bottom, bytes per row apart, in the colour
// space's own byte order.
//
// Translators that know this class hand it a decoded bitmap directly
// (SetBitmap) and read the bitmap to encode directly (PeekBitmap), so no
// pixel is copied on the way.
//
// The stream owns its bitmap until DetachBitmap gives it away; the bitmap
// is deleted with the stream otherwise.

#include <sys/types.h>

#include "platform/interface/BBitmap.h"
#include "platform/support/BDataIO.h"

inline constexpr size_t B_BITMAP_STREAM_HEADER_SIZE = 32;

class BBitmapStream : public BPositionIO {
public:
  explicit BBitmapStream(BBitmap* bitmap = nullptr);
  ~BBitmapStream() override;

  BBitmapStream(const BBitmapStream&) = delete;
  BBitmapStream& operator=(const BBitmapStream&) = delete;

  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  // Writes into the header while it is incomplete; once it is, builds the
  // bitmap (B_BAD_VALUE / B_ILLEGAL_DATA for a header that does not
  // describe a valid bitmap) and writes the rest into its pixels.
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override { return fPosition; }
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

  // Hands the bitmap to the caller, who then owns it; the stream becomes
  // empty. B_ERROR when there is no bitmap.
  status_t DetachBitmap(BBitmap** outBitmap);

  // For translators: the bitmap held, or null (still owned by the stream).
  BBitmap* PeekBitmap() const { return fBitmap; }
  // For translators: adopts a finished bitmap into an empty stream, which
  // then reads as that bitmap. B_NOT_ALLOWED when the stream already holds
  // a bitmap or has been written to; the bitmap is then not adopted.
  status_t SetBitmap(BBitmap* bitmap);

  // Decodes a bitmap-stream header (at least B_BITMAP_STREAM_HEADER_SIZE
  // bytes); B_OK and the fields when it is well formed and consistent.
  static status_t ParseHeader(const uint8* header, BRect* bounds, int32* bytesPerRow,
                              color_space* space, uint32* dataSize);
  static void MakeHeader(const BBitmap* bitmap, uint8* header);

private:
  void BuildHeader();
  off_t Size() const;

  BBitmap* fBitmap = nullptr;
  uint8 fHeader[B_BITMAP_STREAM_HEADER_SIZE] = {};
  size_t fHeaderFilled = 0;  // header bytes written so far (to build one)
  bool fWritten = false;
  off_t fPosition = 0;
};
