#include "platform/interface/BBitmap.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/interface/BView.h"
#include "platform/interface/SystemColors.h"

namespace {

// The pixels of a large bitmap (a decoded photograph, a screenful) come
// straight from the kernel, in huge pages where it offers them: in 4 KB
// pages the decoder's first pass over a 24-megapixel picture takes 24,000
// page faults, some 60 ms, a third of the decode. Small bitmaps come from
// malloc. A mapping always ends with some slack past the pixels, which
// AddressSanitizer builds poison, so that a write past the end is caught
// as it is in malloc's memory.
constexpr uint64 kMappedBytes = uint64(4) << 20;
constexpr uint64 kHugePage = uint64(2) << 20;
constexpr uint64 kSlack = 4096;

uint64 MappingLength(uint64 bytes) {
  return (bytes + kSlack + kHugePage - 1) / kHugePage * kHugePage;
}

// Zeroed pixels; *mapped tells how they must be freed.
uint8* AllocatePixels(uint64 bytes, bool* mapped) {
  *mapped = false;
  if (bytes >= kMappedBytes) {
    const uint64 length = MappingLength(bytes);
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      // Only a hint: without transparent huge pages the mapping works in
      // small pages.
      madvise(p, length, MADV_HUGEPAGE);
      ASAN_POISON_MEMORY_REGION(static_cast<uint8*>(p) + bytes, length - bytes);
      *mapped = true;
      return static_cast<uint8*>(p);
    }
  }
  return static_cast<uint8*>(std::calloc(bytes, 1));
}

void FreePixels(uint8* bits, uint64 bytes, bool mapped) {
  if (!mapped) {
    std::free(bits);
    return;
  }
  const uint64 length = MappingLength(bytes);
  ASAN_UNPOISON_MEMORY_REGION(bits + bytes, length - bytes);
  munmap(bits, length);
}

}  // namespace

int32 BBitmap::BytesPerPixel(color_space space) {
  switch (space) {
    case B_RGB32:
    case B_RGBA32:
      return 4;
    case B_RGB24:
      return 3;
    case B_RGB16:
    case B_RGB15:
    case B_RGBA15:
      return 2;
    case B_CMAP8:
    case B_GRAY8:
      return 1;
    default:
      return 0;
  }
}

int32 BBitmap::RowBytesFor(color_space space, int32 width) {
  if (width <= 0)
    return 0;
  uint64 bits;
  if (space == B_GRAY1)
    bits = uint64(width);
  else if (int32 bpp = BytesPerPixel(space); bpp > 0)
    bits = uint64(width) * uint64(bpp) * 8;
  else
    return 0;
  uint64 bytes = (bits + 31) / 32 * 4;
  if (bytes > uint64(std::numeric_limits<int32>::max()))
    return 0;
  return int32(bytes);
}

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous) {
  Init(bounds, (acceptsViews ? uint32(B_BITMAP_ACCEPTS_VIEWS) : 0u) | (needsContiguous ? uint32(B_BITMAP_IS_CONTIGUOUS) : 0u),
       space, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow) {
  Init(bounds, flags, space, bytesPerRow);
}

void BBitmap::Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow) {
  fBounds = bounds;
  fSpace = space;
  fFlags = flags;
  fStatus = B_BAD_VALUE;
  // NaN or huge coordinates would make the size below meaningless.
  if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !std::isfinite(bounds.right) ||
      !std::isfinite(bounds.bottom) || !bounds.IsValid())
    return;
  double w = std::floor(double(bounds.right) - double(bounds.left)) + 1;
  double h = std::floor(double(bounds.bottom) - double(bounds.top)) + 1;
  if (w < 1 || h < 1 || w * h > double(B_MAX_BITMAP_PIXELS))
    return;
  int32 width = int32(w);
  int32 height = int32(h);
  int32 minRow = RowBytesFor(space, width);
  if (minRow == 0)
    return;
  int32 row = minRow;
  if (bytesPerRow != B_ANY_BYTES_PER_ROW) {
    if (bytesPerRow < minRow)
      return;
    row = bytesPerRow;
  }
  uint64 total = uint64(row) * uint64(height);
  if (total > uint64(std::numeric_limits<int32>::max()))
    return;
  // Zeroed: pixels start black (or transparent), never uninitialised.
  fBits = AllocatePixels(total, &fMapped);
  if (fBits == nullptr) {
    fStatus = B_NO_MEMORY;
    return;
  }
  if (flags & B_BITMAP_CLEAR_TO_WHITE)
    std::memset(fBits, space == B_CMAP8 ? 0xd7 : 0xff, total);  // 215 is the cube's white
  fBytesPerRow = row;
  fBitsLength = int32(total);
  fWidth = width;
  fHeight = height;
  fStatus = B_OK;
}

BBitmap::~BBitmap() {
  while (!fChildren.empty()) {
    BView* child = fChildren.back();
    fChildren.pop_back();
    child->SetOwner(nullptr, nullptr);
    delete child;
  }
  FreePixels(fBits, uint64(fBitsLength), fMapped);
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space) {
  if (fBits == nullptr || data == nullptr || length <= 0 || offset < 0 || offset >= fBitsLength)
    return;
  const uint8* src = static_cast<const uint8*>(data);
  if (space == fSpace) {
    int32 n = std::min(length, fBitsLength - offset);
    std::memmove(fBits + offset, src, size_t(n));
    return;
  }
  if (fSpace == B_CMAP8 && (space == B_RGB32 || space == B_RGBA32)) {
    int32 pixels = std::min(length / 4, fBitsLength - offset);
    for (int32 i = 0; i < pixels; i++) {
      const uint8* p = src + 4 * i;
      fBits[offset + i] = index_for_color(p[2], p[1], p[0]);
    }
  }
}

bool BBitmap::Lock() { return fLock.Lock(); }
void BBitmap::Unlock() { fLock.Unlock(); }
bool BBitmap::IsLocked() const { return fLock.IsLocked(); }

void BBitmap::AddChild(BView* view) {
  if (view == nullptr || !(fFlags & B_BITMAP_ACCEPTS_VIEWS) || !IsValid())
    return;
  if (view->fParent != nullptr || view->fWindow != nullptr || view->fBitmap != nullptr)
    return;
  fChildren.push_back(view);
  view->SetOwner(nullptr, this);
}

bool BBitmap::RemoveChild(BView* view) {
  auto it = std::find(fChildren.begin(), fChildren.end(), view);
  if (it == fChildren.end())
    return false;
  fChildren.erase(it);
  view->SetOwner(nullptr, nullptr);
  return true;
}

int32 BBitmap::CountChildren() const { return int32(fChildren.size()); }

BView* BBitmap::ChildAt(int32 index) const {
  if (index < 0 || size_t(index) >= fChildren.size())
    return nullptr;
  return fChildren[size_t(index)];
}
