/*
 * Keeps a tree of rectangles inside a window or a bitmap, and handles their attachment, geometry,
 * focus, scrolling and drawing. A frame is in its parent's coordinates, while fOrigin shifts the
 * view's own; OwnerOffset sums both up the chain, and VisibleInOwner cuts the frame by every
 * ancestor. Drawing calls take target, offset and clip from SurfaceFor, hand the shape to the
 * raster or font code, and report the touched pixels through Drew. Changes of place, size,
 * visibility or origin are reported to the window as areas to redraw. SetOwner carries the window
 * or bitmap through a whole subtree.
 */
#include "platform/interface/BView.h"

#include <algorithm>
#include <cmath>

#include "platform/display/DisplayServer.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BScrollBar.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/BitmapAccess.h"

namespace {

// An edge rule of a resizing mode: how far the edge moves when its parent
// grows by d.
float EdgeShift(uint32 rule, float d) {
  // For a parent 20 wider, an edge with rule 4 moves 20, one with rule 5 moves 10, and one with a
  // left or top rule stays.
  switch (rule) {
    case 3:  // bottom
    case 4:  // right
      return d;
    case 5:  // centre
      return d / 2;
    default:  // top, left, none
      return 0;
  }
}

raster::Clip PixelClip(BRect r) {
  if (!r.IsValid())
    return raster::Clip{};
  return raster::Clip{raster::PixelOf(r.left), raster::PixelOf(r.top), raster::PixelOf(r.right),
                      raster::PixelOf(r.bottom)};
}

}  // namespace

// Each edge is rounded by itself, and moves and resizes later add whole numbers, so frames stay on
// whole pixels.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
  : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags), fFont(be_plain_font) {
  // Frames sit on whole pixels, as the drawing does.
  fFrame.left = std::round(fFrame.left);
  fFrame.top = std::round(fFrame.top);
  fFrame.right = std::round(fFrame.right);
  fFrame.bottom = std::round(fFrame.bottom);
}

BView::~BView() {
  // Leaves the parent and owner while the links are still whole, so neither keeps a pointer to a
  // dead view. The derived part is already destroyed, so a subclass's own DetachedFromWindow
  // cannot be reached from here.
  if (fParent != nullptr || fWindow != nullptr || fBitmap != nullptr)
    RemoveSelf();
  // A scroll bar may outlive its target, so its pointer back is cleared.
  for (BScrollBar*& bar : fScrollBars) {
    if (bar != nullptr)
      bar->fTarget = nullptr;
    bar = nullptr;
  }
  while (!fChildren.empty()) {
    BView* child = fChildren.back();
    // A view owns its children. Each is taken off the list and loses its parent link before
    // deletion; otherwise its destructor would call RemoveChild on this half-destroyed view.
    fChildren.pop_back();
    child->fParent = nullptr;
    delete child;
  }
}

void BView::SetOwner(BWindow* window, BBitmap* bitmap) {
  // An unchanged owner ends the walk here, and the children are not visited.
  if (window == fWindow && bitmap == fBitmap)
    return;
  if (fWindow != nullptr) {
    // Runs while fWindow is still set, so the hook can reach the window it is leaving.
    DetachedFromWindow();
    fWindow->ViewRemoved(this);
    fWindow->RemoveHandler(this);
  }
  fWindow = window;
  fBitmap = bitmap;
  if (fWindow != nullptr) {
    fWindow->AddHandler(this);
    SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent) : fWindow);
  }
  // The children get the new owner before this view's AttachedToWindow, so that hook finds its
  // whole subtree attached.
  for (BView* child : fChildren)
    child->SetOwner(window, bitmap);
  if (fWindow != nullptr)
    AttachedToWindow();
}

