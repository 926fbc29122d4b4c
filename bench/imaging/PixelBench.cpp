// Speed of the imaging library's pixel routines on screen-sized pictures.
// Rates are reported as megapixels per second ("MP/s") of the picture the
// routine writes; the inverse table as cell comparisons per second.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "imaging/Compositing.h"
#include "imaging/Filter.h"
#include "imaging/MImage.h"
#include "imaging/MPalette.h"
#include "imaging/Reduce.h"

namespace {

// The image benchmarks allocate and fill their pictures before the loop and write to the same
// destination in each iteration, so the timing covers the pixel routine without setup.
// ClobberMemory after each call makes the compiler treat the written pixels as used. SetRate then
// turns the pixels of one iteration into a rate; a full picture here is 2.0736 megapixels.
constexpr int32 kWidth = 1920;
constexpr int32 kHeight = 1080;

// A photograph-like test picture: smooth gradients with some noise.
void FillPicture(MImage* image)
{
  std::mt19937 random(42);
  Mt_image* d = image->GetImage();
  for (int32 y = 0; y < d->height; y++) {
    uint32* row = reinterpret_cast<uint32*>(d->rows[y]);
    for (int32 x = 0; x < d->width; x++) {
      // One noise value of 0 to 15 goes to all three channels, so it varies brightness more than
      // hue. Sums can wrap: 254 + 15 = 269 becomes 13.
      const uint32 noise = random() & 15;
      const uint32 r = (x * 255 / d->width + noise) & 0xFF;
      const uint32 g = (y * 255 / d->height + noise) & 0xFF;
      const uint32 b = ((x + y) * 127 / (d->width + d->height) + noise) & 0xFF;
      // The pixel is packed as 0xAARRGGBB with full alpha, which little-endian memory holds as
      // blue, green, red, alpha.
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

void SetRate(benchmark::State& state, double pixels)
{
  state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_InverseTable(benchmark::State& state)
{
  MPalette palette;
  palette.Initialize(false);
  for (auto _ : state) {
    // Initialize stays outside the loop, so the time is that of FinishInitialize(true) alone.
    palette.FinishInitialize(true);
    benchmark::DoNotOptimize(palette.inverse[12345]);
  }
  // The count is a fixed credit per iteration, not taken from the palette, so it must be changed
  // by hand if the table's work changes.
  state.counters["Mcmp/s"] = benchmark::Counter(8388608 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InverseTable)->Unit(benchmark::kMillisecond);

void BM_Reduce32To8Dither(benchmark::State& state)
{
  MImage source, destination;
  source.Initialize(kWidth, kHeight, 4);
  destination.Initialize(kWidth, kHeight, 1);
  FillPicture(&source);
  Mt_palette* palette = MPalette::GetSystemPalette()->GetPalette();
  for (auto _ : state) {
    Mr_Reduce32To8(true, source.GetImage(), destination.GetImage(), palette);
    benchmark::ClobberMemory();
  }
  SetRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_Reduce32To8Dither)->Unit(benchmark::kMillisecond);

void BM_Reduce32To16(benchmark::State& state)
{
  const bool dither = state.range(0) != 0;
  MImage source, destination;
  source.Initialize(kWidth, kHeight, 4);
  destination.Initialize(kWidth, kHeight, 2);
  FillPicture(&source);
  for (auto _ : state) {
    Mr_Reduce32To16(dither, source.GetImage(), destination.GetImage());
    benchmark::ClobberMemory();
  }
  SetRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_Reduce32To16)->ArgName("dither")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DrawImageSmooth2x(benchmark::State& state)
{
  MImage source, destination;
  source.Initialize(kWidth, kHeight, 4);
  destination.Initialize(kWidth * 2, kHeight * 2, 4);
  FillPicture(&source);
  // The tables are set up once before the loop, which keeps their cost out of the drawing time.
  Mi_InitAlphaTables();
  for (auto _ : state) {
    Mr_DrawImage(source.GetImage(), destination.GetImage(), 0, 0, kWidth * 2, kHeight * 2, false,
                 false, true);
    benchmark::ClobberMemory();
  }
  // Doubling both sides gives 3840 x 2160, four times the source's pixels, and the rate counts
  // pixels written.
  SetRate(state, 4.0 * kWidth * kHeight);
}
BENCHMARK(BM_DrawImageSmooth2x)->Unit(benchmark::kMillisecond);

void BM_FilterImage(benchmark::State& state)
{
  MImage source, destination;
  source.Initialize(kWidth, kHeight, 4);
  destination.Initialize(kWidth, kHeight, 4);
  FillPicture(&source);
  Mt_filterKernel kernel;
  // The kernel is prepared once for the radius. The rate counts pixels, not kernel size, so a
  // larger radius may lower it.
  Mr_PrepareBlur(&kernel, state.range(0));
  for (auto _ : state) {
    Mr_FilterImage(source.GetImage(), destination.GetImage(), &kernel, true, true);
    benchmark::ClobberMemory();
  }
  SetRate(state, double(kWidth) * kHeight);
}
BENCHMARK(BM_FilterImage)->ArgName("radius")->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
