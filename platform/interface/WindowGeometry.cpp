// Geometry: the frame in screen coordinates, the bounds, size limits and
// conversions. Called with the window locked; FrameSeen also from the
// display thread.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/WindowPrivate.h"

using namespace window_private;

// Size and position changes all end in ApplyFrame, whether the program asks for them or the
// display reports them. It clamps the size and then brings the display, the store, the root view
// and the redraw state into step with the new frame. Bounds and the conversions are worked out
// from fFrame on each call, so they follow a move at once. FrameSeen reads a second copy under its
// own lock, which lets a thread without the window's lock ask for it.
BRect BWindow::Frame() const {
  return fFrame;
}

BRect BWindow::Bounds() const {
  return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::MoveTo(BPoint where) {
  BRect f = fFrame;
  f.OffsetTo(std::round(where.x), std::round(where.y));
  ApplyFrame(f, true);
}

void BWindow::MoveBy(float dx, float dy) {
  MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BWindow::ResizeTo(float width, float height) {
  BRect f = fFrame;
  f.right = f.left + std::round(width);
  f.bottom = f.top + std::round(height);
  ApplyFrame(f, true);
}

void BWindow::ResizeBy(float dw, float dh) {
  ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

// Pass tellDisplay as false when the display itself reported the frame, so the change is not sent
// back to it.
void BWindow::ApplyFrame(BRect f, bool tellDisplay) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  float w = std::clamp(f.Width(), fMinWidth, std::max(fMinWidth, fMaxWidth));
  float h = std::clamp(f.Height(), fMinHeight, std::max(fMinHeight, fMaxHeight));
  w = std::max(0.f, std::round(w));
  h = std::max(0.f, std::round(h));
  f.right = f.left + w;
  f.bottom = f.top + h;
  BRect old = fFrame;
  bool moved = f.LeftTop() != old.LeftTop();
  bool resized = f.Width() != old.Width() || f.Height() != old.Height();
  fFrame = f;
  {
    std::lock_guard<std::mutex> g(fFrameSeenLock);
    fFrameSeen = f;
  }
  display::DisplayServer& server = display::DisplayServer::Get();
  if (moved && tellDisplay)
    server.MoveWindow(fNative, f.left, f.top);
  if (resized) {
    // Frame edges are inclusive, so a width of 99 means 100 pixels.
    if (tellDisplay)
      server.ResizeWindow(fNative, static_cast<int32>(w) + 1, static_cast<int32>(h) + 1);
    ResizeStore(static_cast<int32>(w) + 1, static_cast<int32>(h) + 1);
    fRoot->ResizeTo(w, h);
    // ResizeStore has just cleared the pixels, so the whole bounds must be redrawn and the next
    // frame sent as changed all over.
    fDirty = Bounds();
    ChangedAll();
    if (!fWakePosted.exchange(true))
      PostMessage(kWake);
  }
  // The hooks run last, so they already find the new frame and store size.
  if (moved)
    FrameMoved(f.LeftTop());
  if (resized)
    FrameResized(w, h);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
  fMinWidth = std::max(0.f, minWidth);
  fMaxWidth = std::max(fMinWidth, maxWidth);
  fMinHeight = std::max(0.f, minHeight);
  fMaxHeight = std::max(fMinHeight, maxHeight);
  // The upper limits are capped before the cast because a float beyond the int32 range cannot be
  // converted.
  display::DisplayServer::Get().SetSizeLimits(
    fNative, static_cast<int32>(fMinWidth) + 1, static_cast<int32>(fMinHeight) + 1,
    static_cast<int32>(std::min(fMaxWidth, 32767.f)) + 1, static_cast<int32>(std::min(fMaxHeight, 32767.f)) + 1);
  // Applies the new limits at once: a window 150 wide grows to 200 when the minimum becomes 200.
  ApplyFrame(fFrame, true);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const {
  if (minWidth) *minWidth = fMinWidth;
  if (maxWidth) *maxWidth = fMaxWidth;
  if (minHeight) *minHeight = fMinHeight;
  if (maxHeight) *maxHeight = fMaxHeight;
}

BPoint BWindow::ConvertToScreen(BPoint p) const {
  return BPoint(p.x + fFrame.left, p.y + fFrame.top);
}

BPoint BWindow::ConvertFromScreen(BPoint p) const {
  return BPoint(p.x - fFrame.left, p.y - fFrame.top);
}

BRect BWindow::ConvertToScreen(BRect r) const {
  return r.OffsetByCopy(fFrame.left, fFrame.top);
}

BRect BWindow::ConvertFromScreen(BRect r) const {
  return r.OffsetByCopy(-fFrame.left, -fFrame.top);
}

BRect BWindow::FrameSeen() {
  std::lock_guard<std::mutex> g(fFrameSeenLock);
  return fFrameSeen;
}
