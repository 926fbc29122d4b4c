// TIFF reader and writer over libtiff, through client procedures over
// the source (reading, only what libtiff asks for) and over the
// destination stream (writing). Reading goes
// through libtiff's RGBA interface, which handles every photometric
// interpretation and depth it knows, straight into the bitmap; the
// packed A-B-G-R words are then turned into our byte order in place.
// Plain 8-bit RGB(A) and CMYK strips are read row by row instead, exactly.
// The first directory (page) is read. Writing is 8-bit RGB or RGBA, LZW.
//
// The orientation tag is applied, all eight of its values; associated
// (premultiplied) alpha is turned into the plain alpha of our bitmaps; an
// embedded ICC profile is converted to sRGB (a CMYK one too).
//
// Work is bounded by the pixel bound, checked on the first directory's
// size before any pixel memory exists, and by libtiff's bound on each
// allocation; a file refused for its first directory costs no more than
// that directory.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// libtiff's own int32 and friends clash with ours; do not declare them.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include "platform/support/BMallocIO.h"
#include "platform/translation/ColorManagement.h"
#include "platform/translation/Orientation.h"
#include "platform/translation/PictureTranslator.h"
#include "platform/translation/TranslatorModules.h"

using namespace translation_support;

namespace {

constexpr const TranslatorModuleInfo& kModule = translator_modules::kTIFFModule;

// libtiff's messages are not for the user; failures come back as results.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

tsize_t SourceRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* r = static_cast<SourceReader*>(h);
  size_t got = n <= 0 ? 0 : r->Read(buf, size_t(n));
  return r->Error() != B_OK ? -1 : tsize_t(got);
}
tsize_t NoWrite(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SourceSeek(thandle_t h, toff_t off, int whence) {
  auto* r = static_cast<SourceReader*>(h);
  return r->Seek(off, whence) ? toff_t(r->Position()) : toff_t(-1);
}
int NoClose(thandle_t) { return 0; }
toff_t SourceSize(thandle_t h) { return static_cast<SourceReader*>(h)->Size(); }
int NoMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void NoUnmap(thandle_t, tdata_t, toff_t) {}

struct Stream {
  BPositionIO* io;
  off_t base;
};

tsize_t IORead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<Stream*>(h);
  ssize_t got = s->io->Read(buf, size_t(n));
  return got < 0 ? -1 : tsize_t(got);
}
tsize_t IOWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<Stream*>(h);
  return WriteAll(s->io, buf, size_t(n)) == B_OK ? n : -1;
}
toff_t IOSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Stream*>(h);
  off_t r = whence == SEEK_SET ? s->io->Seek(s->base + off_t(off), SEEK_SET) : s->io->Seek(off_t(off), uint32(whence));
  return r < s->base ? toff_t(-1) : toff_t(r - s->base);
}
toff_t IOSize(thandle_t h) {
  auto* s = static_cast<Stream*>(h);
  off_t size = 0;
  s->io->GetSize(&size);
  return size > s->base ? toff_t(size - s->base) : 0;
}

TIFFOpenOptions* Options() {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options != nullptr) {
    TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    // Bounds every single allocation libtiff makes for a hostile file.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(B_MAX_BITMAP_PIXELS) * 4 + 4096);
  }
  return options;
}

struct TIFFCloser {
  TIFF* tif;
  ~TIFFCloser() {
    if (tif != nullptr)
      TIFFClose(tif);
  }
};

// Undoes premultiplied alpha in a row of blue, green, red, alpha pixels.
void Unpremultiply(uint8* p, size_t count) {
  for (size_t i = 0; i < count; i++, p += 4) {
    uint32 a = p[3];
    if (a == 0 || a == 255)
      continue;
    for (int c = 0; c < 3; c++)
      p[c] = uint8(std::min<uint32>(255, (p[c] * 255u + a / 2) / a));
  }
}

// The common cases, 8-bit RGB, RGBA or CMYK in strips, read row by row
// exactly (the RGBA interface would premultiply the alpha and convert the
// inks on its own). CMYK rows keep their four samples.
status_t ReadScanlines(TIFF* tif, uint32 width, uint32 height, uint16 samples, bool cmyk, bool associated,
                       BBitmap* bitmap) {
  tmsize_t size = TIFFScanlineSize(tif);
  if (size < tmsize_t(width) * samples)
    return B_ILLEGAL_DATA;
  std::vector<uint8> row(static_cast<size_t>(size));
  uint8* bits = static_cast<uint8*>(bitmap->Bits());
  for (uint32 y = 0; y < height; y++) {
    uint8* out = bits + size_t(y) * size_t(bitmap->BytesPerRow());
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
      return B_ILLEGAL_DATA;
    if (cmyk) {
      std::memcpy(out, row.data(), size_t(width) * 4);
      continue;
    }
    RGBToBGRA(row.data(), samples, samples == 4, out, width);
    if (associated)
      Unpremultiply(out, width);
  }
  return B_OK;
}

