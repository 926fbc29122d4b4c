// Decoding through the roster into a bitmap stream, against the bare codec
// call into a buffer of the same kind (32-bit B, G, R, A rows), each
// starting from the file on disk. The pictures are written at start by our
// own writers into a temporary folder.

#include <benchmark/benchmark.h>

#include <lcms2.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/translation/BenchPhoto.h"
#include "platform/storage/BFile.h"
#include "platform/translation/TranslationDefs.h"
#include "tests/platform/translation/CodecWriters.h"
#include "tests/platform/translation/ToolPictures.h"
#include "tests/platform/translation/TranslationTestSupport.h"

namespace {

// Writes one picture per format into a temporary folder, then times how long each takes to decode
// from disk. RosterLoad takes a file through the roster, the Bare functions call one codec library
// directly, and Tool runs an outside program on it. The folder is shared state: main sets it
// before anything is written, and removes it only after the last benchmark, because each iteration
// opens its file again. Paths returned by the writing helpers are what the benchmarks are
// registered with.
std::filesystem::path gFolder;

using bench_photo::MakePhoto;

// Paints the photograph at w x h, encodes it wholly in memory and writes the bytes in one go. The
// returned path lies in gFolder, which must already exist.
std::string Write(const char* name, int w, int h, uint32 type) {
  std::unique_ptr<BBitmap> picture(MakePhoto(w, h));
  std::vector<uint8> bytes = translation_test::Encode(picture.get(), type);
  std::string path = (gFolder / name).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// The JPEG at path again with an Adobe RGB profile in an APP2 segment
// right after the start marker, as cameras and editors put it.
std::string WithProfile(const std::string& path, const char* name) {
  // Chromaticities as x, y and luminance: the D65 white point, then the red, green and blue
  // primaries.
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  // The gamma is 563 / 256 = 2.19921875. One curve serves all three channels, so it is freed once.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  // With no buffer this call only reports the size needed; the second call fills a buffer of that
  // size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8> icc(size);
  cmsSaveProfileToMem(profile, icc.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
  FILE* in = std::fopen(path.c_str(), "rb");
  std::vector<uint8> jpeg;
  for (int c; (c = std::fgetc(in)) != EOF;)
    jpeg.push_back(uint8(c));
  std::fclose(in);
  // The segment length counts its own 2 bytes, the 12-byte tag, the 2 chunk bytes and the profile,
  // but not the marker. It is stored high byte first in 16 bits, so the profile may be at most
  // 65535 - 16 = 65519 bytes.
  size_t length = 2 + 14 + icc.size();
  std::vector<uint8> segment = {0xff, 0xe2, uint8(length >> 8), uint8(length)};
  const char tag[] = "ICC_PROFILE";
  // sizeof takes in the terminating zero, which is part of the tag: 11 letters and the zero make
  // 12 bytes.
  segment.insert(segment.end(), tag, tag + sizeof(tag));
  // Chunk number 1, then a chunk count of 1: the whole profile sits in this one segment.
  segment.push_back(1);
  segment.push_back(1);
  segment.insert(segment.end(), icc.begin(), icc.end());
  // The first 2 bytes are the start-of-image marker, which must stay in front.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  std::string out = (gFolder / name).string();
  FILE* f = std::fopen(out.c_str(), "wb");
  std::fwrite(jpeg.data(), 1, jpeg.size(), f);
  std::fclose(f);
  return out;
}

// Finds the size by seeking to the end, then reads everything at once. The vector is cut to the
// bytes really read, so a short read leaves no zero tail.
std::vector<uint8> ReadFile(const std::string& path) {
  std::vector<uint8> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  data.resize(size_t(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  size_t got = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  data.resize(got);
  return data;
}

// The loader's path: open, identify, translate into a bitmap stream,
// take the bitmap.
void RosterLoad(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    BFile file(path.c_str(), B_READ_ONLY);
    BBitmapStream stream;
    translator_info info{};
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    // Identify fills info, which Translate then needs to pick its translator; the short-circuit
    // keeps Translate from running on an unidentified file.
    if (roster->Identify(&file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK ||
        roster->Translate(&file, &info, nullptr, &stream, B_TRANSLATOR_BITMAP) != B_OK) {
      state.SkipWithError("decode failed");
      return;
    }
    BBitmap* bitmap = nullptr;
    // Detaching passes the bitmap to this function, which is why it is deleted here and not left
    // to the stream.
    stream.DetachBitmap(&bitmap);
    benchmark::DoNotOptimize(bitmap->Bits());
    delete bitmap;
  }
}

// Reading the file and allocating the pixels are inside the loop, to match the roster's path,
// which also starts at the file. The header is decoded first because the buffer depends on it:
// 6000 x 4000 gives a pitch of 24000 and 96,000,000 bytes.
void BareJPEG(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::vector<uint8> data = ReadFile(path);
    tjhandle h = tjInitDecompress();
    int w, ht, ss, cs;
    tjDecompressHeader3(h, data.data(), data.size(), &w, &ht, &ss, &cs);
    int pitch = w * 4;
    uint8* pixels = static_cast<uint8*>(std::calloc(size_t(pitch) * ht, 1));
    tjDecompress2(h, data.data(), data.size(), pixels, w, pitch, ht, TJPF_BGRX, 0);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    tjDestroy(h);
  }
}

// A read position over bytes owned by someone else, who must keep them alive while decoding. at
// never passes size, so size - at cannot wrap.
struct PNGRead {
  const uint8* data;
  size_t size, at;
};

// libpng calls this for its input and expects exactly n bytes. With 10 bytes left and 12 wanted,
// png_error jumps back to the setjmp in BarePNGDecode and does not return, so the copy is never
// reached.
void PNGReadFn(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PNGRead*>(png_get_io_ptr(png));
  if (n > r->size - r->at)
    png_error(png, "short");
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
}

// Decodes to 4-byte B, G, R, A rows without padding. The caller frees the result, which is null
// when libpng reports an error.
uint8* BarePNGDecode(PNGRead* r) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Both pointers change after setjmp and are read after a jump back, so without volatile their
  // values would be indeterminate there. Starting at null makes freeing them harmless if the error
  // comes before the allocations.
  uint8* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    std::free(pixels);
    return nullptr;
  }
  png_set_read_fn(png, r, PNGReadFn);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Palette and low-depth samples are widened to 8 bits, 16-bit ones cut to 8, red and blue
  // swapped, and an opaque fourth byte added where there is no alpha. These requests must come
  // before png_read_update_info, which puts them into effect for the rows.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_bgr(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  pixels = static_cast<uint8*>(std::calloc(size_t(w) * 4 * h, 1));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  // libpng wants a table of row pointers; they all point into the one pixel block, so only the
  // table is freed after reading.
  for (png_uint_32 y = 0; y < h; y++)
    rows[y] = pixels + size_t(y) * w * 4;
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  return pixels;
}

void BarePNG(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::vector<uint8> data = ReadFile(path);
    PNGRead r{data.data(), data.size(), 0};
    uint8* pixels = BarePNGDecode(&r);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
}

void BareWebP(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::vector<uint8> data = ReadFile(path);
    int w = 0, h = 0;
    WebPGetInfo(data.data(), data.size(), &w, &h);
    // The decoder is told the buffer size as well as the stride: 3840 x 2160 gives 33,177,600
    // bytes with 15360 per row.
    size_t size = size_t(w) * 4 * h;
    uint8* pixels = static_cast<uint8*>(std::calloc(size, 1));
    WebPDecodeBGRAInto(data.data(), data.size(), pixels, size, w * 4);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
}

std::string Save(const char* name, const std::vector<uint8>& bytes) {
  std::string path = (gFolder / name).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// A drawing of many shapes with gradients, strokes and transparency, as a
// map or an illustration has them.
std::string Drawing(int w, int h, int shapes) {
  // The fixed seed repeats the sequence of random numbers from run to run.
  std::mt19937 rng(11);
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
                    std::to_string(h) + "'><defs>";
  // Colours are decimal numbers from 100000 to 899999, so each has the six digits that a hex
  // colour needs.
  for (int i = 0; i < 16; i++)
    svg += "<linearGradient id='g" + std::to_string(i) + "'><stop offset='0' stop-color='#" +
           std::to_string(100000 + rng() % 800000) + "'/><stop offset='1' stop-color='#" +
           std::to_string(100000 + rng() % 800000) + "' stop-opacity='0.4'/></linearGradient>";
  svg += "</defs>";
  for (int i = 0; i < shapes; i++) {
    int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h)), r = 5 + int(rng() % 120);
    // Odd shapes are filled circles, even ones open waves. With r = 50 the path arches up over 100
    // units, and t mirrors the curve into a dip over the next 100.
    if (i % 2)
      svg += "<circle cx='" + std::to_string(x) + "' cy='" + std::to_string(y) + "' r='" + std::to_string(r) +
             "' fill='url(#g" + std::to_string(i % 16) + ")' stroke='#333' stroke-width='2'/>";
    else
      svg += "<path d='M" + std::to_string(x) + " " + std::to_string(y) + " q " + std::to_string(r) + " -" +
             std::to_string(r) + " " + std::to_string(2 * r) + " 0 t " + std::to_string(2 * r) +
             " 0' fill='none' stroke='#" + std::to_string(100000 + rng() % 800000) + "' stroke-width='4' opacity='0.7'/>";
  }
  return svg + "</svg>";
}

// The same file through a program of the desktop's, its output thrown
// away: the time of a whole run, starting the program included.
void Tool(benchmark::State& state, const char* tool, std::vector<std::string> args) {
  for (auto _ : state)
    if (!translation_test::RunTool(tool, args)) {
      // A failed run ends the benchmark with an error, so it leaves no misleadingly short time.
      state.SkipWithError("tool failed");
      return;
    }
}

}  // namespace

