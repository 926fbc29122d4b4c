// Camera raw reader over LibRaw (its thread-safe build): DNG and the
// makers' formats, demosaiced into 8-bit sRGB with the camera's white
// balance, turned as the camera recorded. The sizes LibRaw reads from the
// file are checked before it unpacks anything; its memory for the raw
// data is bounded, and a picture that takes too long is given up.
//
// Recognising raw files by content: some have signatures of their own;
// the others are TIFF files whose first directory names a camera maker and
// holds no ordinary picture (a thumbnail marked as such, the sensor's
// mosaic, a maker's compression, further directories), or is a DNG's.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <libraw/libraw.h>
#include <strings.h>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

enum Family { kDNG, kCanon, kCanonCR3, kCanonCRW, kNikon, kSony, kOlympus, kPanasonic, kPentax, kFuji, kMinolta,
              kSigma, kSamsung, kOtherMaker };

const translation_format kInputs[] = {
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-adobe-dng", "DNG raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-canon-cr2", "Canon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-canon-cr3", "Canon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-canon-crw", "Canon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-nikon-nef", "Nikon raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-sony-arw", "Sony raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-olympus-orf", "Olympus raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-panasonic-rw2", "Panasonic raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-pentax-pef", "Pentax raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-fuji-raf", "Fujifilm raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-minolta-mrw", "Minolta raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-sigma-x3f", "Sigma raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-samsung-srw", "Samsung raw picture"},
  {B_RAW_FORMAT, B_TRANSLATOR_BITMAP, 0.5f, 0.6f, "image/x-dcraw", "Camera raw picture"},
};

// LibRaw's bound on the raw data it holds, and on the time it may take.
inline constexpr unsigned kMaxRawMegabytes = 1024;
inline constexpr auto kMaxTime = std::chrono::seconds(60);

struct MakerName {
  const char* prefix;
  Family family;
};
const MakerName kMakers[] = {
  {"NIKON", kNikon},       {"SONY", kSony},          {"PENTAX", kPentax},   {"RICOH", kPentax},
  {"SAMSUNG", kSamsung},   {"Canon", kCanon},        {"OLYMPUS", kOlympus}, {"OM Digital", kOlympus},
  {"Panasonic", kPanasonic}, {"LEICA", kPanasonic},  {"FUJIFILM", kFuji},   {"Minolta", kMinolta},
  {"KONICA MINOLTA", kMinolta}, {"Hasselblad", kOtherMaker}, {"Phase One", kOtherMaker},
  {"Kodak", kOtherMaker},  {"EASTMAN KODAK", kOtherMaker}, {"Mamiya", kOtherMaker}, {"Leaf", kOtherMaker},
  {"SEIKO EPSON", kOtherMaker}, {"SIGMA", kSigma},
};

// Bytes of the file from an offset: from its first bytes when they hold
// them, else from the stream.
class Reader {
public:
  Reader(BPositionIO* source, const uint8* head, size_t n) : fSource(source), fHead(head), fSize(n) {
    fBase = source != nullptr ? source->Position() : 0;
  }

  bool Read(uint64 offset, void* out, size_t n) const {
    if (n == 0)
      return true;
    if (offset + n <= fSize) {
      std::memcpy(out, fHead + offset, n);
      return true;
    }
    if (fSource == nullptr || fBase < 0 || offset > (uint64(1) << 40))
      return false;
    ssize_t got = fSource->ReadAt(fBase + off_t(offset), out, n);
    return got == ssize_t(n);
  }

private:
  BPositionIO* fSource;
  const uint8* fHead;
  size_t fSize;
  off_t fBase;
};

// What a TIFF file's first directory says about it: the family of a raw
// file, or -1.
int TIFFRawFamily(const Reader& file, bool little) {
  auto get16 = [&](const uint8* p) -> uint32 { return little ? uint32(p[0] | p[1] << 8) : uint32(p[0] << 8 | p[1]); };
  auto get32 = [&](const uint8* p) -> uint32 {
    return little ? get16(p) | get16(p + 2) << 16 : get16(p) << 16 | get16(p + 2);
  };
  uint8 word[4];
  if (!file.Read(4, word, 4))
    return -1;
  uint64 ifd = get32(word);
  uint8 countBytes[2];
  if (!file.Read(ifd, countBytes, 2))
    return -1;
  // A directory holds a few dozen entries; more are read no further.
  uint32 count = std::min<uint32>(get16(countBytes), 512);
  std::vector<uint8> entries(size_t(count) * 12);
  if (!file.Read(ifd + 2, entries.data(), entries.size()))
    return -1;
  int maker = -1;
  bool notAPicture = false;
  for (uint32 i = 0; i < count; i++) {
    const uint8* e = &entries[size_t(i) * 12];
    uint32 tag = get16(e), type = get16(e + 2), values = get32(e + 4);
    uint32 value = type == 3 ? get16(e + 8) : get32(e + 8);
    switch (tag) {
      case 0xc612:  // DNGVersion
        return kDNG;
      case 0x00fe:  // NewSubfileType: a reduced picture, the real one elsewhere
        notAPicture = notAPicture || (value & 1);
        break;
      case 0x0103:  // Compression beyond the standard ones: a maker's
        notAPicture = notAPicture || !(value == 1 || value == 5 || value == 7 || value == 8 || value == 32773 ||
                                        value == 32946 || value == 50000);
        break;
      case 0x0106:  // Photometric: the sensor's mosaic, or linear raw
        notAPicture = notAPicture || value == 32803 || value == 34892;
        break;
      case 0x014a:  // SubIFDs
        notAPicture = true;
        break;
      case 0x010f: {  // Make
        char name[32] = {};
        size_t length = std::min<size_t>(values, sizeof(name) - 1);
        if (type != 2 || length == 0)
          break;
        if (values <= 4)
          std::memcpy(name, e + 8, length);
        else if (!file.Read(get32(e + 8), name, length))
          break;
        for (const MakerName& m : kMakers)
          if (strncasecmp(name, m.prefix, std::strlen(m.prefix)) == 0)
            maker = m.family;
        break;
      }
      default:
        break;
    }
  }
  return maker >= 0 && notAPicture ? maker : -1;
}