void BView::AddChild(BView* child, BView* before) {
  if (child == nullptr || child == this || child->fParent != nullptr)
    return;
  // A null or unknown "before" is not found, which gives end(), so the child is appended. Order
  // matters to ViewAt, which prefers later children.
  auto at = std::find(fChildren.begin(), fChildren.end(), before);
  fChildren.insert(at, child);
  // The parent link must be in place before SetOwner, which picks the next handler by it, and
  // before Invalidate, which needs it to find the child's place.
  child->fParent = this;
  child->SetNextHandler(this);
  if (fWindow != nullptr || fBitmap != nullptr) {
    child->SetOwner(fWindow, fBitmap);
    if (fWindow != nullptr) {
      child->AllAttached();
      child->Invalidate();
    }
  }
}

// Unlinks the child without deleting it; from then on its lifetime is the caller's concern.
// Returns false, changing nothing, for a view that is not a direct child.
bool BView::RemoveChild(BView* child) {
  auto it = std::find(fChildren.begin(), fChildren.end(), child);
  if (it == fChildren.end())
    return false;
  // The area is read while the child is still linked, as VisibleInOwner depends on its parents.
  if (fWindow != nullptr)
    fWindow->Invalidated(child->VisibleInOwner());
  fChildren.erase(it);
  child->SetOwner(nullptr, nullptr);
  child->fParent = nullptr;
  child->SetNextHandler(nullptr);
  return true;
}

bool BView::RemoveSelf() {
  if (fParent != nullptr)
    return fParent->RemoveChild(this);
  // A top-level view of a bitmap, or a window's root.
  if (fBitmap != nullptr && fWindow == nullptr && fBitmap->RemoveChild(this))
    return true;
  SetOwner(nullptr, nullptr);
  return true;
}

BView* BView::ChildAt(int32 index) const {
  if (index < 0 || index >= CountChildren())
    return nullptr;
  return fChildren[index];
}

// Searches depth first: a child, then everything below it, then the next child. The first match
// wins, and this view's own name is not tested.
BView* BView::FindView(const char* name) const {
  if (name == nullptr)
    return nullptr;
  for (BView* child : fChildren) {
    if (std::string(child->Name()) == name)
      return child;
    if (BView* v = child->FindView(name))
      return v;
  }
  return nullptr;
}

// Goes from the last child to the first, so of overlapping children the later one gets the point.
// It returns this view when no child matches, without testing the point against its own frame.
BView* BView::ViewAt(BPoint ownerPoint) {
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) {
    BView* child = *it;
    if (child->fHidden)
      continue;
    BRect r = child->VisibleInOwner();
    if (r.IsValid() && r.Contains(ownerPoint))
      return child->ViewAt(ownerPoint);
  }
  return this;
}

void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::WindowActivated(bool) {}

void BView::MessageReceived(BMessage* message) {
  if (message->what == B_MOUSE_WHEEL_CHANGED) {
    // The wheel scrolls the nearest view that has a scroll bar for it.
    float dx = 0, dy = 0;
    message->FindFloat("be:wheel_delta_x", &dx);
    message->FindFloat("be:wheel_delta_y", &dy);
    // Slot 1 is the vertical bar and slot 0 the horizontal one. The bar for the wheel's direction
    // is tried first, then the other, then the parent by the same rule.
    BScrollBar* bar = fScrollBars[dy != 0 ? 1 : 0];
    if (bar == nullptr)
      bar = fScrollBars[dy != 0 ? 0 : 1];
    if (bar != nullptr) {
      bar->MessageReceived(message);
      return;
    }
    if (fParent != nullptr) {
      fParent->MessageReceived(message);
      return;
    }
  }
  BHandler::MessageReceived(message);
}

// Giving up the focus does nothing unless this view has it, so one view cannot clear another's
// focus.
void BView::MakeFocus(bool focused) {
  if (fWindow == nullptr)
    return;
  if (focused)
    fWindow->SetFocus(this);
  else if (IsFocus())
    fWindow->SetFocus(nullptr);
}

