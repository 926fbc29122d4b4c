#include "imaging/Filter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

inline int32 ClampRadius(long radius)
{
  return radius > kMaxFilterRadius ? kMaxFilterRadius : int32(radius);
}

// r + 1 at t = 0 falling to 1 at t = 1, rounded half away from zero.
inline int32 Curve(int32 r, float t)
{
  const float v = float(r + 1) + (3.0f * t * t - 2.0f * t * t * t) * float(1 - (r + 1));
  return int32(std::lround(v));
}

void FinishSum(Mt_filterKernel* kernel)
{
  const int32 size = 2 * kernel->radius + 1;
  int32 sum = 0;
  for (int32 k = 0; k < size; k++)
    for (int32 m = 0; m < size; m++)
      sum += kernel->weights[k][m];
  kernel->sum = sum > 0 ? sum : 1;
}

void PrepareIdentity(Mt_filterKernel* kernel)
{
  kernel->radius = 0;
  kernel->weights[0][0] = 1;
  kernel->sum = 1;
}

}  // namespace

void Mr_PrepareBlur(Mt_filterKernel* kernel, long radius)
{
  if (kernel == nullptr)
    return;
  // A radius of 0 would divide every distance by 0.
  if (radius < 1) {
    PrepareIdentity(kernel);
    return;
  }
  const int32 r = ClampRadius(radius);
  kernel->radius = r;
  for (int32 k = 0; k <= 2 * r; k++) {
    for (int32 m = 0; m <= 2 * r; m++) {
      const float d = std::sqrt(float((k - r) * (k - r) + (m - r) * (m - r)));
      float t = d / float(r);
      if (t > 1.0f) t = 1.0f;
      kernel->weights[k][m] = Curve(r, t);
    }
  }
  FinishSum(kernel);
}

void Mr_PrepareMotionBlur(Mt_filterKernel* kernel, long radius, long angle)
{
  if (kernel == nullptr)
    return;
  if (radius < 1) {
    PrepareIdentity(kernel);
    return;
  }
  const int32 r = ClampRadius(radius);
  kernel->radius = r;

  angle %= 360;
  if (angle < 0) angle += 360;
  if (angle > 179) angle -= 180;
  const float pi = 3.14159265358979f;
  const float a = float(angle) * pi / 180.0f;

  for (int32 k = 0; k <= 2 * r; k++) {
    for (int32 m = 0; m <= 2 * r; m++) {
      const int32 dy = k - r;
      const int32 dx = m - r;
      const float d = std::sqrt(float(dy * dy + dx * dx));
      float s = 1.0f;
      if (dy != 0 || dx != 0) {
        // Direction of the element, folded onto a line direction in [0, pi).
        float phi = std::atan2(float(-dy), float(dx));
        if (phi < 0.0f) phi += 2.0f * pi;
        if (phi > 2.0f * pi) phi -= 2.0f * pi;
        if (phi >= pi) phi -= pi;
        float g = std::fabs(phi - a);
        if (g > 1.5707973f) g -= 1.5707964f;
        float h = g / 1.5707964f;
        if (h < 0.0f) h = 0.0f;
        if (h > 1.0f) h = 1.0f;
        s = h * float(r - 1) + 1.0f;
      }
      const float t = d * s / float(r);
      kernel->weights[k][m] = t > 1.0f ? 0 : Curve(r, t);
    }
  }
  FinishSum(kernel);
}

