// Recognising camera raw files by content: some have signatures of their
// own; the others are TIFF files whose first directory names a camera
// maker and holds no ordinary picture (a thumbnail marked as such, the
// sensor's mosaic, a maker's compression, further directories), or is a
// DNG's.

#include "platform/translation/CameraRaw.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/translation/PictureTranslator.h"

namespace camera_raw {

namespace {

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

}  // namespace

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

}  // namespace camera_raw

namespace translation_support {

bool IsCameraRaw(BPositionIO* source, const uint8* head, size_t n) { return camera_raw::RawFamily(source, head, n) >= 0; }

}  // namespace translation_support