bool BView::IsFocus() const {
  return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

// Scrolling shows in the bounds, not the frame: a view 100 by 50 scrolled to (0, 30) has bounds
// from (0, 30) to (100, 80).
BRect BView::Bounds() const {
  return BRect(fOrigin.x, fOrigin.y, fOrigin.x + fFrame.Width(), fOrigin.y + fFrame.Height());
}

bool BView::IsHidden() const {
  for (const BView* v = this; v != nullptr; v = v->fParent)
    if (v->fHidden)
      return true;
  return fWindow != nullptr && fWindow->IsHidden();
}

void BView::Hide() {
  if (fHidden)
    return;
  // Must come before the flag is set, since a hidden view has no visible area to report. Show does
  // the reverse for the same reason.
  if (fWindow != nullptr)
    fWindow->Invalidated(VisibleInOwner());
  fHidden = true;
  if (fWindow != nullptr)
    fWindow->ViewRemoved(this);
}

void BView::Show() {
  if (!fHidden)
    return;
  fHidden = false;
  Invalidate();
}

void BView::MoveTo(BPoint where) {
  MoveBy(std::round(where.x) - fFrame.left, std::round(where.y) - fFrame.top);
}

void BView::MoveBy(float dx, float dy) {
  dx = std::round(dx);
  dy = std::round(dy);
  if (dx == 0 && dy == 0)
    return;
  // The old place is marked before the frame changes and the new one after it, so both the
  // uncovered and the newly covered pixels are redrawn.
  if (fWindow != nullptr)
    fWindow->Invalidated(VisibleInOwner());
  fFrame.OffsetBy(dx, dy);
  Invalidate();
  if (fFlags & B_FRAME_EVENTS)
    FrameMoved(fFrame.LeftTop());
}

void BView::ResizeTo(float width, float height) {
  ResizeBy(std::round(width) - fFrame.Width(), std::round(height) - fFrame.Height());
}

void BView::ResizeBy(float dw, float dh) {
  dw = std::round(dw);
  dh = std::round(dh);
  if (dw == 0 && dh == 0)
    return;
  if (fWindow != nullptr)
    fWindow->Invalidated(VisibleInOwner());
  fFrame.right += dw;
  fFrame.bottom += dh;
  // Children are refitted before this view's own FrameResized, so an override there finds them at
  // their new places.
  for (BView* child : fChildren)
    child->ParentResized(dw, dh);
  Invalidate();
  if (fFlags & B_FRAME_EVENTS)
    FrameResized(fFrame.Width(), fFrame.Height());
}

void BView::ParentResized(float dw, float dh) {
  uint32 top = (fResizingMode >> 12) & 0xf, left = (fResizingMode >> 8) & 0xf;
  uint32 bottom = (fResizingMode >> 4) & 0xf, right = fResizingMode & 0xf;
  BRect f = fFrame;
  f.left += std::round(EdgeShift(left, dw));
  f.right += std::round(EdgeShift(right, dw));
  f.top += std::round(EdgeShift(top, dh));
  f.bottom += std::round(EdgeShift(bottom, dh));
  float cw = f.Width() - fFrame.Width(), ch = f.Height() - fFrame.Height();
  bool moved = f.LeftTop() != fFrame.LeftTop();
  fFrame = f;
  if (cw != 0 || ch != 0) {
    // Children receive this view's own change in size, not its parent's: a view that only moved
    // leaves them untouched.
    for (BView* child : fChildren)
      child->ParentResized(cw, ch);
    if (fFlags & B_FRAME_EVENTS)
      FrameResized(fFrame.Width(), fFrame.Height());
  }
  if (moved && (fFlags & B_FRAME_EVENTS))
    FrameMoved(fFrame.LeftTop());
}

void BView::ScrollTo(BPoint where) {
  if (where == fOrigin)
    return;
  // Has to be stored before the bars are told, or their call back would not match it and would
  // scroll again.
  fOrigin = where;
  Invalidate();
  // The bars call back here with the same point, which returns above.
  if (fScrollBars[0] != nullptr)
    fScrollBars[0]->SetValue(where.x);
  if (fScrollBars[1] != nullptr)
    fScrollBars[1]->SetValue(where.y);
}

void BView::ScrollBy(float dx, float dy) {
  ScrollTo(BPoint(fOrigin.x + dx, fOrigin.y + dy));
}

// With the frame at (10, 20) and the origin at (0, 30), the view's point (5, 40) is the parent's
// (15, 30).
BPoint BView::ConvertToParent(BPoint p) const {
  return BPoint(p.x - fOrigin.x + fFrame.left, p.y - fOrigin.y + fFrame.top);
}

BPoint BView::ConvertFromParent(BPoint p) const {
  return BPoint(p.x - fFrame.left + fOrigin.x, p.y - fFrame.top + fOrigin.y);
}

BRect BView::ConvertToParent(BRect r) const {
  return BRect(ConvertToParent(r.LeftTop()), ConvertToParent(r.RightBottom()));
}

BRect BView::ConvertFromParent(BRect r) const {
  return BRect(ConvertFromParent(r.LeftTop()), ConvertFromParent(r.RightBottom()));
}

BPoint BView::OwnerOffset() const {
  BPoint offset(fFrame.left - fOrigin.x, fFrame.top - fOrigin.y);
  for (const BView* v = fParent; v != nullptr; v = v->fParent)
    offset += BPoint(v->fFrame.left - v->fOrigin.x, v->fFrame.top - v->fOrigin.y);
  return offset;
}

// The frame is already in the parent's coordinates, so the parent's offset is added, not this
// view's own, which would count the frame's position twice. The result is then cut by what the
// parent itself can show.
BRect BView::VisibleInOwner() const {
  BRect r = fFrame;
  if (fParent != nullptr) {
    BPoint po = fParent->OwnerOffset();
    r.OffsetBy(po);
    r = r & fParent->VisibleInOwner();
  }
  if (fHidden)
    return BRect();
  return r;
}

// Without a window the result stays in the owner's coordinates, as there is no screen position to
// add.
BPoint BView::ConvertToScreen(BPoint p) const {
  BPoint o = OwnerOffset();
  BPoint w(p.x + o.x, p.y + o.y);
  return fWindow != nullptr ? fWindow->ConvertToScreen(w) : w;
}

BPoint BView::ConvertFromScreen(BPoint p) const {
  BPoint w = fWindow != nullptr ? fWindow->ConvertFromScreen(p) : p;
  BPoint o = OwnerOffset();
  return BPoint(w.x - o.x, w.y - o.y);
}

BRect BView::ConvertToScreen(BRect r) const {
  return BRect(ConvertToScreen(r.LeftTop()), ConvertToScreen(r.RightBottom()));
}

BRect BView::ConvertFromScreen(BRect r) const {
  return BRect(ConvertFromScreen(r.LeftTop()), ConvertFromScreen(r.RightBottom()));
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool) {
  float x = 0, y = 0;
  uint32 b = 0;
  display::DisplayServer::Get().GetPointer(&x, &y, &b);
  if (location != nullptr)
    *location = ConvertFromScreen(BPoint(x, y));
  if (buttons != nullptr)
    *buttons = b;
}

void BView::SetViewColor(rgb_color c) {
  if (c == fViewColor)
    return;
  fViewColor = c;
  Invalidate();
}

// Copies the font and does nothing else: no redraw, no notice. A view that keeps text measurements
// has to compare fonts itself, as BTextView does in FollowFont.
void BView::SetFont(const BFont* font) {
  if (font != nullptr)
    fFont = *font;
}

void BView::GetFont(BFont* font) const {
  if (font != nullptr)
    *font = fFont;
}

// Callers must test valid before drawing. The clip is the visible part cut to the target's pixels,
// and to the update region when one is set, so shapes may reach beyond the view without harm to
// others.
BView::Surface BView::SurfaceFor() const {
  Surface s;
  if (fWindow != nullptr) {
    s.target = fWindow->BackingStore();
  } else if (fBitmap != nullptr) {
    if (!bitmap_access::TargetOf(fBitmap, &s.target))
      return s;
  } else {
    return s;
  }
  s.offset = OwnerOffset();
  s.clip = PixelClip(VisibleInOwner()) & raster::WholeTarget(s.target);
  if (fUpdateClip != nullptr)
    s.clip = s.clip & *fUpdateClip;
  s.valid = s.target.bits != nullptr && !s.clip.IsEmpty();
  return s;
}

// Tells the window which pixels changed; a bitmap needs no such report. An invalid area stands for
// an unknown extent, and the whole clip is reported.
void BView::Drew(const Surface& s, BRect area) {
  if (fWindow == nullptr)
    return;
  raster::Clip changed = s.clip;
  if (area.IsValid()) {
    // The shape's pixels, with one more on every side for rounding and
    // the edges that filtering and anti-aliasing touch.
    area.OffsetBy(s.offset.x, s.offset.y);
    changed = changed & raster::Clip{int32(std::floor(area.left)) - 1, int32(std::floor(area.top)) - 1,
                                     int32(std::ceil(area.right)) + 1, int32(std::ceil(area.bottom)) + 1};
  }
  if (!changed.IsEmpty())
    fWindow->Drew(BRect(float(changed.left), float(changed.top), float(changed.right), float(changed.bottom)));
}

// The result that counts is the colour written through c; the pattern comes back unchanged. For a
// mixed pattern each channel is averaged, so 255 and 0 give 127.
pattern BView::PickColor(pattern p, rgb_color* c) const {
  if (std::equal(p.data, p.data + 8, B_SOLID_LOW.data)) {
    *c = fLowColor;
  } else if (std::equal(p.data, p.data + 8, B_SOLID_HIGH.data)) {
    *c = fHighColor;
  } else {
    // Patterns are drawn as the mix of high and low colour they show.
    *c = rgb_color{static_cast<uint8>((fHighColor.red + fLowColor.red) / 2),
                   static_cast<uint8>((fHighColor.green + fLowColor.green) / 2),
                   static_cast<uint8>((fHighColor.blue + fLowColor.blue) / 2),
                   static_cast<uint8>((fHighColor.alpha + fLowColor.alpha) / 2)};
  }
  return p;
}

void BView::FillRect(BRect r, pattern p) {
  Surface s = SurfaceFor();
  if (!s.valid || !r.IsValid())
    return;
  rgb_color c;
  PickColor(p, &c);
  raster::FillRect(s.target, s.clip, r.OffsetByCopy(s.offset.x, s.offset.y), c, fDrawingMode);
  Drew(s, r);
}

void BView::StrokeRect(BRect r, pattern p) {
  if (!r.IsValid())
    return;
  StrokeLine(r.LeftTop(), r.RightTop(), p);
  StrokeLine(r.RightTop(), r.RightBottom(), p);
  StrokeLine(r.RightBottom(), r.LeftBottom(), p);
  StrokeLine(r.LeftBottom(), r.LeftTop(), p);
}

void BView::StrokeLine(BPoint to, pattern p) {
  StrokeLine(fPen, to, p);
}

void BView::StrokeLine(BPoint from, BPoint to, pattern p) {
  // The pen moves even when nothing can be drawn, so a chain of StrokeLine(to) calls keeps its
  // place.
  fPen = to;
  Surface s = SurfaceFor();
  if (!s.valid)
    return;
  rgb_color c;
  PickColor(p, &c);
  raster::StrokeLine(s.target, s.clip, from + s.offset, to + s.offset, c, fDrawingMode);
  Drew(s, BRect(std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)));
}

