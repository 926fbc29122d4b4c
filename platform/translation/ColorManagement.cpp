#include "platform/translation/ColorManagement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lcms2.h>

namespace color_management {

namespace {

// Linear light in the fast kernel: 1.0 is kOne, and the encoding table
// has kOne + 1 entries (14 bits keep the darkest sRGB steps apart).
inline constexpr int32 kOne = 16383;
// Pictures smaller than this are converted on the calling thread.
inline constexpr size_t kParallelPixels = size_t(1) << 20;
inline constexpr size_t kMaxThreads = 8;
// Converters kept for profiles seen lately.
inline constexpr size_t kCacheSize = 16;

std::atomic<size_t> gBuilt{0};

uint8* Row(BBitmap* b, int32 y) { return static_cast<uint8*>(b->Bits()) + size_t(y) * size_t(b->BytesPerRow()); }

// Runs work(firstRow, rowCount) over all rows of a bitmap, split among a
// few threads when the picture is large.
void ForRows(BBitmap* bitmap, const std::function<void(int32, int32)>& work) {
  int32 h = bitmap->Height();
  size_t pixels = size_t(bitmap->Width()) * size_t(h);
  size_t threads = std::min<size_t>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
  if (pixels < kParallelPixels || threads < 2 || h < int32(threads)) {
    work(0, h);
    return;
  }
  std::vector<std::thread> pool;
  std::vector<std::pair<int32, int32>> here;  // parts no thread could be had for
  for (size_t i = 1; i < threads; i++) {
    int32 first = int32(size_t(h) * i / threads), last = int32(size_t(h) * (i + 1) / threads);
    try {
      pool.emplace_back(work, first, last - first);
    } catch (...) {
      here.emplace_back(first, last - first);
    }
  }
  work(0, int32(size_t(h) / threads));
  for (auto [first, count] : here)
    work(first, count);
  for (std::thread& t : pool)
    t.join();
}

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
struct TransformCloser {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformCloser>;

double SRGBEncode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// sRGB with a linear tone curve: where the fast kernel adds up.
Profile LinearSRGB() {
  cmsCIExyY white = {0.3127, 0.3290, 1};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  if (linear == nullptr)
    return nullptr;
  cmsToneCurve* curves[3] = {linear, linear, linear};
  Profile p(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(linear);
  return p;
}

// What a profile's pixels go through. Built once per profile, then used
// from any thread: every member is read only, and Little CMS transforms
// made without their one-pixel cache may run on several threads at once.
class Converter {
public:
  enum Kind { kIdentity, kFastRGB, kGreyTable, kLittleCMS };

  static std::shared_ptr<Converter> ForRGB(cmsHPROFILE profile);
  static std::shared_ptr<Converter> ForCMYK(cmsHPROFILE profile, bool inverted);

  void Convert(BBitmap* bitmap) const;

private:
  void ConvertFast(uint8* p, size_t count) const;
  void ConvertGrey(uint8* p, size_t count) const;
  bool BuildFast(cmsHPROFILE profile, cmsHTRANSFORM reference);

  Kind fKind = kLittleCMS;
  bool fCMYK = false;
  Transform fTransform;
  // Fast kernel: each input channel's value gives its share of the linear
  // output (blue, green, red, unused), the constant part folded into red.
  alignas(16) int32 fShare[3][256][4];
  uint8 fEncode[kOne + 1];
  uint8 fGrey[256][3];
};

std::shared_ptr<Converter> Converter::ForRGB(cmsHPROFILE profile) {
  cmsColorSpaceSignature space = cmsGetColorSpace(profile);
  cmsProfileClassSignature kind = cmsGetDeviceClass(profile);
  if ((space != cmsSigRgbData && space != cmsSigGrayData) || kind == cmsSigLinkClass ||
      kind == cmsSigAbstractClass || kind == cmsSigNamedColorClass)
    return nullptr;
  Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb)
    return nullptr;
  auto c = std::make_shared<Converter>();
  if (space == cmsSigGrayData) {
    Transform t(cmsCreateTransform(profile, TYPE_GRAY_8, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
    if (!t)
      return nullptr;
    uint8 ramp[256];
    for (int i = 0; i < 256; i++)
      ramp[i] = uint8(i);
    cmsDoTransform(t.get(), ramp, c->fGrey, 256);
    c->fKind = kGreyTable;
    return c;
  }
  c->fTransform.reset(cmsCreateTransform(profile, TYPE_BGRA_8, srgb.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA));
  if (!c->fTransform)
    return nullptr;
  // Sample the colour cube: a profile that changes nothing is sRGB.
  std::vector<uint8> grid, out;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15)
        grid.insert(grid.end(), {uint8(b), uint8(g), uint8(r), 255});
  out.resize(grid.size());
  cmsDoTransform(c->fTransform.get(), grid.data(), out.data(), cmsUInt32Number(grid.size() / 4));
  int worst = 0;
  for (size_t i = 0; i < grid.size(); i++)
    worst = std::max(worst, std::abs(int(grid[i]) - int(out[i])));
  if (worst <= 1) {
    c->fKind = kIdentity;
    c->fTransform.reset();
    return c;
  }
  if (c->BuildFast(profile, c->fTransform.get()))
    c->fKind = kFastRGB;
  return c;
}

std::shared_ptr<Converter> Converter::ForCMYK(cmsHPROFILE profile, bool inverted) {
  cmsProfileClassSignature kind = cmsGetDeviceClass(profile);
  if (cmsGetColorSpace(profile) != cmsSigCmykData || kind == cmsSigLinkClass || kind == cmsSigAbstractClass ||
      kind == cmsSigNamedColorClass)
    return nullptr;
  Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb)
    return nullptr;
  auto c = std::make_shared<Converter>();
  c->fCMYK = true;
  c->fTransform.reset(cmsCreateTransform(profile, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(),
                                         TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!c->fTransform)
    return nullptr;
  return c;
}

// The kernel's tables come from Little CMS: for a profile of a matrix and
// curves the conversion into linear sRGB is a sum of one term per input
// channel (plus a constant, which black point compensation may bring),
// so three rows of 256 outputs give all of it. The result is checked
// against the reference transform; a profile that does not add up keeps
// the reference.
bool Converter::BuildFast(cmsHPROFILE profile, cmsHTRANSFORM reference) {
  if (!cmsIsMatrixShaper(profile) || cmsIsCLUT(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT))
    return false;
  Profile linear = LinearSRGB();
  if (!linear)
    return false;
  Transform toLinear(
    cmsCreateTransform(profile, TYPE_RGB_8, linear.get(), TYPE_RGB_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  if (!toLinear)
    return false;
  uint8 in[3 * 256 * 3 + 3];
  double out[3 * 256 * 3 + 3];
  std::memset(in, 0, sizeof(in));
  for (int channel = 0; channel < 3; channel++)
    for (int v = 0; v < 256; v++)
      in[(channel * 256 + v) * 3 + channel] = uint8(v);
  cmsDoTransform(toLinear.get(), in, out, 3 * 256 + 1);
  const double* black = &out[3 * 256 * 3];
  for (int channel = 0; channel < 3; channel++)
    for (int v = 0; v < 256; v++) {
      const double* o = &out[(channel * 256 + v) * 3];
      for (int k = 0; k < 3; k++) {
        // Output k in blue-green-red order is linear channel 2 - k.
        double share = o[2 - k] - black[2 - k];
        if (channel == 0)
          share += black[2 - k];
        double scaled = share * kOne;
        if (!std::isfinite(scaled) || std::fabs(scaled) > 1e6)
          return false;
        fShare[channel][v][k] = int32(std::lround(scaled));
      }
      fShare[channel][v][3] = 0;
    }
  for (int32 i = 0; i <= kOne; i++)
    fEncode[i] = uint8(std::lround(255 * SRGBEncode(double(i) / kOne)));
  // Random colours and the grey ramp against the reference.
  std::vector<uint8> sample, fast, slow;
  uint32 seed = 12345;
  for (int i = 0; i < 4096; i++) {
    seed = seed * 1664525u + 1013904223u;
    sample.insert(sample.end(), {uint8(seed >> 8), uint8(seed >> 16), uint8(seed >> 24), 255});
  }
  for (int v = 0; v < 256; v++)
    sample.insert(sample.end(), {uint8(v), uint8(v), uint8(v), 255});
  fast = sample;
  slow.resize(sample.size());
  ConvertFast(fast.data(), fast.size() / 4);
  cmsDoTransform(reference, sample.data(), slow.data(), cmsUInt32Number(sample.size() / 4));
  for (size_t i = 0; i < fast.size(); i++)
    if (std::abs(int(fast[i]) - int(slow[i])) > 1)
      return false;
  return true;
}

// Red is the first channel of the tables, green the second, blue the
// third: the pixel bytes are blue, green, red.
void Converter::ConvertFast(uint8* p, size_t count) const {
  for (size_t i = 0; i < count; i++, p += 4) {
    const int32* r = fShare[0][p[2]];
    const int32* g = fShare[1][p[1]];
    const int32* b = fShare[2][p[0]];
    int32 sum[3];
    for (int k = 0; k < 3; k++)
      sum[k] = std::clamp(r[k] + g[k] + b[k], 0, kOne);
    p[0] = fEncode[sum[0]];
    p[1] = fEncode[sum[1]];
    p[2] = fEncode[sum[2]];
  }
}

// Grey pictures come out of the codecs with equal samples.
void Converter::ConvertGrey(uint8* p, size_t count) const {
  for (size_t i = 0; i < count; i++, p += 4) {
    const uint8* c = fGrey[p[0]];
    p[0] = c[2];
    p[1] = c[1];
    p[2] = c[0];
  }
}

void Converter::Convert(BBitmap* bitmap) const {
  if (fKind == kIdentity)
    return;
  size_t w = size_t(bitmap->Width());
  ForRows(bitmap, [&](int32 first, int32 count) {
    for (int32 y = first; y < first + count; y++) {
      uint8* p = Row(bitmap, y);
      switch (fKind) {
        case kFastRGB: ConvertFast(p, w); break;
        case kGreyTable: ConvertGrey(p, w); break;
        default:
          cmsDoTransform(fTransform.get(), p, p, cmsUInt32Number(w));
          if (fCMYK)
            for (size_t x = 0; x < w; x++)
              p[4 * x + 3] = 255;
          break;
      }
    }
  });
}

// The converters of the profiles seen lately, the latest first. A key is
// the profile's bytes with a prefix for how its samples are laid out.
class Cache {
public:
  std::shared_ptr<Converter> Get(const std::string& key, const std::function<std::shared_ptr<Converter>()>& build) {
    std::lock_guard<std::mutex> hold(fLock);
    for (auto it = fEntries.begin(); it != fEntries.end(); ++it)
      if (it->first == key) {
        fEntries.splice(fEntries.begin(), fEntries, it);
        return it->second;
      }
    // Building under the lock: two pictures with a new profile at once
    // build it once. A profile that failed is remembered as such.
    std::shared_ptr<Converter> made = build();
    gBuilt++;
    fEntries.emplace_front(key, made);
    if (fEntries.size() > kCacheSize)
      fEntries.pop_back();
    return made;
  }

private:
  std::mutex fLock;
  std::list<std::pair<std::string, std::shared_ptr<Converter>>> fEntries;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // never destroyed: decoders may run at exit
  return *cache;
}

// ICC profiles are never this big; a larger "profile" is damage.
inline constexpr size_t kMaxProfileSize = 64u << 20;

std::shared_ptr<Converter> FromICC(char layout, const uint8* icc, size_t size,
                                   const std::function<std::shared_ptr<Converter>(cmsHPROFILE)>& make) {
  if (icc == nullptr || size < 128 || size > kMaxProfileSize)
    return nullptr;
  std::string key(1, layout);
  key.append(reinterpret_cast<const char*>(icc), size);
  return TheCache().Get(key, [&]() -> std::shared_ptr<Converter> {
    Profile profile(cmsOpenProfileFromMem(icc, cmsUInt32Number(size)));
    if (!profile)
      return nullptr;
    return make(profile.get());
  });
}

}  // namespace

bool ToSRGB(BBitmap* bitmap, const uint8* icc, size_t size) {
  if (bitmap == nullptr || (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32))
    return false;
  std::shared_ptr<Converter> c = FromICC('r', icc, size, [](cmsHPROFILE p) { return Converter::ForRGB(p); });
  if (!c)
    return false;
  c->Convert(bitmap);
  return true;
}

void CMYKToSRGB(BBitmap* bitmap, bool inverted, const uint8* icc, size_t size) {
  if (bitmap == nullptr)
    return;
  std::shared_ptr<Converter> c =
    FromICC(inverted ? 'C' : 'c', icc, size, [inverted](cmsHPROFILE p) { return Converter::ForCMYK(p, inverted); });
  if (c) {
    c->Convert(bitmap);
    return;
  }
  for (int32 y = 0; y < bitmap->Height(); y++) {
    uint8* p = Row(bitmap, y);
    for (int32 x = 0; x < bitmap->Width(); x++, p += 4) {
      uint32 cyan = p[0], magenta = p[1], yellow = p[2], black = p[3];
      if (!inverted)
        cyan = 255 - cyan, magenta = 255 - magenta, yellow = 255 - yellow, black = 255 - black;
      p[0] = uint8((yellow * black + 127) / 255);
      p[1] = uint8((magenta * black + 127) / 255);
      p[2] = uint8((cyan * black + 127) / 255);
      p[3] = 255;
    }
  }
}

bool PrimariesToSRGB(BBitmap* bitmap, const Primaries& primaries, Transfer transfer) {
  if (bitmap == nullptr || (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32))
    return false;
  if (transfer == Transfer::kPQ || transfer == Transfer::kHLG)
    return false;
  std::string key(1, 'p');
  key.append(reinterpret_cast<const char*>(&primaries), sizeof(primaries));
  key.push_back(char(transfer));
  std::shared_ptr<Converter> c = TheCache().Get(key, [&]() -> std::shared_ptr<Converter> {
    cmsCIExyY white = {primaries.whiteX, primaries.whiteY, 1};
    cmsCIExyYTRIPLE xy = {{primaries.redX, primaries.redY, 1},
                          {primaries.greenX, primaries.greenY, 1},
                          {primaries.blueX, primaries.blueY, 1}};
    // sRGB's curve as Little CMS's parametric type 4.
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = transfer == Transfer::kSRGB     ? cmsBuildParametricToneCurve(nullptr, 4, srgb)
                          : transfer == Transfer::kLinear ? cmsBuildGamma(nullptr, 1.0)
                          : transfer == Transfer::kGamma22 ? cmsBuildGamma(nullptr, 2.2)
                                                           : cmsBuildGamma(nullptr, 2.8);
    if (curve == nullptr)
      return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &xy, curves));
    cmsFreeToneCurve(curve);
    if (!profile)
      return nullptr;
    return Converter::ForRGB(profile.get());
  });
  if (!c)
    return false;
  c->Convert(bitmap);
  return true;
}

size_t ConvertersBuilt() { return gBuilt.load(); }

}  // namespace color_management
