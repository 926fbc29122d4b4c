// Loading pictures through MImage::Initialize(path, 4) against the bare codec
// call that decodes the same file into the same kind of buffer (blue, green,
// red, 0xFF per pixel). Each "Ratio" benchmark times both alternately in the
// same run and reports ratio = MImage time / bare time (target <= 1.10).
//
// The pictures are generated once, at first use, into a temporary folder
// with the codec libraries directly.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "imaging/MImage.h"

namespace {

// A Picture ties a generated file to the size it was made with. The three getters build their file
// on first call and keep it in a static, so the repeated calls the benchmark library makes reuse
// it. The getter runs as an argument, before Load or Ratio enters its timed loop, which keeps
// encoding out of the results. The bare decoders and LoadMImage share one signature, so Load can
// time either kind and Ratio can set a bare decoder against LoadMImage.
struct Picture {
  std::string path;
  int32 width;
  int32 height;
};

// Photograph-like content: gradients, soft detail and noise, so that the
// codecs work about as hard as on a real picture.
std::vector<uint8> MakeRgb(int32 width, int32 height, int32 channels)
{
  std::vector<uint8> pixels(size_t(width) * height * channels);
  // The fixed seed gives the same pixels, and so the same decoding work, in each run.
  std::mt19937 random(17);
  for (int32 y = 0; y < height; y++) {
    uint8* row = pixels.data() + size_t(y) * width * channels;
    for (int32 x = 0; x < width; x++) {
      const int32 noise = int32(random() % 24);
      // The wave is 0 to 54 in steps of 9, changing each 37 columns and 23 rows; it gives the
      // codecs block edges besides the noise of 0 to 23.
      const int32 wave = ((x / 37 + y / 23) % 7) * 9;
      // Sums may pass 255 and wrap: near the right edge 199 + 23 + 54 = 276 becomes 20. Channel 0
      // is red for PNG and WebP, but the JPEG encoder reads the same bytes as BGRX, so there it is
      // blue.
      row[x * channels + 0] = uint8((x * 200 / width + noise + wave) & 0xFF);
      row[x * channels + 1] = uint8((y * 200 / height + noise) & 0xFF);
      row[x * channels + 2] = uint8(((x + y) * 150 / (width + height) + wave + noise / 2) & 0xFF);
      if (channels == 4)
        row[x * channels + 3] = 255;
    }
  }
  return pixels;
}

std::string Folder()
{
  // mkdtemp fills in the X's of pattern itself, hence the writable array. The fallback "/tmp" is
  // also the value ~CleanUp compares with, so the two must change together.
  static std::string folder = [] {
    char pattern[] = "/tmp/ziv-imaging-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return folder;
}

void WriteFile(const std::string& path, const uint8* data, size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Returns an empty vector when the file can't be opened or is read short. Callers need no test of
// their own, as the header parsers reject empty input.
std::vector<uint8> ReadFile(const std::string& path)
{
  std::vector<uint8> bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr)
    return bytes;
  fseek(file, 0, SEEK_END);
  bytes.resize(size_t(ftell(file)));
  fseek(file, 0, SEEK_SET);
  if (fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
    bytes.clear();
  fclose(file);
  return bytes;
}

const Picture& JpegPicture()
{
  static Picture picture = [] {
    Picture p{Folder() + "/large.jpg", 6000, 4000};
    std::vector<uint8> pixels = MakeRgb(p.width, p.height, 4);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output, which is why tjFree releases
    // it. The pitch of 0 means tightly packed rows, here 6000 * 4 = 24,000 bytes.
    tjCompress2(handle, pixels.data(), p.width, 0, p.height, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 90, 0);
    WriteFile(p.path, jpeg, size);
    tjFree(jpeg);
    tjDestroy(handle);
    return p;
  }();
  return picture;
}

const Picture& PngPicture()
{
  static Picture picture = [] {
    Picture p{Folder() + "/large.png", 3840, 2160};
    std::vector<uint8> pixels = MakeRgb(p.width, p.height, 3);
    FILE* file = fopen(p.path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp with a nonzero value, which skips the
    // block and goes on to the release calls below.
    if (setjmp(png_jmpbuf(png)) == 0) {
      png_init_io(png, file);
      png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      for (int32 y = 0; y < p.height; y++)
        png_write_row(png, pixels.data() + size_t(y) * p.width * 3);
      png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return p;
  }();
  return picture;
}

const Picture& WebpPicture()
{
  static Picture picture = [] {
    Picture p{Folder() + "/large.webp", 3840, 2160};
    std::vector<uint8> pixels = MakeRgb(p.width, p.height, 3);
    uint8_t* webp = nullptr;
    // The encoder allocates webp, so it goes back through WebPFree. The stride is 3840 * 3 =
    // 11,520 bytes.
    const size_t size = WebPEncodeRGB(pixels.data(), p.width, p.height, p.width * 3, 90.0f, &webp);
    WriteFile(p.path, webp, size);
    WebPFree(webp);
    return p;
  }();
  return picture;
}

// The bare decodes read the file and decode into a freshly allocated
// buffer, as a load does.
bool BareJpeg(const Picture& p)
{
  // Reading the file belongs to the measured work, because MImage is also given a path.
  const std::vector<uint8> bytes = ReadFile(p.path);
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  bool ok = tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling,
                                &colorspace) == 0;
  if (ok) {
    // Plain new leaves the bytes uninitialized, so no clearing pass over the 96,000,000 bytes is
    // charged to the bare decode.
    std::unique_ptr<uint8[]> pixels(new uint8[size_t(width) * height * 4]);
    ok = tjDecompress2(handle, bytes.data(), bytes.size(), pixels.get(), width, 0, height, TJPF_BGRX, 0) == 0;
    // The index is arbitrary but must lie inside the buffer; the smallest picture here has
    // 33,177,600 bytes.
    benchmark::DoNotOptimize(pixels[12345]);
  }
  tjDestroy(handle);
  return ok;
}

bool BarePng(const Picture& p)
{
  FILE* file = fopen(p.path.c_str(), "rb");
  if (file == nullptr)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::unique_ptr<uint8[]> pixels;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Both conversions must be requested after png_read_info and before png_read_update_info.
    // Without the filler, libpng would write 3 bytes per pixel into rows laid out for 4.
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    pixels.reset(new uint8[size_t(width) * height * 4]);
    rows.resize(height);
    // png_read_image wants one pointer per row; row 1 of a 3840-pixel picture starts at byte
    // 15,360.
    for (png_uint_32 y = 0; y < height; y++)
      rows[y] = pixels.get() + size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    benchmark::DoNotOptimize(pixels[12345]);
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  return ok;
}

bool BareWebp(const Picture& p)
{
  const std::vector<uint8> bytes = ReadFile(p.path);
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height))
    return false;
  const size_t stride = size_t(width) * 4;
  std::unique_ptr<uint8[]> pixels(new uint8[stride * height]);
  // The decoder returns null on bad data or when the given size is too small for stride * height.
  const bool ok = WebPDecodeBGRAInto(bytes.data(), bytes.size(), pixels.get(), stride * height, int(stride)) != nullptr;
  benchmark::DoNotOptimize(pixels[12345]);
  return ok;
}

bool LoadMImage(const Picture& p)
{
  MImage image;
  // The image is new on each call, so its allocation and release are timed too. The width check
  // makes a load that yields a picture of another width count as failed.
  const bool ok = image.Initialize(p.path.c_str(), 4) && image.GetWidth() == p.width;
  benchmark::DoNotOptimize(image.GetBits());
  return ok;
}

void Load(benchmark::State& state, const Picture& p, bool (*load)(const Picture&))
{
  for (auto _ : state) {
    if (!load(p)) {
      state.SkipWithError("decode failed");
      return;
    }
  }
  // The library multiplies this per-iteration value by the iterations and divides by the time: 24
  // megapixels for the JPEG at 0.1 s a load gives 240 MP/s.
  state.counters["MP/s"] = benchmark::Counter(double(p.width) * p.height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void Ratio(benchmark::State& state, const Picture& p, bool (*bare)(const Picture&))
{
  using Clock = std::chrono::steady_clock;
  double bareSeconds = 0, imageSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool bareOk = bare(p);
    // t1 ends the bare decode and starts the MImage load, so no time falls between the two.
    const auto t1 = Clock::now();
    const bool imageOk = LoadMImage(p);
    const auto t2 = Clock::now();
    if (!bareOk || !imageOk) {
      state.SkipWithError("decode failed");
      return;
    }
    // Times are added once both loads have succeeded, so the sums cover the same iterations.
    bareSeconds += std::chrono::duration<double>(t1 - t0).count();
    imageSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["bare_ms"] = bareSeconds / n * 1e3;
  state.counters["mimage_ms"] = imageSeconds / n * 1e3;
  // This is a ratio of sums, so slow iterations weigh more: bare times of 100 and 300 ms against
  // 110 and 310 ms give 420 / 400 = 1.05.
  state.counters["ratio"] = imageSeconds / bareSeconds;
}

void BM_LoadJpeg_Bare(benchmark::State& s) { Load(s, JpegPicture(), BareJpeg); }
void BM_LoadJpeg_MImage(benchmark::State& s) { Load(s, JpegPicture(), LoadMImage); }
void BM_LoadJpeg_Ratio(benchmark::State& s) { Ratio(s, JpegPicture(), BareJpeg); }
void BM_LoadPng_Bare(benchmark::State& s) { Load(s, PngPicture(), BarePng); }
void BM_LoadPng_MImage(benchmark::State& s) { Load(s, PngPicture(), LoadMImage); }
void BM_LoadPng_Ratio(benchmark::State& s) { Ratio(s, PngPicture(), BarePng); }
void BM_LoadWebp_Bare(benchmark::State& s) { Load(s, WebpPicture(), BareWebp); }
void BM_LoadWebp_MImage(benchmark::State& s) { Load(s, WebpPicture(), LoadMImage); }
void BM_LoadWebp_Ratio(benchmark::State& s) { Ratio(s, WebpPicture(), BareWebp); }

BENCHMARK(BM_LoadJpeg_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJpeg_MImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The ratio runs get a longer minimum time, as each of their iterations holds two loads.
BENCHMARK(BM_LoadJpeg_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoadPng_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPng_MImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPng_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_LoadWebp_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadWebp_MImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadWebp_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Remove the generated pictures when the program ends.
struct CleanUp {
  ~CleanUp()
  {
    std::error_code error;
    if (Folder() != "/tmp")
      std::filesystem::remove_all(Folder(), error);
  }
} gCleanUp;

}  // namespace
