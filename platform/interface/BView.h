#pragma once

// A view: a rectangle of a window (or of a bitmap that accepts views) that
// draws itself and receives input.
//
// Views form a tree. A view's frame is in its parent's coordinates; its
// bounds are its own coordinates, left-top at (0, 0) unless scrolled. A
// view attached to a window is one of the window's handlers, so messages
// can target it, and it is used only with the window locked.
//
// Drawing is software rendering into the owner's pixels: the window's
// backing store or the bitmap's bits. Every drawing call is clipped to the
// part of the view its ancestors leave visible (and, inside Draw, to the
// area being updated). Invalidate marks an area; the window then erases it
// with each view's view colour (unless that is B_TRANSPARENT_32_BIT) and
// calls Draw on the views it touches, parents before children, and hands
// the finished frame to the display. Drawing outside Draw goes straight
// into the pixels and reaches the screen after the window's current
// message, or at Sync.
//
// Resizing modes say how a view follows its parent's size: each edge stays
// at its distance from the parent's left/top edge, its right/bottom edge,
// or its centre. FrameResized is called on views with B_FRAME_EVENTS.

#include <string>
#include <vector>

#include "platform/app/BHandler.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BRect.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/Rasterizer.h"

class BBitmap;
class BScrollBar;
class BWindow;

// Resizing modes: four nibbles, for the top, left, bottom and right edges,
// each naming what that edge keeps its distance to.
enum : uint32 {
  B_FOLLOW_NONE = 0,
  B_FOLLOW_LEFT = 0x0202,
  B_FOLLOW_RIGHT = 0x0404,
  B_FOLLOW_LEFT_RIGHT = 0x0204,
  B_FOLLOW_H_CENTER = 0x0505,
  B_FOLLOW_TOP = 0x1010,
  B_FOLLOW_BOTTOM = 0x3030,
  B_FOLLOW_TOP_BOTTOM = 0x1030,
  B_FOLLOW_V_CENTER = 0x5050,
  B_FOLLOW_ALL_SIDES = 0x1234,
  B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
  B_FULL_UPDATE_ON_RESIZE = 0x80000000,
  B_WILL_DRAW = 0x20000000,
  B_PULSE_NEEDED = 0x08000000,
  B_FRAME_EVENTS = 0x04000000,
  B_NAVIGABLE = 0x02000000,
  B_NAVIGABLE_JUMP = 0x01000000,
  B_SUBPIXEL_PRECISE = 0x00800000,
  B_DRAW_ON_CHILDREN = 0x00400000,
  B_INPUT_METHOD_AWARE = 0x00200000,
};

class BView : public BHandler {
public:
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  // Deletes the children; the view must have been removed from its parent
  // or window (deleting an attached view removes it first).
  ~BView() override;

