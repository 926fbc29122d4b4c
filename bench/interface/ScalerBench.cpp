// Scaling speed of the rasteriser at the ratios a show meets: a 24 MP
// photograph fitted to a full-HD screen and shrunk to thumbnails (30:1 and
// 100:1), a very tall screenshot shrunk 30:1, a small picture enlarged, and
// a picture with alpha blended over the target. The plain reference scaler
// runs the same cases (fewer iterations) to show what the fast path gains.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/interface/Rasterizer.h"

namespace {

struct Case {
  int32 sw, sh;  // source
  int32 dw, dh;  // destination
  color_space space;
  drawing_mode mode;
};

const Case kCases[] = {
  {6000, 4000, 1620, 1080, B_RGB32, B_OP_COPY},   // 24 MP photo on a full-HD screen, 3.7:1
  {6000, 4000, 200, 133, B_RGB32, B_OP_COPY},     // its thumbnail, 30:1
  {6000, 4000, 60, 40, B_RGB32, B_OP_COPY},       // a small thumbnail, 100:1
  {1080, 30000, 36, 1000, B_RGB32, B_OP_COPY},    // a tall screenshot, 30:1
  {640, 480, 1440, 1080, B_RGB32, B_OP_COPY},     // enlarged 1:2.25
  {4000, 3000, 1440, 1080, B_RGBA32, B_OP_ALPHA}, // with alpha, blended, 2.8:1
  {4000, 3000, 120, 90, B_RGBA32, B_OP_ALPHA},    // its thumbnail, 33:1
};

struct Pixels {
  std::vector<uint8> source, target;
};

Pixels& PixelsOf(int index) {
  static Pixels cache[std::size(kCases)];
  Pixels& p = cache[index];
  const Case& c = kCases[index];
  if (p.source.empty()) {
    p.source.resize(static_cast<size_t>(c.sw) * c.sh * 4);
    std::mt19937 rng(42);
    for (size_t i = 0; i < p.source.size(); i += 4) {
      const uint32 v = rng();
      p.source[i] = v & 0xff;
      p.source[i + 1] = (v >> 8) & 0xff;
      p.source[i + 2] = (v >> 16) & 0xff;
      // Pictures with alpha: mostly opaque, some transparent, edges between.
      const uint8 a = (v >> 24) & 0xff;
      p.source[i + 3] = a < 64 ? 0 : a > 160 ? 255 : a;
    }
    p.target.assign(static_cast<size_t>(c.dw) * c.dh * 4, 0);
  }
  return p;
}

template <void (*Scale)(const raster::Target&, const raster::Clip&, const raster::Source&, BRect, drawing_mode)>
void BM_Scale(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const Case& c = kCases[index];
  Pixels& p = PixelsOf(index);
  raster::Source s;
  s.bits = p.source.data();
  s.width = c.sw;
  s.height = c.sh;
  s.bytesPerRow = c.sw * 4;
  s.space = c.space;
  raster::Target t{p.target.data(), c.dw, c.dh, c.dw * 4};
  for (auto _ : state) {
    Scale(t, raster::WholeTarget(t), s, BRect(0, 0, c.dw - 1, c.dh - 1), c.mode);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh) + (c.space == B_RGBA32 ? " alpha" : ""));
  state.SetBytesProcessed(state.iterations() * int64_t(p.source.size()));
}

BENCHMARK(BM_Scale<raster::ScaleBitmap>)->DenseRange(0, std::size(kCases) - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale<raster::ScaleBitmapReference>)
  ->DenseRange(0, std::size(kCases) - 1)
  ->Unit(benchmark::kMillisecond)
  ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
