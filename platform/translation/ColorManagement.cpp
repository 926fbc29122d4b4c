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

namespace {

// ---- HDR --------------------------------------------------------------

// SMPTE ST 2084 (PQ): signal to absolute light in nits, and back.
constexpr double kM1 = 2610.0 / 16384, kM2 = 2523.0 / 4096 * 128, kC1 = 3424.0 / 4096, kC2 = 2413.0 / 4096 * 32,
                 kC3 = 2392.0 / 4096 * 32;

double PQToNits(double e) {
  double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / kM2);
  return 10000 * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1 / kM1);
}

double NitsToPQ(double nits) {
  double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), kM1);
  return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

// ARIB STD-B67 (HLG): signal to scene light, 0 to 1.
double HLGToScene(double e) {
  const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
  e = std::clamp(e, 0.0, 1.0);
  return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

inline constexpr double kSourcePeak = 1000;  // nits: HLG's nominal screen, most PQ grading
inline constexpr double kSDRWhite = 203;     // nits: BT.2408's reference white

// BT.2390's roll-off, in PQ signal, from [0, source peak] onto
// [0, SDR white]: light below the knee passes unchanged.
double RollOff(double nits) {
  double srcMax = NitsToPQ(kSourcePeak), dstMax = NitsToPQ(kSDRWhite);
  double e = std::min(NitsToPQ(nits) / srcMax, 1.0), maxLum = dstMax / srcMax, knee = 1.5 * maxLum - 0.5;
  if (e > knee) {
    double t = (e - knee) / (1 - knee), t2 = t * t, t3 = t2 * t;
    e = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1 - knee) + (-2 * t3 + 3 * t2) * maxLum;
  }
  return PQToNits(e * srcMax);
}

