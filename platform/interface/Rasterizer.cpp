#include "platform/interface/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/support/ChannelBits.h"

namespace raster {

namespace {

// Pictures of at least this many pixels are scaled by several threads.
constexpr int64 kParallelPixels = 4 << 20;

inline bool Blends(drawing_mode mode) {
  return mode == B_OP_ALPHA || mode == B_OP_OVER;
}

inline bool HasAlpha(color_space space) {
  return space == B_RGBA32 || space == B_RGBA15;
}

// Writes one B_RGB32 pixel px (blue, green, red, alpha) at d.
inline void Put(uint8* d, const uint8* px, drawing_mode mode, bool alpha) {
  if (!alpha || !Blends(mode)) {
    std::memcpy(d, px, 4);
    return;
  }
  uint32 a = px[3];
  if (a == 0)
    return;
  if (a == 255 || mode == B_OP_OVER) {
    std::memcpy(d, px, 4);
    return;
  }
  for (int c = 0; c < 3; c++)
    d[c] = static_cast<uint8>((px[c] * a + d[c] * (255 - a) + 127) / 255);
  d[3] = static_cast<uint8>(std::max<uint32>(d[3], a));
}

using channel_bits::Expand5;
using channel_bits::Expand6;

// One source row as B_RGB32 pixels. Rows already in that layout are used
// in place; others are converted into buffer.
const uint8* RowOf(const Source& s, int32 y, std::vector<uint8>& buffer) {
  const uint8* row = s.bits + static_cast<size_t>(y) * s.bytesPerRow;
  if (s.space == B_RGB32 || s.space == B_RGBA32)
    return row;
  buffer.resize(static_cast<size_t>(s.width) * 4);
  uint8* out = buffer.data();
  for (int32 x = 0; x < s.width; x++, out += 4) {
    switch (s.space) {
      case B_RGB15:
      case B_RGBA15: {
        uint32 v = row[x * 2] | (row[x * 2 + 1] << 8);
        out[0] = Expand5(v & 31);
        out[1] = Expand5((v >> 5) & 31);
        out[2] = Expand5((v >> 10) & 31);
        out[3] = s.space == B_RGBA15 ? ((v & 0x8000) ? 255 : 0) : 255;
        break;
      }
      case B_RGB16: {
        uint32 v = row[x * 2] | (row[x * 2 + 1] << 8);
        out[0] = Expand5(v & 31);
        out[1] = Expand6((v >> 5) & 63);
        out[2] = Expand5((v >> 11) & 31);
        out[3] = 255;
        break;
      }
      case B_RGB24:
        out[0] = row[x * 3];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3 + 2];
        out[3] = 255;
        break;
      case B_CMAP8: {
        uint8 i = row[x];
        rgb_color c = s.palette ? s.palette[i] : rgb_color{i, i, i, 255};
        out[0] = c.blue;
        out[1] = c.green;
        out[2] = c.red;
        out[3] = 255;
        break;
      }
      case B_GRAY8:
        out[0] = out[1] = out[2] = row[x];
        out[3] = 255;
        break;
      case B_GRAY1: {
        uint8 v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        out[0] = out[1] = out[2] = v;
        out[3] = 255;
        break;
      }
      default:
        std::memset(out, 0, 4);
        break;
    }
  }
  return buffer.data();
}

bool SourceUsable(const Source& s) {
  return s.bits != nullptr && s.width > 0 && s.height > 0 && s.bytesPerRow > 0;
}

// The source pixels that target pixel i of an axis (size dst) takes from a
// source axis of size src, with their weights (summing to 1).
struct Tap {
  int32 index;
  double weight;
};

void TapsOf(int32 i, int32 src, int32 dst, std::vector<Tap>& taps) {
  taps.clear();
  if (src == dst) {
    taps.push_back({i, 1.0});
  } else if (dst < src) {
    // Area average: the target pixel covers [a, b) of the source.
    double scale = static_cast<double>(src) / dst;
    double a = i * scale, b = (i + 1) * scale;
    int32 first = static_cast<int32>(std::floor(a));
    int32 last = std::min(src - 1, static_cast<int32>(std::ceil(b)) - 1);
    for (int32 p = first; p <= last; p++) {
      double w = (std::min(b, p + 1.0) - std::max(a, static_cast<double>(p))) / scale;
      if (w > 0)
        taps.push_back({p, w});
    }
  } else {
    // Linear between the two source pixels whose centres are nearest.
    double pos = (i + 0.5) * src / dst - 0.5;
    pos = std::clamp(pos, 0.0, static_cast<double>(src - 1));
    int32 p0 = static_cast<int32>(std::floor(pos));
    double f = pos - p0;
    if (p0 >= src - 1 || f == 0)
      taps.push_back({p0, 1.0});
    else {
      taps.push_back({p0, 1.0 - f});
      taps.push_back({p0 + 1, f});
    }
  }
}

// The weight table of one axis, for the target pixels [from, to] of an
// axis of size dst. Weights are single precision, not rounded to a
// fixed-point grid: such a grid cannot hold 1/500 closely, and the rounding
// of hundreds of small weights piles up on one pixel.
struct Axis {
  struct Entry {
    int32 first;
    int32 count;
    int32 offset;  // into weights
    // The taps between the first and the last all weigh the same (source
    // pixels wholly inside an area-averaged target pixel), so they can be
    // summed unweighted and the sum weighted once.
    bool evenInside;
  };
  std::vector<Entry> entries;
  std::vector<float> weights;