void BView::DrawBitmap(const BBitmap* bitmap) {
  DrawBitmap(bitmap, BPoint(0, 0));
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
  raster::Source src;
  if (bitmap == nullptr || !bitmap_access::SourceOf(bitmap, &src))
    return;
  Surface s = SurfaceFor();
  if (!s.valid)
    return;
  raster::CopyBitmap(s.target, s.clip, src, where + s.offset, fDrawingMode);
  // The last column is where.x + width - 1: a bitmap 16 wide at x 10 covers 10 to 25.
  Drew(s, BRect(where.x, where.y, where.x + float(src.width - 1), where.y + float(src.height - 1)));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dest) {
  raster::Source src;
  if (bitmap == nullptr || !bitmap_access::SourceOf(bitmap, &src) || !dest.IsValid())
    return;
  Surface s = SurfaceFor();
  if (!s.valid)
    return;
  raster::ScaleBitmap(s.target, s.clip, src, dest.OffsetByCopy(s.offset.x, s.offset.y), fDrawingMode);
  Drew(s, dest);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest) {
  raster::Source src;
  if (bitmap == nullptr || !bitmap_access::SourceOf(bitmap, &src) || !dest.IsValid())
    return;
  // Narrow the source to the whole pixels of source inside the bitmap.
  int32 l = std::max(0, raster::PixelOf(source.left)), t = std::max(0, raster::PixelOf(source.top));
  int32 r = std::min(src.width - 1, raster::PixelOf(source.right));
  int32 b = std::min(src.height - 1, raster::PixelOf(source.bottom));
  if (l > r || t > b)
    return;
  int32 bytesPerPixel = src.space == B_CMAP8 || src.space == B_GRAY8 ? 1
                        : src.space == B_RGB24                     ? 3
                        : src.space == B_RGB32 || src.space == B_RGBA32 ? 4
                                                                        : 2;
  // Pixels of this format share bytes, so the byte pointer below could not start at a chosen
  // column; nothing is drawn.
  if (src.space == B_GRAY1)
    return;
  // Moves the start to the first wanted pixel and leaves bytesPerRow alone, so rows still step by
  // the full bitmap. At column 4, row 2, with 4 bytes a pixel and 64 a row, it advances 2 * 64 + 4
  // * 4 = 144 bytes.
  src.bits += static_cast<size_t>(t) * src.bytesPerRow + static_cast<size_t>(l) * bytesPerPixel;
  src.width = r - l + 1;
  src.height = b - t + 1;
  Surface s = SurfaceFor();
  if (!s.valid)
    return;
  raster::ScaleBitmap(s.target, s.clip, src, dest.OffsetByCopy(s.offset.x, s.offset.y), fDrawingMode);
  Drew(s, dest);
}

