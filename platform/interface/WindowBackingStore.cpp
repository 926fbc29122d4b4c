// The backing store: the window's picture of its bounds, brought up to date
// after every message (areas invalidated since are erased and redrawn by
// their views) and handed to the display when it changed. Called with the
// window locked; Invalidated and Drew from any thread that holds the lock.
//
// Each frame tells the display what changed since the one before (the
// pixels redrawn or drawn into), so a picture that changes in one place is
// put on the screen in that place only. Making the frame costs as little:
// frames come back to the window's pool when the display lets go of them,
// and the next one is built in the newest returned frame by copying only
// what changed after it, as long as the window remembers those changes.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <vector>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowPrivate.h"
#include "platform/kernel/OS.h"

using namespace window_private;

namespace {

// Sizes a buffer of a window's pixels (the store, a frame) to bytes and
// fills it from fill, or clears it. A new large one is asked for in huge
// pages where the system offers them, as large bitmaps are: a 1080p
// screen's first write otherwise faults in 2048 small pages, some 3 ms for
// the store and as much again for each new frame.
void SizePixels(std::vector<uint8>& pixels, size_t bytes, const std::vector<uint8>* fill) {
  constexpr size_t kLarge = size_t(2) << 20;
  if (bytes >= 2 * kLarge && pixels.capacity() < bytes) {
    std::vector<uint8>().swap(pixels);
    pixels.reserve(bytes);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(pixels.data());
    const uintptr_t from = (begin + kLarge - 1) & ~(kLarge - 1), to = (begin + bytes) & ~(kLarge - 1);
    if (to > from)
      madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  if (fill != nullptr)
    pixels.assign(fill->begin(), fill->end());
  else
    pixels.assign(bytes, 0);
}

}  // namespace

void BWindow::ResizeStore(int32 width, int32 height) {
  fStoreWidth = width;
  fStoreHeight = height;
  SizePixels(fStore, static_cast<size_t>(fStoreWidth) * fStoreHeight * 4, nullptr);
}

raster::Target BWindow::BackingStore() {
  raster::Target t;
  t.bits = fStore.data();
  t.width = fStoreWidth;
  t.height = fStoreHeight;
  t.bytesPerRow = fStoreWidth * 4;
  return t;
}

namespace {

// How many frames back the window remembers what changed: a returned frame
// older than that is copied whole.
constexpr size_t kRememberedChanges = 8;

void CopyPixels(const std::vector<uint8>& from, std::vector<uint8>& to, int32 bytesPerRow, BRect r) {
  const int32 x0 = static_cast<int32>(r.left), x1 = static_cast<int32>(r.right);
  const size_t bytes = static_cast<size_t>(x1 - x0 + 1) * 4;
  for (int32 y = static_cast<int32>(r.top); y <= static_cast<int32>(r.bottom); y++) {
    const size_t at = static_cast<size_t>(y) * bytesPerRow + static_cast<size_t>(x0) * 4;
    std::memcpy(&to[at], &from[at], bytes);
  }
}

}  // namespace

// The frame the display let go of last, kept for the window's next one.
// Frames return from whichever thread drops them (the display server's),
// hence the lock.
struct BWindow::FramePool {
  std::mutex lock;
  std::unique_ptr<display::DisplayFrame> spare;
  uint64 spareNumber = 0;
};

void BWindow::ChangedAll() {
  fChanged = true;
  fChangedPixels = BRect();
}

void BWindow::Invalidated(BRect r) {
  if (!r.IsValid())
    return;
  fDirty = fDirty.IsValid() ? (fDirty | r) : r;
  if (!(fInUpdate || (InWindowThread())) && !fWakePosted.exchange(true))
    PostMessage(kWake);
}

void BWindow::Drew(BRect pixels) {
  if (!pixels.IsValid())
    return;
  if (!fChanged)
    fChangedPixels = pixels;
  else if (fChangedPixels.IsValid())
    fChangedPixels = fChangedPixels | pixels;
  fChanged = true;
  if (!(fInUpdate || InWindowThread()) && !fWakePosted.exchange(true))
    PostMessage(kWake);
}

bool BWindow::InWindowThread() const {
  // On the window's own thread, DispatchMessage brings the store up to date
  // after every message, so no wake-up is needed.
  return fStarted && Thread() == find_thread(nullptr);
}

void BWindow::DrawTree(BView* view, const raster::Clip& dirtyClip, BRect dirty) {
  if (view->fHidden)
    return;
  BRect visible = view->VisibleInOwner() & dirty;
  if (!visible.IsValid())
    return;
  raster::Clip clip = dirtyClip;
  view->fUpdateClip = &clip;
  if (view->fViewColor != B_TRANSPARENT_32_BIT) {
    raster::Target t = BackingStore();
    raster::Clip c = clip & raster::Clip{raster::PixelOf(visible.left), raster::PixelOf(visible.top),
                                         raster::PixelOf(visible.right), raster::PixelOf(visible.bottom)};
    raster::FillRect(t, c, visible, view->fViewColor, B_OP_COPY);
  }
  if (view->fFlags & B_WILL_DRAW) {
    BPoint o = view->OwnerOffset();
    view->Draw(visible.OffsetByCopy(-o.x, -o.y));
  }
  view->fUpdateClip = nullptr;
  // Draw may have removed children; walk a copy.
  std::vector<BView*> children = view->fChildren;
  for (BView* child : children) {
    if (std::find(view->fChildren.begin(), view->fChildren.end(), child) != view->fChildren.end())
      DrawTree(child, dirtyClip, dirty);
  }
}

void BWindow::UpdateIfNeeded() {
  if (fQuitDone || !IsLocked())
    return;
  fWakePosted = false;
  if (fDirty.IsValid()) {
    BRect dirty = fDirty & Bounds();
    fDirty = BRect();
    if (dirty.IsValid()) {
      raster::Clip clip{raster::PixelOf(dirty.left), raster::PixelOf(dirty.top), raster::PixelOf(dirty.right),
                        raster::PixelOf(dirty.bottom)};
      fInUpdate = true;
      DrawTree(fRoot, clip, dirty);
      fInUpdate = false;
      Drew(BRect(float(clip.left), float(clip.top), float(clip.right), float(clip.bottom)));
    }
  }
  if (fChanged && (fShowLevel <= 0 || fShowPending))
    Present();
}

void BWindow::Present() {
  const uint64 number = ++fFrameNumber;
  const BRect whole(0, 0, float(fStoreWidth - 1), float(fStoreHeight - 1));
  const BRect changed = fChangedPixels.IsValid() ? (fChangedPixels & whole) : BRect();
  if (changed.IsValid()) {
    fRecentChanges.push_back(changed);
    if (fRecentChanges.size() > kRememberedChanges)
      fRecentChanges.erase(fRecentChanges.begin());
  } else {
    fRecentChanges.clear();  // nothing older can be brought up to date
  }

  if (fFramePool == nullptr)
    fFramePool = std::make_shared<FramePool>();
  std::unique_ptr<display::DisplayFrame> made;
  uint64 madeNumber = 0;
  bool lend = false;
  {
    std::lock_guard<std::mutex> g(fFramePool->lock);
    made = std::move(fFramePool->spare);
    madeNumber = fFramePool->spareNumber;
  }
  const int32 bytesPerRow = fStoreWidth * 4;
  if (made != nullptr && (made->width != fStoreWidth || made->height != fStoreHeight))
    made.reset();
  // The returned frame is complete up to its own number; what came after
  // it is the latest number - madeNumber entries of the remembered changes.
  if (made != nullptr && changed.IsValid() && number - madeNumber <= fRecentChanges.size()) {
    for (size_t i = fRecentChanges.size() - static_cast<size_t>(number - madeNumber); i < fRecentChanges.size(); i++)
      CopyPixels(fStore, made->pixels, bytesPerRow, fRecentChanges[i]);
  } else {
    // Without a frame to reuse (the window's first), the store itself
    // becomes the frame, and is copied back only once the frame is on its
    // way: the copy stays out of the time until the window first shows.
    lend = made == nullptr;
    if (made == nullptr)
      made = std::make_unique<display::DisplayFrame>();
    made->width = fStoreWidth;
    made->height = fStoreHeight;
    made->bytesPerRow = bytesPerRow;
    if (lend)
      made->pixels.swap(fStore);
    else
      SizePixels(made->pixels, fStore.size(), &fStore);
  }
  made->changed.clear();
  if (changed.IsValid())
    made->changed.push_back(changed);
  std::shared_ptr<FramePool> pool = fFramePool;
  std::shared_ptr<const display::DisplayFrame> frame(made.release(), [pool, number](display::DisplayFrame* f) {
    std::unique_ptr<display::DisplayFrame> back(f);
    std::lock_guard<std::mutex> g(pool->lock);
    if (pool->spare == nullptr || pool->spareNumber < number) {
      pool->spare = std::move(back);
      pool->spareNumber = number;
    }
  });
  const std::shared_ptr<const display::DisplayFrame> lent = lend ? frame : nullptr;
  fChangedPixels = BRect();
  display::DisplayServer& server = display::DisplayServer::Get();
  server.Present(fNative, std::move(frame));
  fFramesShown++;
  fChanged = false;
  if (fShowPending && fShowLevel <= 0) {
    fShowPending = false;
    server.ShowWindow(fNative, true);
  }
  if (lent != nullptr)
    SizePixels(fStore, lent->pixels.size(), &lent->pixels);
}

void BWindow::Flush() {
  UpdateIfNeeded();
}

void BWindow::Sync() {
  UpdateIfNeeded();
}