int RawFamily(BPositionIO* source, const uint8* h, size_t n) {
  if (n < 16)
    return -1;
  if (std::memcmp(h, "FUJIFILMCCD-RAW", 15) == 0)
    return kFuji;
  if (std::memcmp(h, "\0MRM", 4) == 0)
    return kMinolta;
  if (std::memcmp(h, "FOVb", 4) == 0)
    return kSigma;
  if (n >= 14 && std::memcmp(h, "II\x1a\0\0\0HEAPCCDR", 14) == 0)
    return kCanonCRW;
  if (std::memcmp(h + 4, "ftypcrx ", 8) == 0)
    return kCanonCR3;
  if (std::memcmp(h, "IIRO", 4) == 0 || std::memcmp(h, "IIRS", 4) == 0 || std::memcmp(h, "MMOR", 4) == 0)
    return kOlympus;
  if (std::memcmp(h, "IIU\0", 4) == 0)
    return kPanasonic;
  bool ii = std::memcmp(h, "II*\0", 4) == 0, mm = std::memcmp(h, "MM\0*", 4) == 0;
  if (!ii && !mm)
    return -1;
  if (ii && std::memcmp(h + 8, "CR\x02\0", 4) == 0)
    return kCanon;
  return TIFFRawFamily(Reader(source, h, n), ii);
}

struct Processed {
  libraw_processed_image_t* image = nullptr;
  ~Processed() { LibRaw::dcraw_clear_mem(image); }
};

int OnProgress(void* data, LibRaw_progress, int, int) {
  auto* deadline = static_cast<std::chrono::steady_clock::time_point*>(data);
  return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
}

class RAWTranslator : public PictureTranslator {
public:
  RAWTranslator()
    : PictureTranslator("Camera raw pictures", "Reads camera raw pictures, DNG and the makers' (LibRaw)", 100, kInputs,
                        int32(sizeof(kInputs) / sizeof(kInputs[0])), nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override { return RawFamily(nullptr, head, n); }
  int32 MatchSource(BPositionIO* source, const uint8* head, size_t n) const override {
    return RawFamily(source, head, n);
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    // LibRaw's object is large: on the heap.
    std::unique_ptr<LibRaw> raw(new (std::nothrow) LibRaw(LIBRAW_OPIONS_NO_DATAERR_CALLBACK));
    if (!raw)
      return B_NO_MEMORY;
    libraw_output_params_t& params = raw->imgdata.params;
    params.output_bps = 8;
    params.output_color = 1;  // sRGB
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.user_flip = -1;    // the camera's orientation
    params.max_raw_memory_mb = kMaxRawMegabytes;
    auto deadline = std::chrono::steady_clock::now() + kMaxTime;
    raw->set_progress_handler(OnProgress, &deadline);
    if (raw->open_buffer(const_cast<uint8*>(data), size) != LIBRAW_SUCCESS)
      return B_ILLEGAL_DATA;
    const libraw_image_sizes_t& s = raw->imgdata.sizes;
    if (CheckSize(s.raw_width, s.raw_height) != B_OK || CheckSize(s.width, s.height) != B_OK ||
        CheckSize(s.iwidth, s.iheight) != B_OK)
      return B_ILLEGAL_DATA;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
      return B_ILLEGAL_DATA;
    int error = 0;
    Processed out;
    out.image = raw->dcraw_make_mem_image(&error);
    const libraw_processed_image_t* image = out.image;
    if (image == nullptr || error != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 3 && image->colors != 1) ||
        size_t(image->data_size) < size_t(image->width) * image->height * image->colors)
      return B_ILLEGAL_DATA;
    BBitmap* bitmap = NewBitmap(image->width, image->height, B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    const uint8* in = image->data;
    for (uint32 y = 0; y < image->height; y++) {
      uint8* p = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
      if (image->colors == 3) {
        RGBToBGRA(in, 3, false, p, image->width);
        in += size_t(image->width) * 3;
        continue;
      }
      for (uint32 x = 0; x < image->width; x++, p += 4)
        p[0] = p[1] = p[2] = *in++, p[3] = 255;
    }
    return B_OK;
  }
};

}  // namespace

namespace translation_support {

bool IsCameraRaw(BPositionIO* source, const uint8* head, size_t n) { return RawFamily(source, head, n) >= 0; }

}  // namespace translation_support

BTranslator* NewRAWTranslator() { return new RAWTranslator(); }