namespace {

struct Sums {
  int32 b = 0, g = 0, r = 0, a = 0;
};

// One kernel row over a run of pixels, unrolled in pairs.
inline void AccumulateRow(const int32* w, const uint8* p, int32 count, Sums* s)
{
  int32 m = 0;
  for (; m + 1 < count; m += 2, p += 8) {
    const int32 w0 = w[m];
    const int32 w1 = w[m + 1];
    s->b += w0 * p[0] + w1 * p[4];
    s->g += w0 * p[1] + w1 * p[5];
    s->r += w0 * p[2] + w1 * p[6];
    s->a += w0 * p[3] + w1 * p[7];
  }
  if (m < count) {
    const int32 w0 = w[m];
    s->b += w0 * p[0];
    s->g += w0 * p[1];
    s->r += w0 * p[2];
    s->a += w0 * p[3];
  }
}

inline uint8 Divide(int32 sum, int32 divisor)
{
  const int32 v = sum / divisor;
  return uint8(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline bool Overlap(const Mt_image* a, const Mt_image* b)
{
  const uint8* aEnd = a->bits + ptrdiff_t(a->height) * a->rowBytes;
  const uint8* bEnd = b->bits + ptrdiff_t(b->height) * b->rowBytes;
  return a->bits < bEnd && b->bits < aEnd;
}

// The inside columns [r, width - r) of one row whose window rows all lie
// inside, a whole row at a time: for each weight, one multiply-add over the
// row's bytes, which the compiler turns into vector code. Gives the same
// sums as the pixel path, so only where source and destination are apart
// (the pixel path keeps the in-place reading order).
void FilterInsideRow(const Mt_image* source, int32 y, const Mt_filterKernel* kernel,
                     int32* __restrict acc)
{
  const int32 r = kernel->radius;
  const int32 size = 2 * r + 1;
  const int32 bytes = (source->width - 2 * r) * 4;
  for (int32 i = 0; i < bytes; i++)
    acc[i] = 0;
  for (int32 k = 0; k < size; k++) {
    const uint8* row = source->bits + ptrdiff_t(y - r + k) * source->rowBytes;
    for (int32 m = 0; m < size; m++) {
      const int32 w = kernel->weights[k][m];
      if (w == 0)
        continue;
      // Bytes may alias anything: promise the compiler they do not alias acc.
      const uint8* __restrict p = row + ptrdiff_t(m) * 4;
      if (w >= -128 && w <= 128) {
        // w * byte fits 16 bits: 16-bit multiplies vectorise without SSE4.
        const int16 w16 = int16(w);
        for (int32 i = 0; i < bytes; i++)
          acc[i] += int16(w16 * int16(p[i]));
      } else {
        for (int32 i = 0; i < bytes; i++)
          acc[i] += w * p[i];
      }
    }
  }
}

}  // namespace

void Mr_FilterImage(Mt_image* source, Mt_image* destination, Mt_filterKernel* kernel,
                    bool filterColor, bool filterAlpha)
{
  if (source == nullptr || destination == nullptr || kernel == nullptr || source->bits == nullptr
      || destination->bits == nullptr || destination->width < source->width
      || destination->height < source->height || source->pixelBytes != 4
      || destination->pixelBytes != 4 || kernel->sum <= 0 || kernel->radius < 0
      || kernel->radius > kMaxFilterRadius)
    return;
  if (!filterColor && !filterAlpha)
    return;

  const int32 r = kernel->radius;
  const int32 size = 2 * r + 1;
  // The weights actually present (a hand-made kernel's sum may differ), and a
  // bound that keeps every channel sum inside 32 bits.
  int64 total = 0;
  int64 magnitude = 0;
  for (int32 k = 0; k < size; k++) {
    for (int32 m = 0; m < size; m++) {
      total += kernel->weights[k][m];
      magnitude += std::abs(int64(kernel->weights[k][m]));
    }
  }
  if (magnitude * 255 > INT32_MAX)
    return;
  const int32 width = source->width;
  const int32 height = source->height;
  const ptrdiff_t srcStride = source->rowBytes;

  int32* acc = nullptr;
  if (width > 2 * r && !Overlap(source, destination))
    acc = new (std::nothrow) int32[size_t(width - 2 * r) * 4];

  for (int32 y = 0; y < height; y++) {
    uint8* d = destination->bits + ptrdiff_t(y) * destination->rowBytes;
    const bool rowsInside = y - r >= 0 && y + r < height;
    const bool byRow = acc != nullptr && rowsInside;
    if (byRow)
      FilterInsideRow(source, y, kernel, acc);
    for (int32 x = 0; x < width; x++, d += 4) {
      if (byRow && x == r) {
        // Write the row-filtered inside columns, then go on at the right edge.
        const uint8* own = source->bits + ptrdiff_t(y) * srcStride + ptrdiff_t(x) * 4;
        const int32 divisor = kernel->sum;
        const int32* a = acc;
        for (; x < width - r; x++, d += 4, own += 4, a += 4) {
          if (filterColor) {
            d[0] = Divide(a[0], divisor);
            d[1] = Divide(a[1], divisor);
            d[2] = Divide(a[2], divisor);
          } else {
            d[0] = own[0];
            d[1] = own[1];
            d[2] = own[2];
          }
          d[3] = filterAlpha ? Divide(a[3], divisor) : own[3];
        }
        if (x >= width)
          break;
      }
      Sums s;
      int32 divisor = kernel->sum;
      if (rowsInside && x - r >= 0 && x + r < width) {
        // The whole window lies inside: no per-position tests.
        const uint8* p = source->bits + ptrdiff_t(y - r) * srcStride + ptrdiff_t(x - r) * 4;
        for (int32 k = 0; k < size; k++, p += srcStride)
          AccumulateRow(kernel->weights[k], p, size, &s);
      } else {
        // Clip the window; the weights left outside leave the divisor.
        const int32 k0 = y - r < 0 ? r - y : 0;
        const int32 k1 = y + r >= height ? r + height - 1 - y : 2 * r;
        const int32 m0 = x - r < 0 ? r - x : 0;
        const int32 m1 = x + r >= width ? r + width - 1 - x : 2 * r;
        int32 inside = 0;
        const uint8* p = source->bits + ptrdiff_t(y - r + k0) * srcStride + ptrdiff_t(x - r + m0) * 4;
        for (int32 k = k0; k <= k1; k++, p += srcStride) {
          const int32* w = kernel->weights[k] + m0;
          for (int32 m = 0; m <= m1 - m0; m++)
            inside += w[m];
          AccumulateRow(w, p, m1 - m0 + 1, &s);
        }
        divisor = int32(kernel->sum - (total - inside));
        if (divisor < 1) divisor = 1;
      }
      const uint8* own = source->bits + ptrdiff_t(y) * srcStride + ptrdiff_t(x) * 4;
      if (filterColor) {
        d[0] = Divide(s.b, divisor);
        d[1] = Divide(s.g, divisor);
        d[2] = Divide(s.r, divisor);
      } else {
        d[0] = own[0];
        d[1] = own[1];
        d[2] = own[2];
      }
      d[3] = filterAlpha ? Divide(s.a, divisor) : own[3];
    }
  }
  delete[] acc;
}