  // scale multiplies every weight (1/255 for premultiplied rows).
  void Build(int32 src, int32 dst, int32 from, int32 to, double scale = 1.0) {
    std::vector<Tap> taps;
    entries.clear();
    weights.clear();
    for (int32 i = from; i <= to; i++) {
      TapsOf(i, src, dst, taps);
      Entry e{taps.front().index, static_cast<int32>(taps.size()), static_cast<int32>(weights.size()),
              taps.size() >= 3};
      for (size_t k = 2; e.evenInside && k + 1 < taps.size(); k++)
        e.evenInside = taps[k].weight == taps[1].weight;
      entries.push_back(e);
      for (const Tap& tap : taps)
        weights.push_back(static_cast<float>(tap.weight * scale));
    }
  }
};

// The hot loops of scaling, built twice: for processors with AVX2 and for
// the x86-64 baseline; the loader picks one once. Sanitizer builds get the
// baseline only: their runtime is not ready when the loader resolves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
#define ZIV_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZIV_CLONES
#endif

// acc = w * row (first) or acc += w * row, over n lanes.
template <typename T>
ZIV_CLONES void AddWeightedRow(float* __restrict acc, const T* __restrict row, size_t n, float w, bool first) {
  if (first) {
    for (size_t i = 0; i < n; i++)
      acc[i] = w * static_cast<float>(row[i]);
  } else {
    for (size_t i = 0; i < n; i++)
      acc[i] += w * static_cast<float>(row[i]);
  }
}

// sum = row (first) or sum += row, over n lanes, in integers.
template <typename T, typename S>
ZIV_CLONES void AddRow(S* __restrict sum, const T* __restrict row, size_t n, bool first) {
  if (first) {
    for (size_t i = 0; i < n; i++)
      sum[i] = row[i];
  } else {
    for (size_t i = 0; i < n; i++)
      sum[i] = static_cast<S>(sum[i] + row[i]);
  }
}

// acc += w * sum, over n lanes.
template <typename S>
ZIV_CLONES void AddWeightedSum(float* __restrict acc, const S* __restrict sum, size_t n, float w) {
  for (size_t i = 0; i < n; i++)
    acc[i] += w * static_cast<float>(sum[i]);
}

// The vertical pass of one target row: the source rows of entry e combined
// into acc over n lanes, rowOf(y) giving source row y as lanes of T. When
// the rows inside the entry weigh the same, addInside(y, first) adds row y
// to sum instead, in integers of S (exact, and wider vectors than floats),
// in runs short enough that no sum can wrap, and each run's sum is weighted
// once; only the two partly covered rows at the edges are weighted one by
// one.
template <typename T, typename S, typename RowFn, typename AddFn>
void CombineRows(float* acc, const S* sum, const Axis::Entry& e, const float* weights, size_t n, RowFn rowOf,
                 AddFn addInside) {
  constexpr int32 kRun = std::numeric_limits<S>::max() / std::numeric_limits<T>::max();
  if (!e.evenInside) {
    for (int32 k = 0; k < e.count; k++)
      AddWeightedRow(acc, rowOf(e.first + k), n, weights[k], k == 0);
    return;
  }
  // The last row comes last: the next target row starts with it.
  const int32 last = e.count - 1;
  AddWeightedRow(acc, rowOf(e.first), n, weights[0], true);
  for (int32 k = 1, run = 0; k < last; k++) {
    addInside(e.first + k, run == 0);
    if (++run == kRun || k == last - 1) {
      AddWeightedSum(acc, sum, n, weights[1]);
      run = 0;
    }
  }
  AddWeightedRow(acc, rowOf(e.first + last), n, weights[last], false);
}

// Four channels of one pixel in floating point.
typedef float Lanes4 __attribute__((vector_size(16)));
// Four channels as 32-bit integers.
typedef int32 Ints4 __attribute__((vector_size(16)));

// The weighted sum of one target pixel's taps in a combined source row.
inline Lanes4 SumTaps(const float* row, int32 origin, const Axis::Entry& e, const float* weights) {
  const float* sp = row + static_cast<size_t>(e.first - origin) * 4;
  const float* wk = weights + e.offset;
  Lanes4 sum = {0, 0, 0, 0};
  for (int32 k = 0; k < e.count; k++, sp += 4) {
    Lanes4 v;
    std::memcpy(&v, sp, sizeof v);
    sum += wk[k] * v;
  }
  return sum;
}

// One target row from a combined source row that starts at source column
// origin: each pixel the weighted sum of its taps, as four floats.
ZIV_CLONES void ReduceRow(float* __restrict out, const float* __restrict row, int32 origin, const Axis::Entry* e,
                          const float* weights, int32 cols) {
  for (int32 c = 0; c < cols; c++, e++, out += 4) {
    const Lanes4 sum = SumTaps(row, origin, *e, weights);
    std::memcpy(out, &sum, sizeof sum);
  }
}

// The same rounded to bytes, as B_RGB32 pixels.
ZIV_CLONES void ReduceRowToBytes(uint8* __restrict out, const float* __restrict row, int32 origin,
                                 const Axis::Entry* e, const float* weights, int32 cols) {
  const Lanes4 zero = {0, 0, 0, 0}, top = {255, 255, 255, 255}, half = {0.5f, 0.5f, 0.5f, 0.5f};
  for (int32 c = 0; c < cols; c++, e++, out += 4) {
    Lanes4 v = SumTaps(row, origin, *e, weights) + half;
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    const Ints4 i = __builtin_convertvector(v, Ints4);
    out[0] = static_cast<uint8>(i[0]);
    out[1] = static_cast<uint8>(i[1]);
    out[2] = static_cast<uint8>(i[2]);
    out[3] = static_cast<uint8>(i[3]);
  }
}

// A channel value rounded to a byte.
inline uint8 ToByte(double v) {
  return static_cast<uint8>(std::clamp(v + 0.5, 0.0, 255.0));
}

// A premultiplied pixel (colour channels 0..255 already scaled by alpha,
// alpha 0..255) drawn at d, as the reference draws it. B_OP_ALPHA blends
// it over d; B_OP_OVER leaves d where its alpha rounds to 0 and otherwise
// writes its straight colour and alpha.
inline void PutPremultiplied(uint8* d, const double* px, drawing_mode mode) {
  const double a = std::clamp(px[3], 0.0, 255.0);
  const uint8 a8 = ToByte(a);
  if (a8 == 0)
    return;
  if (mode == B_OP_OVER) {
    for (int c = 0; c < 3; c++)
      d[c] = ToByte(px[c] * 255.0 / a);
    d[3] = a8;
    return;
  }
  const double rest = (255.0 - a) / 255.0;
  for (int c = 0; c < 3; c++)
    d[c] = ToByte(px[c] + d[c] * rest);
  d[3] = std::max(d[3], a8);
}

// A row of premultiplied pixels drawn at d as PutPremultiplied draws
// them, in single precision.
ZIV_CLONES void PutPremultipliedRow(uint8* __restrict d, const float* __restrict px, int32 cols,
                                    drawing_mode mode) {
  const Lanes4 zero = {0, 0, 0, 0}, top = {255, 255, 255, 255}, half = {0.5f, 0.5f, 0.5f, 0.5f};
  for (int32 x = 0; x < cols; x++, d += 4, px += 4) {
    Lanes4 v;
    std::memcpy(&v, px, sizeof v);
    const float a = std::clamp(v[3], 0.0f, 255.0f);
    if (a < 0.5f)
      continue;  // rounds to fully transparent
    if (mode == B_OP_OVER) {
      v *= 255.0f / a;
      v[3] = a;
    } else {
      const Lanes4 under = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]), 0};
      v += under * ((255.0f - a) * (1.0f / 255.0f));
      v[3] = std::max(static_cast<float>(d[3]), a);
    }
    v += half;
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    const Ints4 i = __builtin_convertvector(v, Ints4);
    d[0] = static_cast<uint8>(i[0]);
    d[1] = static_cast<uint8>(i[1]);
    d[2] = static_cast<uint8>(i[2]);
    d[3] = static_cast<uint8>(i[3]);
  }
}