class TIFFTranslator : public PictureTranslator {
public:
  TIFFTranslator()
    : PictureTranslator(kModule.name, kModule.info, kModule.version, kModule.inputs, kModule.inputCount,
                        kModule.outputs, kModule.outputCount) {
    // Older entry points of libtiff still print through the global handlers.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }

protected:
  int32 Match(const uint8* head, size_t n) const override {
    if (n < 8)
      return -1;
    bool ii = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    bool mm = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return ii || mm ? 0 : -1;
  }

  // A camera's raw file in TIFF form is the RAW translator's, whatever the
  // file's type hint puts first.
  int32 MatchSource(BPositionIO* source, const uint8* head, size_t n) const override {
    return Match(head, n) == 0 && !IsCameraRaw(source, head, n) ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    BMemoryIO source(data, size);
    return DecodeStream(&source, outBitmap);
  }

  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    SourceReader reader;
    status_t status = reader.Open(source);
    if (status == B_NOT_SUPPORTED)
      return PictureTranslator::DecodeStream(source, outBitmap);
    if (status != B_OK)
      return status;
    TIFFOpenOptions* options = Options();
    TIFFCloser file{TIFFClientOpenExt("picture", "rm", &reader, SourceRead, NoWrite, SourceSeek, NoClose, SourceSize,
                                      NoMap, NoUnmap, options)};
    TIFFOpenOptionsFree(options);
    status = file.tif != nullptr ? DecodeFile(file.tif, outBitmap) : B_ILLEGAL_DATA;
    // The file could not be read: that, not what libtiff made of it.
    return reader.Error() != B_OK ? reader.Error() : status;
  }

  static status_t DecodeFile(TIFF* tif, BBitmap** outBitmap) {
    uint32 width = 0, height = 0;
    uint16 samples = 1, extraCount = 0;
    uint16* extra = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
      return B_ILLEGAL_DATA;
    if (CheckSize(width, height) != B_OK)
      return B_ILLEGAL_DATA;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message))
      return B_NO_TRANSLATOR;
    bool alpha = extraCount > 0 && extra != nullptr &&
                 (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    BBitmap* bitmap = NewBitmap(width, height, alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    uint16 depth = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &depth);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    bool associated = alpha && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    uint16 inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    bool plain = depth == 8 && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif);
    bool rgb = plain && photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4) &&
               uint32(samples) == 3u + (alpha ? 1u : 0u);
    bool cmyk = plain && photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && samples == 4 && !alpha;
    uint32 iccSize = 0;
    void* icc = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc))
      icc = nullptr;
    int turn = orientation >= 1 && orientation <= 8 ? orientation : 1;
    if (rgb || cmyk) {
      status_t status = ReadScanlines(tif, width, height, samples, cmyk, associated, bitmap);
      if (status != B_OK)
        return status;
      if (cmyk)
        color_management::CMYKToSRGB(bitmap, false, static_cast<const uint8*>(icc), iccSize);
    } else {
      // Everything else through the RGBA interface, which premultiplies
      // the alpha (or keeps it premultiplied); that is undone below.
      uint32* raster = static_cast<uint32*>(bitmap->Bits());  // 32-bit rows are never padded
      if (!TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 1))
        return B_ILLEGAL_DATA;
      size_t count = size_t(width) * height;
      for (size_t i = 0; i < count; i++) {
        uint32 v = raster[i];
        uint8* p = reinterpret_cast<uint8*>(&raster[i]);
        p[0] = uint8(TIFFGetB(v));
        p[1] = uint8(TIFFGetG(v));
        p[2] = uint8(TIFFGetR(v));
        p[3] = alpha ? uint8(TIFFGetA(v)) : 255;
      }
      if (alpha)
        Unpremultiply(static_cast<uint8*>(bitmap->Bits()), count);
      // The interface itself mirrors orientations 2-4, and treats 5-8 as
      // 1-4 without the turn across the diagonal: what is left of 6 and 8
      // after its mirroring is 7, of 5 and 7 it is 5.
      static const int kLeft[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
      turn = kLeft[turn];
    }
    if (icc != nullptr && !cmyk && photometric != PHOTOMETRIC_SEPARATED)
      color_management::ToSRGB(bitmap, static_cast<const uint8*>(icc), iccSize);
    return orientation::Apply(outBitmap, turn);
  }

  status_t Encode(const BBitmap* bitmap, uint32, BPositionIO* destination) override {
    Stream stream{destination, destination->Position()};
    if (stream.base < 0)
      return B_IO_ERROR;
    TIFFOpenOptions* options = Options();
    TIFFCloser file{TIFFClientOpenExt("picture", "w", &stream, IORead, IOWrite, IOSeek, NoClose, IOSize, NoMap,
                                      NoUnmap, options)};
    TIFFOpenOptionsFree(options);
    TIFF* tif = file.tif;
    if (tif == nullptr)
      return B_IO_ERROR;
    bool alpha = HasAlpha(bitmap);
    uint32 width = uint32(bitmap->Width()), height = uint32(bitmap->Height());
    uint16 samples = alpha ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (alpha) {
      uint16 kind = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint8> row(size_t(width) * samples);
    const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
    for (uint32 y = 0; y < height; y++) {
      BGRAToRGB(bits + size_t(y) * size_t(bitmap->BytesPerRow()), row.data(), samples, width);
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
        return B_IO_ERROR;
    }
    if (!TIFFWriteDirectory(tif))
      return B_IO_ERROR;
    return B_OK;
  }
};

}  // namespace

extern "C" BTranslator* NewModuleTranslator() { return new TIFFTranslator(); }
