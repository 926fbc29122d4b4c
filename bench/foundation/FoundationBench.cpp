// Timings of the foundation routines that run in loops: noise and
// turbulence per sample, string appends, and text reading from memory.

#include "foundation/MFile.h"
#include "foundation/MString.h"
#include "foundation/Noise.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each benchmark prepares its input before the state loop, repeats one routine inside it, and
// passes the result to DoNotOptimize so that the call can't be dropped. Items or bytes processed
// are set after the loop, as work per iteration times iterations, and give the rate. The numeric
// benchmarks move x on between calls; the file ones open a new MFile per iteration, since a pass
// uses the file up.
void BM_Noise(benchmark::State& state)
{
	// This call stands before the loop so that any cost of a first call stays out of the timing.
	Mr_Noise(MVector3(0, 0, 0), 1, 1);
	float x = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(Mr_Noise(MVector3(x, 1.7f, -3.2f), 1, 1));
		x += 0.37f;
		if (x > 1000)
			x = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Noise);

void BM_NoiseVector(benchmark::State& state)
{
	float x = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(Mr_NoiseVector(MVector3(x, 1.7f, -3.2f), 1, 1));
		x += 0.37f;
		if (x > 1000)
			x = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoiseVector);

// Frequency 1 runs ten octaves.
void BM_Turbulence(benchmark::State& state)
{
	float x = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(Mr_Turbulence(MVector3(x, 1.7f, -3.2f), 1, 1));
		x += 0.37f;
		if (x > 1000)
			x = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Turbulence);

void BM_Cerp(benchmark::State& state)
{
	// With steps of 0.013, x takes 77 values from 0 to about 0.988; the next, about 1.001, resets
	// it, so Mr_Cerp gets positions inside 0 to 1.
	float x = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(Mr_Cerp(x, 0, 1, MVector2(0, 1), MVector2(-1, 1)));
		x += 0.013f;
		if (x > 1)
			x = 0;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Cerp);

// Exact growth copies the text on every append that does not fit, so a
// string built one character at a time costs quadratic time.
void BM_StringAppendChars(benchmark::State& state)
{
	// Items are characters, so the sizes compare directly: a steady rate means linear growth.
	// Copying the whole text on each append would move 120 bytes for 16 characters but about 8.4
	// million for 4096.
	const long count = state.range(0);
	for (auto _ : state) {
		MString s;
		for (long i = 0; i < count; i++)
			s += 'x';
		benchmark::DoNotOptimize(s.GetBuffer());
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StringAppendChars)->Arg(16)->Arg(256)->Arg(4096);

void BM_StringSubstring(benchmark::State& state)
{
	MString spec("Slideshow|GoG|ManualM|ThumbnailsT|Quit|Q");
	for (auto _ : state) {
		// The 6 here and in SetItemsProcessed must match.
		for (long i = 0; i < 6; i++)
			benchmark::DoNotOptimize(spec.Substring(i).GetBuffer());
	}
	state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_StringSubstring);

// A playlist-sized block of paths, read back line by line.
void BM_MemFileReadLine(benchmark::State& state)
{
	std::string data;
	for (int i = 0; i < 1000; i++)
		data += "/home/user/Pictures/holiday/2023/IMG_" + std::to_string(1000 + i) + ".jpg\n";
	// A line is 45 characters plus the newline, well inside this buffer; the block is 46,000
	// bytes.
	char line[256];
	for (auto _ : state) {
		MFile file;
		file.OpenMem(data.data(), long(data.size()), true);
		long lines = 0;
		while (!file.AtEOF())
			lines += file.ReadLine(256, line);
		benchmark::DoNotOptimize(lines);
	}
	state.SetBytesProcessed(state.iterations() * long(data.size()));
}
BENCHMARK(BM_MemFileReadLine);

void BM_MemFileReadNumbers(benchmark::State& state)
{
	std::string data;
	for (int i = 0; i < 1000; i++)
		data += std::to_string(i * 7 - 3000) + " " + std::to_string(i * 0.25) + "\n";
	for (auto _ : state) {
		MFile file;
		file.OpenMem(data.data(), long(data.size()), true);
		long n;
		float f;
		long sum = 0;
		// The integers run from -3000 to 3993. The && keeps the pairs in step, and the first
		// failed read ends the loop.
		while (file.ReadInt(&n) && file.ReadFloat(&f))
			sum += n;
		benchmark::DoNotOptimize(sum);
	}
	state.SetBytesProcessed(state.iterations() * long(data.size()));
}
BENCHMARK(BM_MemFileReadNumbers);

void BM_MemFileWrite(benchmark::State& state)
{
	for (auto _ : state) {
		MFile file;
		// Writing starts with no buffer, so making room for the text is part of the time.
		file.OpenMem(nullptr, 0, false);
		for (int i = 0; i < 1000; i++) {
			file.WriteInt(i);
			file.Space();
			file.WriteFloat(i * 0.5f);
			file.Newline();
		}
		benchmark::DoNotOptimize(file.GetWrittenSize());
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MemFileWrite);

}  // namespace

BENCHMARK_MAIN();