  // The tree.
  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);
  bool RemoveSelf();
  int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
  BView* ChildAt(int32 index) const;
  BView* Parent() const { return fParent; }
  BView* FindView(const char* name) const;
  // The window, or null for a view that is not in one (also when it draws
  // into a bitmap).
  BWindow* Window() const { return fWindow; }

  // Hooks, on the owner's thread with it locked.
  virtual void AttachedToWindow() {}
  virtual void DetachedFromWindow() {}
  virtual void AllAttached() {}
  virtual void Draw(BRect updateRect);
  virtual void MouseDown(BPoint where);
  virtual void MouseUp(BPoint where);
  virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
  virtual void KeyDown(const char* bytes, int32 numBytes);
  virtual void KeyUp(const char* bytes, int32 numBytes);
  virtual void FrameMoved(BPoint newPosition);
  virtual void FrameResized(float newWidth, float newHeight);
  virtual void MakeFocus(bool focused = true);
  virtual void WindowActivated(bool active);
  void MessageReceived(BMessage* message) override;

  // Geometry.
  BRect Frame() const { return fFrame; }
  BRect Bounds() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
  void MoveBy(float dx, float dy);
  void ResizeTo(float width, float height);
  void ResizeBy(float dw, float dh);
  // Moves the bounds' left-top to where; the view's scroll bars follow.
  void ScrollTo(BPoint where);
  void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
  void ScrollBy(float dx, float dy);
  // The scroll bar that scrolls this view along posture, or NULL.
  BScrollBar* ScrollBar(orientation posture) const { return fScrollBars[posture == B_VERTICAL ? 1 : 0]; }
  uint32 ResizingMode() const { return fResizingMode; }
  void SetResizingMode(uint32 mode) { fResizingMode = mode; }
  uint32 Flags() const { return fFlags; }
  void SetFlags(uint32 flags) { fFlags = flags; }
  bool IsHidden() const;
  void Hide();
  void Show();

  BPoint ConvertToParent(BPoint p) const;
  BPoint ConvertFromParent(BPoint p) const;
  BRect ConvertToParent(BRect r) const;
  BRect ConvertFromParent(BRect r) const;
  // Screen coordinates need a window; without one they are the owner's
  // (the bitmap's) coordinates.
  BPoint ConvertToScreen(BPoint p) const;
  BPoint ConvertFromScreen(BPoint p) const;
  BRect ConvertToScreen(BRect r) const;
  BRect ConvertFromScreen(BRect r) const;

  // The pointer in view coordinates and the buttons held.
  // checkMessageQueue is accepted for compatibility; the state is always
  // the display's current one.
  void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

  // Focus.
  bool IsFocus() const;

  // Colours and state.
  void SetViewColor(rgb_color c);
  void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor(rgb_color{r, g, b, a}); }
  rgb_color ViewColor() const { return fViewColor; }
  void SetHighColor(rgb_color c) { fHighColor = c; }
  void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fHighColor = rgb_color{r, g, b, a}; }
  rgb_color HighColor() const { return fHighColor; }
  void SetLowColor(rgb_color c) { fLowColor = c; }
  void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fLowColor = rgb_color{r, g, b, a}; }
  rgb_color LowColor() const { return fLowColor; }
  void SetDrawingMode(drawing_mode mode) { fDrawingMode = mode; }
  drawing_mode DrawingMode() const { return fDrawingMode; }
  void SetFont(const BFont* font);
  void GetFont(BFont* font) const;
  void SetFontSize(float size) { fFont.SetSize(size); }
  void GetFontHeight(font_height* height) const { fFont.GetHeight(height); }
  float StringWidth(const char* text) const { return fFont.StringWidth(text); }
  float StringWidth(const char* text, int32 length) const { return fFont.StringWidth(text, length); }
  void MovePenTo(BPoint p) { fPen = p; }
  void MovePenTo(float x, float y) { fPen = BPoint(x, y); }
  BPoint PenLocation() const { return fPen; }

  // Drawing, in view coordinates.
  void FillRect(BRect r, pattern p = B_SOLID_HIGH);
  void StrokeRect(BRect r, pattern p = B_SOLID_HIGH);
  void StrokeLine(BPoint to, pattern p = B_SOLID_HIGH);
  void StrokeLine(BPoint from, BPoint to, pattern p = B_SOLID_HIGH);
  void DrawBitmap(const BBitmap* bitmap);
  void DrawBitmap(const BBitmap* bitmap, BPoint where);
  void DrawBitmap(const BBitmap* bitmap, BRect dest);
  void DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest);
  void DrawString(const char* text);
  void DrawString(const char* text, BPoint where);
  void DrawString(const char* text, int32 length, BPoint where);

  // Update.
  void Invalidate();
  void Invalidate(BRect r);
  // Puts what has been drawn on the screen (a window's view) or makes it
  // complete in the bitmap (a bitmap's view: drawing is immediate, so this
  // returns at once).
  void Sync();
  void Flush() { Sync(); }

private:
  friend class BWindow;
  friend class BBitmap;
  friend class BScrollBar;

  // Where this view's drawing goes: target pixels, the offset of the view's
  // coordinates in them, and the visible clip.
  struct Surface {
    raster::Target target;
    BPoint offset;
    raster::Clip clip;
    bool valid = false;
  };
  Surface SurfaceFor() const;
  // The view's visible part in owner coordinates (its and its ancestors'
  // frames); invalid when nothing is visible.
  BRect VisibleInOwner() const;
  BPoint OwnerOffset() const;
  // Tells the window (if any) which of its pixels a drawing call into s
  // may have changed: those of area (view coordinates; invalid: all) that
  // the clip lets through.
  void Drew(const Surface& s, BRect area);
  void SetOwner(BWindow* window, BBitmap* bitmap);
  void ParentResized(float dw, float dh);
  BView* ViewAt(BPoint ownerPoint);
  pattern PickColor(pattern p, rgb_color* c) const;

  BRect fFrame;
  BPoint fOrigin;  // bounds' left-top
  BScrollBar* fScrollBars[2] = {nullptr, nullptr};  // horizontal, vertical
  uint32 fResizingMode;
  uint32 fFlags;
  bool fHidden = false;
  BView* fParent = nullptr;
  std::vector<BView*> fChildren;
  BWindow* fWindow = nullptr;
  BBitmap* fBitmap = nullptr;
  rgb_color fViewColor{255, 255, 255, 255};
  rgb_color fHighColor{0, 0, 0, 255};
  rgb_color fLowColor{255, 255, 255, 255};
  drawing_mode fDrawingMode = B_OP_COPY;
  BFont fFont;
  BPoint fPen;
  // Set while the window runs this view's Draw: drawing is clipped to it.
  const raster::Clip* fUpdateClip = nullptr;
};