int main(int argc, char** argv) {
  // The process id keeps the folders of runs going on at the same time apart.
  gFolder = std::filesystem::temp_directory_path() / ("translation-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(gFolder);
  std::string jpeg = Write("photo.jpg", 6000, 4000, B_JPEG_FORMAT);
  // Needs the plain JPEG already on disk, since it copies that file with the profile inserted.
  // Both hold the same image data, so their times show what the profile costs.
  std::string jpegProfile = WithProfile(jpeg, "photo-adobe.jpg");
  std::string png = Write("photo.png", 3840, 2160, B_PNG_FORMAT);
  std::string webp = Write("photo.webp", 3840, 2160, B_WEBP_FORMAT);
  std::string tiff = Write("photo.tif", 6000, 4000, B_TIFF_FORMAT);
  std::string heif = Write("photo.heic", 3840, 2160, B_HEIF_FORMAT);
  std::string jxl = Write("photo.jxl", 3840, 2160, B_JPEG_XL_FORMAT);
  translation_test::DNGOptions sensor;
  sensor.width = 6000;
  sensor.height = 4000;
  std::string dng = Save("photo.dng", translation_test::WriteDNG(sensor));
  std::string drawing = Drawing(2400, 1600, 3000);
  std::string svg = Save("drawing.svg", std::vector<uint8>(drawing.begin(), drawing.end()));

  // Registration happens at run time because the paths are known only now. Names share the part
  // before the slash, so a format's rivals stand together and one filter can select them.
  benchmark::RegisterBenchmark("JPEG_6000x4000/roster", RosterLoad, jpeg)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("JPEG_6000x4000/bare_turbojpeg", BareJPEG, jpeg)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("JPEG_6000x4000_AdobeRGB/roster", RosterLoad, jpegProfile)
    ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PNG_3840x2160/roster", RosterLoad, png)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PNG_3840x2160/bare_libpng", BarePNG, png)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WebP_3840x2160/roster", RosterLoad, webp)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("WebP_3840x2160/bare_libwebp", BareWebP, webp)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TIFF_6000x4000/roster", RosterLoad, tiff)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("HEIF_3840x2160/roster", RosterLoad, heif)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("JXL_3840x2160/roster", RosterLoad, jxl)->Unit(benchmark::kMillisecond);
  // dcraw_emu writes its 8-bit sRGB picture to standard output (thrown
  // away), rsvg-convert its PNG.
  benchmark::RegisterBenchmark("DNG_6000x4000/roster", RosterLoad, dng)->Unit(benchmark::kMillisecond);
  // The decoding happens in another process, whose CPU time is not counted in this one, so the
  // elapsed time is used.
  benchmark::RegisterBenchmark("DNG_6000x4000/dcraw_emu", Tool, "dcraw_emu",
                               std::vector<std::string>{"-w", "-o", "1", "-Z", "-", dng})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
  benchmark::RegisterBenchmark("SVG_2400x1600/roster", RosterLoad, svg)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SVG_2400x1600/rsvg_convert", Tool, "rsvg-convert",
                               std::vector<std::string>{svg})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
  // The pictures are written before the flags are read, so even a filtered run makes all of them.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(gFolder);
  return 0;
}
