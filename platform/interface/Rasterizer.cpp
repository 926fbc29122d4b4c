#include "platform/interface/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/support/ChannelBits.h"

namespace raster {

namespace {

// Fixed-point scale of one axis' weights: the weights of a target pixel
// sum to exactly kOne.
constexpr int32 kWeightBits = 12;
constexpr int32 kOne = 1 << kWeightBits;
constexpr int32 kVerticalBits = 8;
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

// The fixed-point weight table of one axis, for the target pixels
// [from, to] of an axis of size dst.
struct Axis {
  struct Entry {
    int32 first;
    int32 count;
    int32 offset;  // into weights
  };
  std::vector<Entry> entries;
  std::vector<int32> weights;

  void Build(int32 src, int32 dst, int32 from, int32 to, int32 bits = kWeightBits) {
    const int32 one = 1 << bits;
    std::vector<Tap> taps;
    entries.clear();
    weights.clear();
    for (int32 i = from; i <= to; i++) {
      TapsOf(i, src, dst, taps);
      Entry e{taps.front().index, static_cast<int32>(taps.size()), static_cast<int32>(weights.size())};
      int32 sum = 0;
      size_t biggest = 0;
      for (size_t k = 0; k < taps.size(); k++) {
        int32 w = static_cast<int32>(std::lround(taps[k].weight * one));
        weights.push_back(w);
        sum += w;
        if (taps[k].weight > taps[biggest].weight)
          biggest = k;
      }
      // Rounding must not brighten or darken a flat area.
      weights[e.offset + biggest] += one - sum;
      entries.push_back(e);
    }
  }
};

// The two hot loops of scaling, built twice: for processors with AVX2 and
// for the x86-64 baseline; the loader picks one once. Sanitizer builds get
// the baseline only: their runtime is not ready when the loader resolves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
  !defined(__SANITIZE_ADDRESS__)
#define ZIV_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZIV_CLONES
#endif

// acc = w * src (first) or acc += w * src, over n bytes. Vertical weights
// have 8 bits, so a full sum (255 * 256) fits 16 bits and is the row in
// 8.8 fixed point; 16-bit lanes let the loop work on twice the bytes.
ZIV_CLONES void AccumulateRow(uint16* __restrict acc, const uint8* __restrict src, size_t n, uint16 w,
                              bool first) {
  if (first) {
    for (size_t i = 0; i < n; i++)
      acc[i] = static_cast<uint16>(w * src[i]);
  } else {
    for (size_t i = 0; i < n; i++)
      acc[i] = static_cast<uint16>(acc[i] + w * src[i]);
  }
}

// One target row from an 8.8 fixed-point source row that starts at source
// column origin: each pixel the weighted sum of its taps.
ZIV_CLONES void ReduceRow(uint8* __restrict out, const uint16* __restrict row, int32 origin,
                          const Axis::Entry* e, const int32* weights, int32 cols) {
  constexpr int32 shift = kWeightBits + kVerticalBits;
  constexpr uint32 half = 1u << (shift - 1);
  for (int32 c = 0; c < cols; c++, e++, out += 4) {
    const uint16* sp = row + static_cast<size_t>(e->first - origin) * 4;
    const int32* wk = weights + e->offset;
    uint32 sum[4] = {half, half, half, half};
    for (int32 k = 0; k < e->count; k++, sp += 4) {
      uint32 w = static_cast<uint32>(wk[k]);
      for (int ch = 0; ch < 4; ch++)
        sum[ch] += w * sp[ch];
    }
    for (int ch = 0; ch < 4; ch++)
      out[ch] = static_cast<uint8>(sum[ch] >> shift);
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
    if (!alpha || !Blends(mode)) {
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
  bool alpha = HasAlpha(s.space);
  for (int32 y = p.cy0; y <= p.cy1; y++) {
    TapsOf(y - p.y0, s.height, p.h, ty);
    for (int32 x = p.cx0; x <= p.cx1; x++) {
      TapsOf(x - p.x0, s.width, p.w, tx);
      double sum[4] = {0, 0, 0, 0};
      for (const Tap& a : ty) {
        const uint8* row = RowOf(s, a.index, buffer);
        for (const Tap& b : tx)
          for (int c = 0; c < 4; c++)
            sum[c] += a.weight * b.weight * row[b.index * 4 + c];
      }
      uint8 px[4];
      for (int c = 0; c < 4; c++)
        px[c] = static_cast<uint8>(std::clamp(std::lround(sum[c]), 0L, 255L));
      Put(t.bits + static_cast<size_t>(y) * t.bytesPerRow + x * 4, px, mode, alpha);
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
  Axis ax, ay;
  ax.Build(s.width, p.w, p.cx0 - p.x0, p.cx1 - p.x0);
  ay.Build(s.height, p.h, p.cy0 - p.y0, p.cy1 - p.y0, kVerticalBits);
  const int32 cols = p.cx1 - p.cx0 + 1;
  // The source columns the visible target columns reach.
  const int32 srcX0 = ax.entries.front().first;
  const int32 srcX1 = ax.entries.back().first + ax.entries.back().count - 1;
  const size_t srcLanes = static_cast<size_t>(srcX1 - srcX0 + 1) * 4;

  // Per target row: first the source rows it covers are combined
  // vertically over the whole width (a loop over contiguous bytes that the
  // compiler vectorises, and the only pass that reads the whole picture),
  // into 8.8 fixed point; then that one row is reduced horizontally with
  // 12-bit weights. Rows are independent, so a large picture is shared out
  // in bands among a few threads; each writes only its own target rows.
  const bool alpha = HasAlpha(s.space);
  auto band = [&](int32 from, int32 to) {
    std::vector<uint16> vrow(srcLanes);
    std::vector<uint8> buffer;
    std::vector<uint8> line(static_cast<size_t>(cols) * 4);
    for (int32 y = from; y <= to; y++) {
      const Axis::Entry* ey = &ay.entries[y - p.cy0];
      for (int32 k = 0; k < ey->count; k++) {
        const uint8* src = RowOf(s, ey->first + k, buffer) + static_cast<size_t>(srcX0) * 4;
        AccumulateRow(vrow.data(), src, srcLanes, static_cast<uint16>(ay.weights[ey->offset + k]), k == 0);
      }
      ReduceRow(line.data(), vrow.data(), srcX0, ax.entries.data(), ax.weights.data(), cols);
      uint8* d = t.bits + static_cast<size_t>(y) * t.bytesPerRow + p.cx0 * 4;
      if (!alpha || !Blends(mode)) {
        std::memcpy(d, line.data(), line.size());
      } else {
        for (int32 x = 0; x < cols; x++)
          Put(d + x * 4, line.data() + x * 4, mode, true);
      }
    }
  };
  const int32 rows = p.cy1 - p.cy0 + 1;
  const int64 work = static_cast<int64>(s.width) * s.height;
  int32 threads = 1;
  if (work >= kParallelPixels && rows >= 64)
    threads = static_cast<int32>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 4u));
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