typedef uint8 Bytes16 __attribute__((vector_size(16)));
typedef uint16 Words16 __attribute__((vector_size(32)));
typedef uint32 Pixels4 __attribute__((vector_size(16)));
typedef uint16 Words8 __attribute__((vector_size(16)));
typedef uint32 Longs8 __attribute__((vector_size(32)));

// Four straight-alpha B_RGB32 pixels made premultiplied: colour channels
// c * a, alpha a * 255, all 0..65025 (weights of scale 1/255 bring them
// back to 0..255). Each pixel's alpha is spread over its four bytes by a
// multiplication, so no byte shuffle is needed.
inline void PremultiplyFour(const uint8* in, Words16* out) {
  Pixels4 v;
  std::memcpy(&v, in, sizeof v);
  const Pixels4 alpha = (v >> 24) * 0x01010101u;
  const Pixels4 colour = v | 0xff000000u;  // the alpha lane times 255
  *out = __builtin_convertvector((Bytes16)colour, Words16) * __builtin_convertvector((Bytes16)alpha, Words16);
}

inline void PremultiplyOne(const uint8* in, uint16* out) {
  const uint32 a = in[3];
  out[0] = static_cast<uint16>(in[0] * a);
  out[1] = static_cast<uint16>(in[1] * a);
  out[2] = static_cast<uint16>(in[2] * a);
  out[3] = static_cast<uint16>(a * 255);
}

