#pragma once

// The software rasteriser behind every view: fills, 1-pixel lines and
// bitmap copies and scales into 32-bit blue-green-red-alpha pixels.
//
// Coordinates are the target's pixels, already offset by the caller from
// the view's coordinates. Pixel edges are inclusive, as rectangles are: a
// fill of (0, 0, 9, 9) covers 10 x 10 pixels. Fractional coordinates are
// rounded to the nearest pixel (halves go right and down). Everything is
// clipped to a rectangle of target pixels that the caller gives (the view's
// visible part); nothing is ever written outside it.
//
// Scaling a bitmap into a rectangle works per axis: an axis that shrinks
// averages the source area each target pixel covers, an axis that grows
// interpolates linearly between the two nearest source pixels, an axis of
// equal size copies. A source with alpha drawn in B_OP_ALPHA or B_OP_OVER
// is averaged weighted by its alpha (premultiplied), so the colour stored
// under transparent pixels never shows at the edges of what is opaque.
// ScaleBitmap is the fast path (single-precision weights, integer sums
// wide enough for any ratio, vectorised loops, large pictures shared out
// in row bands among up to four threads that it joins before returning);
// ScaleBitmapReference computes the same in double precision and is what
// the tests hold the fast path to (within one level per channel).

#include "platform/interface/BRect.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/InterfaceDefs.h"

namespace raster {

// A B_RGB32 pixel buffer to draw into.
struct Target {
  uint8* bits = nullptr;
  int32 width = 0;
  int32 height = 0;
  int32 bytesPerRow = 0;
};

// An integer clip rectangle, inclusive; empty when right < left.
struct Clip {
  int32 left = 0, top = 0, right = -1, bottom = -1;
  bool IsEmpty() const { return right < left || bottom < top; }
  bool Contains(int32 x, int32 y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  Clip operator&(const Clip& o) const;
};

// Pixels to draw from: any of the bitmap layouts the platform stores.
struct Source {
  const uint8* bits = nullptr;
  int32 width = 0;
  int32 height = 0;
  int32 bytesPerRow = 0;
  color_space space = B_RGB32;
  const rgb_color* palette = nullptr;  // 256 entries, for B_CMAP8
};

// The clip that covers the whole target.
Clip WholeTarget(const Target& t);

// Rounds a coordinate to its pixel.
int32 PixelOf(float v);

// Fills the pixels of r in colour c. B_OP_ALPHA and B_OP_OVER blend by c's
// alpha; every other mode writes c.
void FillRect(const Target& t, const Clip& clip, BRect r, rgb_color c, drawing_mode mode);

// A 1-pixel line from a to b, both end pixels included.
void StrokeLine(const Target& t, const Clip& clip, BPoint a, BPoint b, rgb_color c, drawing_mode mode);

// Copies the source unscaled with its left-top pixel at `at` (rounded).
void CopyBitmap(const Target& t, const Clip& clip, const Source& s, BPoint at, drawing_mode mode);

// Scales the whole source into the pixels of dest (see above).
void ScaleBitmap(const Target& t, const Clip& clip, const Source& s, BRect dest, drawing_mode mode);
void ScaleBitmapReference(const Target& t, const Clip& clip, const Source& s, BRect dest, drawing_mode mode);

// Blends colour c with coverage (0..255) into the pixel at p.
void BlendPixel(uint8* p, rgb_color c, uint32 coverage);

}  // namespace raster