void BView::DrawString(const char* text) {
  DrawString(text, -1, fPen);
}

void BView::DrawString(const char* text, BPoint where) {
  DrawString(text, -1, where);
}

void BView::DrawString(const char* text, int32 length, BPoint where) {
  if (text == nullptr)
    return;
  Surface s = SurfaceFor();
  if (!s.valid) {
    // With no surface the pen still advances by the measured width, so a following
    // DrawString(text) starts at the right place.
    fPen = BPoint(where.x + fFont.StringWidth(text, length), where.y);
    return;
  }
  float end = fFont.Draw(s.target, s.clip, where + s.offset, text, length, fHighColor);
  // The font returns the end in the target's coordinates; taking off the offset brings the pen
  // back into the view's own.
  fPen = BPoint(end - s.offset.x, where.y);
  Drew(s, BRect());  // the glyphs' extent is the font's business: all the view may have changed
}

void BView::Invalidate() {
  Invalidate(Bounds());
}

// Takes the view's own coordinates and reports only the part that can be seen. Views in a bitmap,
// or in nothing, have no window to redraw them.
void BView::Invalidate(BRect r) {
  if (fWindow == nullptr || !r.IsValid())
    return;
  BPoint o = OwnerOffset();
  fWindow->Invalidated(r.OffsetByCopy(o.x, o.y) & VisibleInOwner());
}

void BView::Sync() {
  if (fWindow != nullptr)
    fWindow->Sync();
}