// Linear RGB of the primaries to XYZ (white point's Y = 1).
void ToXYZ(const Primaries& p, double m[3][3]) {
  double xy[3][2] = {{p.redX, p.redY}, {p.greenX, p.greenY}, {p.blueX, p.blueY}};
  double columns[3][3];
  for (int i = 0; i < 3; i++) {
    columns[0][i] = xy[i][0] / xy[i][1];
    columns[1][i] = 1;
    columns[2][i] = (1 - xy[i][0] - xy[i][1]) / xy[i][1];
  }
  double white[3] = {p.whiteX / p.whiteY, 1, (1 - p.whiteX - p.whiteY) / p.whiteY};
  // Scale each primary so that together they make the white.
  double a = columns[0][0], b = columns[0][1], c = columns[0][2], d = columns[1][0], e = columns[1][1],
         f = columns[1][2], g = columns[2][0], h = columns[2][1], k = columns[2][2];
  double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  double inv[3][3] = {{(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det},
                      {(f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det},
                      {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
  for (int i = 0; i < 3; i++) {
    double scale = inv[i][0] * white[0] + inv[i][1] * white[1] + inv[i][2] * white[2];
    for (int r = 0; r < 3; r++)
      m[r][i] = columns[r][i] * scale;
  }
}

void Invert(const double m[3][3], double out[3][3]) {
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
}

// What the tone mapping needs for one transfer function: light in nits
// of every signal value, the roll-off of the brightest channel, the
// matrix into linear sRGB (SDR white 1), sRGB's encoding.
struct ToneMap {
  Transfer transfer;
  std::vector<float> light;    // signal (16 bits) to nits, PQ; scene light, HLG
  std::vector<float> rolled;   // PQ: signal of the brightest channel to its new nits
  double matrix[3][3];
  double luma[3];              // HLG's luminance weights, of the source primaries
  uint8 encode[kOne + 1];
};

std::shared_ptr<ToneMap> BuildToneMap(const Primaries& p, Transfer transfer) {
  auto t = std::make_shared<ToneMap>();
  t->transfer = transfer;
  t->light.resize(65536);
  for (int i = 0; i < 65536; i++)
    t->light[size_t(i)] = float(transfer == Transfer::kPQ ? PQToNits(i / 65535.0) : HLGToScene(i / 65535.0));
  if (transfer == Transfer::kPQ) {
    t->rolled.resize(65536);
    for (int i = 0; i < 65536; i++)
      t->rolled[size_t(i)] = float(RollOff(t->light[size_t(i)]));
  }
  double toXYZ[3][3], srgbToXYZ[3][3], fromXYZ[3][3];
  ToXYZ(p, toXYZ);
  ToXYZ(kBT709Primaries, srgbToXYZ);
  Invert(srgbToXYZ, fromXYZ);
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      double v = 0;
      for (int k = 0; k < 3; k++)
        v += fromXYZ[r][k] * toXYZ[k][c];
      t->matrix[r][c] = v / kSDRWhite;
      if (!std::isfinite(t->matrix[r][c]))
        return nullptr;
    }
    t->luma[r] = toXYZ[1][r];
  }
  for (int32 i = 0; i <= kOne; i++)
    t->encode[i] = uint8(std::lround(255 * SRGBEncode(double(i) / kOne)));
  return t;
}

}  // namespace

bool ToneMapToSRGB(const uint16* samples, size_t rowSamples, uint32 top, const Primaries& primaries,
                   Transfer transfer, BBitmap* bitmap) {
  if (samples == nullptr || bitmap == nullptr || top == 0 || (transfer != Transfer::kPQ && transfer != Transfer::kHLG) ||
      (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32))
    return false;
  // Built once per colour space and kept, as the converters are.
  static std::mutex lock;
  static std::list<std::pair<std::string, std::shared_ptr<ToneMap>>>* kept =
    new std::list<std::pair<std::string, std::shared_ptr<ToneMap>>>;
  std::string key(reinterpret_cast<const char*>(&primaries), sizeof(primaries));
  key.push_back(char(transfer));
  std::shared_ptr<ToneMap> map;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& [k, m] : *kept)
      if (k == key)
        map = m;
    if (!map) {
      map = BuildToneMap(primaries, transfer);
      if (!map)
        return false;
      kept->emplace_front(key, map);
      if (kept->size() > 4)
        kept->pop_back();
    }
  }
  bool alpha = bitmap->ColorSpace() == B_RGBA32;
  size_t channels = alpha ? 4 : 3;
  size_t w = size_t(bitmap->Width());
  const ToneMap& t = *map;
  ForRows(bitmap, [&](int32 first, int32 count) {
    for (int32 y = first; y < first + count; y++) {
      const uint16* in = samples + size_t(y) * rowSamples;
      uint8* out = Row(bitmap, y);
      for (size_t x = 0; x < w; x++, in += channels, out += 4) {
        uint32 code[3];
        for (int c = 0; c < 3; c++)
          code[c] = uint32((uint64(std::min<uint32>(in[c], top)) * 65535 + top / 2) / top);
        double rgb[3] = {t.light[code[0]], t.light[code[1]], t.light[code[2]]};
        double scale;
        if (t.transfer == Transfer::kPQ) {
          // The brightest channel's roll-off scales all three: hues stay.
          uint32 brightest = std::max({code[0], code[1], code[2]});
          double peak = t.light[brightest];
          scale = peak > 0 ? t.rolled[brightest] / peak : 0;
        } else {
          // HLG's system gamma of 1.2 on a 1000-nit screen; that screen's
          // white comes out as the PQ roll-off brings 1000 nits.
          double luminance = t.luma[0] * rgb[0] + t.luma[1] * rgb[1] + t.luma[2] * rgb[2];
          double nits = kSourcePeak * std::pow(std::max(luminance, 1e-9), 0.2);
          double brightest = std::max({rgb[0], rgb[1], rgb[2]}) * nits;
          scale = brightest > 0 ? nits * RollOff(brightest) / brightest : 0;
        }
        int32 encoded[3];
        for (int r = 0; r < 3; r++) {
          double v = (t.matrix[r][0] * rgb[0] + t.matrix[r][1] * rgb[1] + t.matrix[r][2] * rgb[2]) * scale;
          encoded[r] = int32(std::lround(std::clamp(v, 0.0, 1.0) * kOne));
        }
        out[0] = t.encode[encoded[2]];
        out[1] = t.encode[encoded[1]];
        out[2] = t.encode[encoded[0]];
        out[3] = alpha ? uint8((uint32(std::min<uint32>(in[3], top)) * 255 + top / 2) / top) : 255;
      }
    }
  });
  return true;
}

size_t ConvertersBuilt() { return gBuilt.load(); }

}  // namespace color_management
