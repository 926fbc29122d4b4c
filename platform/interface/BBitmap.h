#pragma once

// A bitmap: a block of pixel memory in one colour space, rows BytesPerRow()
// apart (each row padded to a multiple of 4 bytes), with the bitmap's
// bounds giving its size. The pixel memory is allocated once, zeroed, and
// lives as long as the bitmap.
//
// A bitmap built to accept views keeps a list of child views that draw
// into its pixels; callers lock the bitmap around such drawing. The bitmap
// owns its children and deletes them with itself.
//
// Sizes are bounded: more than 2^28 pixels, or a row or total size that
// does not fit, leaves the bitmap invalid (InitCheck fails, Bits() is
// null) with nothing allocated.

#include <vector>

#include "platform/interface/BRect.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/support/BLocker.h"
#include "platform/support/SupportDefs.h"

class BView;

// Creation flags.
enum : uint32 {
  B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
  B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
  B_BITMAP_IS_CONTIGUOUS = 0x00000008,
};

// Asks the bitmap to choose its own row length.
inline constexpr int32 B_ANY_BYTES_PER_ROW = -1;

// The largest number of pixels a bitmap (and any decoded picture) may hold.
inline constexpr uint64 B_MAX_BITMAP_PIXELS = uint64(1) << 28;

class BBitmap {
public:
  BBitmap(BRect bounds, color_space space, bool acceptsViews = false, bool needsContiguous = false);
  BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
  virtual ~BBitmap();

  BBitmap(const BBitmap&) = delete;
  BBitmap& operator=(const BBitmap&) = delete;

  // B_OK, B_BAD_VALUE for bad bounds, colour space or size, B_NO_MEMORY.
  status_t InitCheck() const { return fStatus; }
  bool IsValid() const { return fStatus == B_OK; }

  void* Bits() const { return fBits; }
  int32 BitsLength() const { return fBitsLength; }
  int32 BytesPerRow() const { return fBytesPerRow; }
  BRect Bounds() const { return fBounds; }
  color_space ColorSpace() const { return fSpace; }
  uint32 Flags() const { return fFlags; }
  // Whole pixels across and down (0 for an invalid bitmap).
  int32 Width() const { return fWidth; }
  int32 Height() const { return fHeight; }

  // Copies length bytes of data in space into the pixels, starting offset
  // bytes into them. The data must be in the bitmap's own colour space, or
  // B_RGB32/B_RGBA32 data into an 8-bit colour-mapped bitmap (mapped to the
  // nearest system colour); other pairs are ignored. Nothing is written
  // past the bitmap's memory.
  void SetBits(const void* data, int32 length, int32 offset, color_space space);

  // The lock around drawing into the bitmap through its views.
  bool Lock();
  void Unlock();
  bool IsLocked() const;

  // Children of a bitmap that accepts views. AddChild does nothing for a
  // bitmap that does not accept views or a view that already has an owner.
  void AddChild(BView* view);
  bool RemoveChild(BView* view);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;

  // Bytes per pixel of a colour space (0 for unknown or sub-byte spaces),
  // and the padded row length for a width (0 when it would overflow).
  static int32 BytesPerPixel(color_space space);
  static int32 RowBytesFor(color_space space, int32 width);

private:
  void Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);

  status_t fStatus = B_NO_INIT;
  uint8* fBits = nullptr;
  int32 fBitsLength = 0;
  bool fMapped = false;  // fBits is a mapping of its own, not from malloc
  int32 fBytesPerRow = 0;
  int32 fWidth = 0;
  int32 fHeight = 0;
  BRect fBounds;
  color_space fSpace = B_NO_COLOR_SPACE;
  uint32 fFlags = 0;
  BLocker fLock{"bitmap"};
  std::vector<BView*> fChildren;
};