// A row of pixels made premultiplied.
ZIV_CLONES void Premultiply(const uint8* __restrict in, int32 pixels, uint16* __restrict out) {
  int32 x = 0;
  for (; x + 4 <= pixels; x += 4, in += 16, out += 16) {
    Words16 p;
    PremultiplyFour(in, &p);
    std::memcpy(out, &p, sizeof p);
  }
  for (; x < pixels; x++, in += 4, out += 4)
    PremultiplyOne(in, out);
}

// sum = the row premultiplied (first) or sum += it: AddRow without storing
// the premultiplied row in between.
ZIV_CLONES void AddPremultipliedRow(uint32* __restrict sum, const uint8* __restrict in, int32 pixels, bool first) {
  int32 x = 0;
  for (; x + 4 <= pixels; x += 4, in += 16, sum += 16) {
    Words16 p;
    PremultiplyFour(in, &p);
    // In halves: vectors as wide as the widest registers.
    Words8 halves[2];
    std::memcpy(halves, &p, sizeof p);
    for (int h = 0; h < 2; h++) {
      Longs8 q = __builtin_convertvector(halves[h], Longs8);
      if (!first) {
        Longs8 old;
        std::memcpy(&old, sum + 8 * h, sizeof old);
        q += old;
      }
      std::memcpy(sum + 8 * h, &q, sizeof q);
    }
  }
  for (; x < pixels; x++, in += 4, sum += 4) {
    uint16 p[4];
    PremultiplyOne(in, p);
    for (int c = 0; c < 4; c++)
      sum[c] = first ? p[c] : sum[c] + p[c];
  }
}

struct Placement {
  int32 x0, y0, w, h;      // target pixels of the whole destination
  int32 cx0, cy0, cx1, cy1;  // its visible part
};

bool Place(const Target& t, const Clip& clip, BRect dest, Placement& p) {
  p.x0 = PixelOf(dest.left);
  p.y0 = PixelOf(dest.top);
  int32 x1 = PixelOf(dest.right), y1 = PixelOf(dest.bottom);
  p.w = x1 - p.x0 + 1;
  p.h = y1 - p.y0 + 1;
  if (p.w <= 0 || p.h <= 0)
    return false;
  Clip c = clip & WholeTarget(t);
  p.cx0 = std::max(p.x0, c.left);
  p.cy0 = std::max(p.y0, c.top);
  p.cx1 = std::min(x1, c.right);
  p.cy1 = std::min(y1, c.bottom);
  return p.cx0 <= p.cx1 && p.cy0 <= p.cy1;
}

}  // namespace

