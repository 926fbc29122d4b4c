// The backing store: the window's picture of its bounds, brought up to date
// after every message (areas invalidated since are erased and redrawn by
// their views) and handed to the display when it changed. Called with the
// window locked; Invalidated and Drew from any thread that holds the lock.

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowPrivate.h"
#include "platform/kernel/OS.h"

using namespace window_private;

void BWindow::ResizeStore(int32 width, int32 height) {
  fStoreWidth = width;
  fStoreHeight = height;
  fStore.assign(static_cast<size_t>(fStoreWidth) * fStoreHeight * 4, 0);
}

raster::Target BWindow::BackingStore() {
  raster::Target t;
  t.bits = fStore.data();
  t.width = fStoreWidth;
  t.height = fStoreHeight;
  t.bytesPerRow = fStoreWidth * 4;
  return t;
}

void BWindow::Invalidated(BRect r) {
  if (!r.IsValid())
    return;
  fDirty = fDirty.IsValid() ? (fDirty | r) : r;
  if (!(fInUpdate || (InWindowThread())) && !fWakePosted.exchange(true))
    PostMessage(kWake);
}

void BWindow::Drew() {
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
      fChanged = true;
    }
  }
  if (fChanged && (fShowLevel <= 0 || fShowPending))
    Present();
}

void BWindow::Present() {
  auto frame = std::make_shared<display::DisplayFrame>();
  frame->width = fStoreWidth;
  frame->height = fStoreHeight;
  frame->bytesPerRow = fStoreWidth * 4;
  frame->pixels = fStore;
  display::DisplayServer& server = display::DisplayServer::Get();
  server.Present(fNative, std::move(frame));
  fFramesShown++;
  fChanged = false;
  if (fShowPending && fShowLevel <= 0) {
    fShowPending = false;
    server.ShowWindow(fNative, true);
  }
}

void BWindow::Flush() {
  UpdateIfNeeded();
}

void BWindow::Sync() {
  UpdateIfNeeded();
}