Clip Clip::operator&(const Clip& o) const {
  return Clip{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
}

Clip WholeTarget(const Target& t) {
  return Clip{0, 0, t.width - 1, t.height - 1};
}

int32 PixelOf(float v) {
  return static_cast<int32>(std::floor(v + 0.5f));
}

void BlendPixel(uint8* p, rgb_color c, uint32 coverage) {
  if (coverage == 0)
    return;
  uint32 a = coverage * c.alpha / 255;
  if (a >= 255) {
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
    p[3] = 255;
    return;
  }
  p[0] = static_cast<uint8>((c.blue * a + p[0] * (255 - a) + 127) / 255);
  p[1] = static_cast<uint8>((c.green * a + p[1] * (255 - a) + 127) / 255);
  p[2] = static_cast<uint8>((c.red * a + p[2] * (255 - a) + 127) / 255);
  p[3] = static_cast<uint8>(std::max<uint32>(p[3], a));
}

void FillRect(const Target& t, const Clip& clip, BRect r, rgb_color c, drawing_mode mode) {
  if (t.bits == nullptr)
    return;
  Clip all = clip & WholeTarget(t);
  int32 x0 = std::max(PixelOf(r.left), all.left);
  int32 y0 = std::max(PixelOf(r.top), all.top);
  int32 x1 = std::min(PixelOf(r.right), all.right);
  int32 y1 = std::min(PixelOf(r.bottom), all.bottom);
  if (x0 > x1 || y0 > y1)
    return;
  const uint8 px[4] = {c.blue, c.green, c.red, c.alpha};
  bool blend = Blends(mode) && c.alpha != 255;
  for (int32 y = y0; y <= y1; y++) {
    uint8* d = t.bits + static_cast<size_t>(y) * t.bytesPerRow + x0 * 4;
    if (blend) {
      for (int32 x = x0; x <= x1; x++, d += 4)
        Put(d, px, mode, true);
    } else {
      uint32 v;
      std::memcpy(&v, px, 4);
      uint32* d32 = reinterpret_cast<uint32*>(d);
      std::fill(d32, d32 + (x1 - x0 + 1), v);
    }
  }
}

void StrokeLine(const Target& t, const Clip& clip, BPoint a, BPoint b, rgb_color c, drawing_mode mode) {
  if (t.bits == nullptr)
    return;
  Clip all = clip & WholeTarget(t);
  if (all.IsEmpty())
    return;
  int32 x0 = PixelOf(a.x), y0 = PixelOf(a.y), x1 = PixelOf(b.x), y1 = PixelOf(b.y);
  const uint8 px[4] = {c.blue, c.green, c.red, c.alpha};
  // Bresenham; lines far longer than the target are walked only where they
  // can touch it, so a hostile coordinate cannot make this loop forever.
  int64 dx = std::abs(static_cast<int64>(x1) - x0), dy = -std::abs(static_cast<int64>(y1) - y0);
  int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64 err = dx + dy;
  int64 steps = std::max(dx, -dy);
  if (steps > 4 * static_cast<int64>(t.width + t.height) + 16) {
    // Clip the line to a box around the target first.
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    double lo = 0, hi = 1;
    const double bx0 = all.left - 1, bx1 = all.right + 1, by0 = all.top - 1, by1 = all.bottom + 1;
    auto edge = [&](double p, double q) {
      if (p == 0)
        return q >= 0;
      double r = q / p;
      if (p < 0) {
        if (r > hi) return false;
        if (r > lo) lo = r;
      } else {
        if (r < lo) return false;
        if (r < hi) hi = r;
      }
      return true;
    };
    double ddx = fx1 - fx0, ddy = fy1 - fy0;
    if (!edge(-ddx, fx0 - bx0) || !edge(ddx, bx1 - fx0) || !edge(-ddy, fy0 - by0) || !edge(ddy, by1 - fy0))
      return;
    StrokeLine(t, clip, BPoint(fx0 + lo * ddx, fy0 + lo * ddy), BPoint(fx0 + hi * ddx, fy0 + hi * ddy), c, mode);
    return;
  }
  for (;;) {
    if (all.Contains(x0, y0))
      Put(t.bits + static_cast<size_t>(y0) * t.bytesPerRow + x0 * 4, px, mode, c.alpha != 255);
    if (x0 == x1 && y0 == y1)
      break;
    int64 e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

namespace {

// Whether every one of the pixels has alpha 255: blending such a row is a
// copy (a photograph decoded with an alpha channel is opaque throughout).
ZIV_CLONES bool Opaque(const uint8* __restrict px, int32 pixels) {
  uint8 all = 255;
  for (int32 x = 0; x < pixels; x++)
    all &= px[x * 4 + 3];
  return all == 255;
}

}  // namespace

void CopyBitmap(const Target& t, const Clip& clip, const Source& s, BPoint at, drawing_mode mode) {
  if (t.bits == nullptr || !SourceUsable(s))
    return;
  Placement p;
  BRect dest(at.x, at.y, at.x + s.width - 1, at.y + s.height - 1);
  // Round the corner once so the copy is never stretched by rounding.
  dest.left = PixelOf(at.x);
  dest.top = PixelOf(at.y);
  dest.right = dest.left + s.width - 1;
  dest.bottom = dest.top + s.height - 1;
  if (!Place(t, clip, dest, p))
    return;
  std::vector<uint8> buffer;
  bool alpha = HasAlpha(s.space);
  for (int32 y = p.cy0; y <= p.cy1; y++) {
    const uint8* row = RowOf(s, y - p.y0, buffer) + (p.cx0 - p.x0) * 4;
    uint8* d = t.bits + static_cast<size_t>(y) * t.bytesPerRow + p.cx0 * 4;
    if (!alpha || !Blends(mode) || Opaque(row, p.cx1 - p.cx0 + 1)) {
      std::memcpy(d, row, static_cast<size_t>(p.cx1 - p.cx0 + 1) * 4);
    } else {
      for (int32 x = p.cx0; x <= p.cx1; x++, d += 4, row += 4)
        Put(d, row, mode, true);
    }
  }
}

void ScaleBitmapReference(const Target& t, const Clip& clip, const Source& s, BRect dest, drawing_mode mode) {
  if (t.bits == nullptr || !SourceUsable(s))
    return;
  Placement p;
  if (!Place(t, clip, dest, p))
    return;
  std::vector<Tap> tx, ty;
  std::vector<uint8> buffer;
  // Straight alpha is averaged weighted by alpha (premultiplied), so that
  // the colour under a transparent pixel never shows.
  const bool premultiplied = HasAlpha(s.space) && Blends(mode);
  for (int32 y = p.cy0; y <= p.cy1; y++) {
    TapsOf(y - p.y0, s.height, p.h, ty);
    for (int32 x = p.cx0; x <= p.cx1; x++) {
      TapsOf(x - p.x0, s.width, p.w, tx);
      double sum[4] = {0, 0, 0, 0};
      for (const Tap& a : ty) {
        const uint8* row = RowOf(s, a.index, buffer);
        for (const Tap& b : tx) {
          const uint8* px = row + b.index * 4;
          const double w = a.weight * b.weight;
          const double alpha = premultiplied ? px[3] / 255.0 : 1.0;
          for (int c = 0; c < 3; c++)
            sum[c] += w * alpha * px[c];
          sum[3] += w * px[3];
        }
      }
      uint8* d = t.bits + static_cast<size_t>(y) * t.bytesPerRow + x * 4;
      if (premultiplied) {
        PutPremultiplied(d, sum, mode);
      } else {
        for (int c = 0; c < 4; c++)
          d[c] = ToByte(sum[c]);
      }
    }
  }
}

void ScaleBitmap(const Target& t, const Clip& clip, const Source& s, BRect dest, drawing_mode mode) {
  if (t.bits == nullptr || !SourceUsable(s))
    return;
  Placement p;
  if (!Place(t, clip, dest, p))
    return;
  if (p.w == s.width && p.h == s.height) {
    CopyBitmap(t, clip, s, BPoint(p.x0, p.y0), mode);
    return;
  }
  // Straight alpha drawn blended is scaled premultiplied, as the reference
  // does: each source row becomes 16-bit c * a, and the vertical weights
  // take the 1/255.
  const bool premultiplied = HasAlpha(s.space) && Blends(mode);
  Axis ax, ay;
  ax.Build(s.width, p.w, p.cx0 - p.x0, p.cx1 - p.x0);
  ay.Build(s.height, p.h, p.cy0 - p.y0, p.cy1 - p.y0, premultiplied ? 1.0 / 255.0 : 1.0);
  const int32 cols = p.cx1 - p.cx0 + 1;
  // The source columns the visible target columns reach.
  const int32 srcX0 = ax.entries.front().first;
  const int32 srcX1 = ax.entries.back().first + ax.entries.back().count - 1;
  const int32 srcPixels = srcX1 - srcX0 + 1;
  const size_t srcLanes = static_cast<size_t>(srcPixels) * 4;

  // Per target row: first the source rows it covers are combined
  // vertically over the whole width (loops over contiguous lanes that the
  // compiler vectorises, and the only pass that reads the whole picture);
  // then that one row is reduced horizontally. Sums are kept in floats or
  // in integers wide enough for them, so no ratio can make them wrap. Rows
  // are independent, so a large picture is shared out in bands among a few
  // threads; each writes only its own target rows. A band needs a few rows
  // of the source's width, however many source rows a target row covers.
  auto band = [&](int32 from, int32 to) {
    std::vector<float> acc(srcLanes);
    std::vector<float> line(premultiplied ? static_cast<size_t>(cols) * 4 : 0);
    std::vector<uint16> sum8(premultiplied ? 0 : srcLanes);
    std::vector<uint32> sum16(premultiplied ? srcLanes : 0);
    // The last two source rows made ready (converted, premultiplied), kept
    // by parity: neighbouring target rows share the rows at their edges
    // (both their rows when enlarging), and each is then made ready once.
    int32 readyY[2] = {-1, -1};
    const uint8* ready8[2] = {nullptr, nullptr};
    std::vector<uint8> converted[2];
    std::vector<uint16> wide[2];
    auto row8 = [&](int32 y) {
      const int32 slot = y & 1;
      if (readyY[slot] != y) {
        ready8[slot] = RowOf(s, y, converted[slot]) + static_cast<size_t>(srcX0) * 4;
        readyY[slot] = y;
      }
      return ready8[slot];
    };
    auto row16 = [&](int32 y) {
      const int32 slot = y & 1;
      if (readyY[slot] != y) {
        wide[slot].resize(srcLanes);
        Premultiply(RowOf(s, y, converted[0]) + static_cast<size_t>(srcX0) * 4, srcPixels, wide[slot].data());
        readyY[slot] = y;
      }
      return static_cast<const uint16*>(wide[slot].data());
    };
    for (int32 y = from; y <= to; y++) {
      const Axis::Entry& ey = ay.entries[y - p.cy0];
      const float* wy = &ay.weights[ey.offset];
      uint8* d = t.bits + static_cast<size_t>(y) * t.bytesPerRow + p.cx0 * 4;
      if (premultiplied) {
        CombineRows<uint16>(acc.data(), sum16.data(), ey, wy, srcLanes, row16, [&](int32 sy, bool first) {
          AddPremultipliedRow(sum16.data(), RowOf(s, sy, converted[0]) + static_cast<size_t>(srcX0) * 4, srcPixels,
                              first);
        });
        ReduceRow(line.data(), acc.data(), srcX0, ax.entries.data(), ax.weights.data(), cols);
        PutPremultipliedRow(d, line.data(), cols, mode);
      } else {
        CombineRows<uint8>(acc.data(), sum8.data(), ey, wy, srcLanes, row8,
                           [&](int32 sy, bool first) { AddRow(sum8.data(), row8(sy), srcLanes, first); });
        ReduceRowToBytes(d, acc.data(), srcX0, ax.entries.data(), ax.weights.data(), cols);
      }
    }
  };
  // Bands as long as the picture is large, however few target rows it
  // gives: a thumbnail of a large photo is as much work as a full screen.
  const int32 rows = p.cy1 - p.cy0 + 1;
  const int64 work = static_cast<int64>(s.width) * s.height;
  int32 threads = 1;
  if (work >= kParallelPixels)
    threads = std::min(rows, static_cast<int32>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 4u)));
  if (threads == 1) {
    band(p.cy0, p.cy1);
    return;
  }
  std::vector<std::thread> helpers;
  int32 per = (rows + threads - 1) / threads;
  for (int32 i = 1; i < threads; i++) {
    int32 from = p.cy0 + i * per, to = std::min(p.cy1, from + per - 1);
    if (from <= to)
      helpers.emplace_back(band, from, to);
  }
  band(p.cy0, std::min(p.cy1, p.cy0 + per - 1));
  for (std::thread& h : helpers)
    h.join();
}

}  // namespace raster
