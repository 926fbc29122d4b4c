#pragma once

// The common frame of the built-in picture translators. A picture
// translator reads one file format into a bitmap and may write bitmaps in
// that format; everything else (identifying bitmap streams, handing the
// decoded bitmap to a BBitmapStream without a copy, reading a bitmap out of
// any stream, the size bound) is done here once.
//
// Subclasses give their formats, a content test on the first bytes, and a
// decoder working on the whole file in memory (codecs either want that or
// gain nothing from streaming, and a bounded read keeps hostile files from
// making the codec seek wildly); those whose codec reads through callbacks
// decode from the stream instead.

#include <vector>

#include "platform/interface/BBitmap.h"
#include "platform/translation/BTranslator.h"

// How many bytes of a stream the content tests may look at: enough for
// the first directory of a camera's TIFF-based raw file, or an SVG
// drawing's prolog.
inline constexpr size_t kSniffSize = 4096;
// Files above this size are not read in (no picture within the pixel bound
// needs more, uncompressed).
inline constexpr uint64 kMaxPictureFileSize = uint64(2) << 30;

class PictureTranslator : public BTranslator {
public:
  PictureTranslator(const char* name, const char* info, int32 version,
                    const translation_format* inputs, int32 inputCount,
                    const translation_format* outputs, int32 outputCount);

  const char* TranslatorName() const override { return fName; }
  const char* TranslatorInfo() const override { return fInfo; }
  int32 TranslatorVersion() const override { return fVersion; }
  const translation_format* InputFormats(int32* outCount) const override;
  const translation_format* OutputFormats(int32* outCount) const override;

  status_t Identify(BPositionIO* source, const translation_format* inFormat, BMessage* ioExtension,
                    translator_info* outInfo, uint32 outType) override;
  status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                     uint32 outType, BPositionIO* destination) override;

protected:
  // The index into the input formats of the format that the first bytes
  // (n of them, n <= kSniffSize; fewer when the file is shorter) are in, or
  // -1 when they are not this translator's.
  virtual int32 Match(const uint8* head, size_t n) const = 0;
  // The same with the stream at hand (its position where the first bytes
  // begin), for formats whose telling bytes may lie further on: a TIFF
  // file's first directory may be anywhere.
  virtual int32 MatchSource(BPositionIO*, const uint8* head, size_t n) const { return Match(head, n); }
  // Decodes the whole file into a new B_RGB32 or B_RGBA32 bitmap.
  virtual status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) = 0;
  // Decodes source, from its position on, the same way. By default the
  // whole file is read in (bounded) and handed to Decode; a translator
  // whose codec reads through callbacks reads only what the codec asks
  // for, and one that cannot may look at the header first, so that a file
  // refused for its header costs no more than its header.
  virtual status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap);
  // Writes a B_RGB32 or B_RGBA32 bitmap as type (one of the output formats).
  virtual status_t Encode(const BBitmap* bitmap, uint32 type, BPositionIO* destination);

private:
  const translation_format* FormatOf(uint32 type, const translation_format* list, int32 count) const;

  const char* fName;
  const char* fInfo;
  int32 fVersion;
  const translation_format* fInputs;
  int32 fInputCount;
  const translation_format* fOutputs;
  int32 fOutputCount;
};

namespace translation_support {

// B_OK when a width x height picture may be decoded (both at least 1, at
// most 2^28 pixels in all); B_ILLEGAL_DATA otherwise.
status_t CheckSize(uint64 width, uint64 height);

// A new zeroed bitmap of exactly width x height in space, or null (size
// bound, a side the float bounds cannot hold exactly, memory).
BBitmap* NewBitmap(uint32 width, uint32 height, color_space space);

// Reads the rest of source, from its position, into out (bounded).
status_t ReadAll(BPositionIO* source, std::vector<uint8>* out);

// Reads up to size bytes of source from position on into out; the count
// read (fewer at the end) or an error.
ssize_t ReadFully(BPositionIO* source, off_t position, void* out, size_t size);

// Hands a decoded bitmap to the destination, which takes it over when it
// is an empty BBitmapStream, else receives the bitmap-stream bytes.
// Consumes the bitmap in every case.
status_t Deliver(BBitmap* bitmap, BPositionIO* destination);

// The bitmap to encode from a bitmap-stream source: the stream's own
// bitmap when it is a BBitmapStream, else one read from the bytes (then
// owned by *holder). Anything not B_RGB32/B_RGBA32 is converted into a
// B_RGBA32 copy held by *holder.
status_t SourceBitmap(BPositionIO* source, const BBitmap** outBitmap, BBitmap** holder);

// Fills the rows of a B_RGB32/B_RGBA32 bitmap from row on with opaque mid
// grey: the part of a damaged picture that could not be decoded.
void FillGrey(BBitmap* bitmap, int32 row);

// Decodes a whole PNG file in memory as the PNG translator reads it, for
// formats that hold PNG pictures (icons).
status_t DecodePNG(const uint8* data, size_t size, BBitmap** outBitmap);

// True when the stream, whose first bytes are head, is a camera raw file
// (the RAW translator's), some of which are TIFF files to the letter.
bool IsCameraRaw(BPositionIO* source, const uint8* head, size_t n);

// True when any pixel of a B_RGBA32 bitmap is not fully opaque.
bool HasAlpha(const BBitmap* bitmap);

// Writes all of data to destination.
status_t WriteAll(BPositionIO* destination, const void* data, size_t size);

// Turns count pixels of 8-bit samples in red, green, blue order, inStep
// bytes apart (3 or 4), into B_RGB32/B_RGBA32 pixels (blue, green, red,
// alpha). The alpha byte is the fourth sample with alpha, else 255. in may
// be out when inStep is 4.
void RGBToBGRA(const uint8* in, size_t inStep, bool alpha, uint8* out, size_t count);

// Turns count B_RGB32/B_RGBA32 pixels into 8-bit samples in red, green,
// blue order, outStep bytes apart: 3, or 4 to keep the alpha byte as the
// fourth sample.
void BGRAToRGB(const uint8* in, uint8* out, size_t outStep, size_t count);

// A file held in memory, read through the callbacks of a codec library.
struct MemoryReader {
  const uint8* data;
  size_t size;
  uint64 at = 0;  // may lie past the end, where nothing is read

  // Copies up to n bytes from the position on and moves past them; the
  // count copied.
  size_t Read(void* out, size_t n);
  // Moves the position to offset from the start (SEEK_SET), the position
  // (SEEK_CUR) or the end (any other whence); an offset above 2^63 counts
  // as negative except from the start. False, and the position unchanged,
  // when that lies before the start.
  bool Seek(uint64 offset, int whence);
};

// The rest of a stream, from the position it had when opened, read
// through the callbacks of a codec library (libtiff, libheif, libjxl's
// input) as it asks for it: a file refused for its header costs no more
// than its header. Small reads come from a window read ahead, codecs
// asking for a few bytes at a time as they parse.
class SourceReader {
public:
  // B_OK; B_ILLEGAL_DATA for a stream longer than the file size bound;
  // B_NOT_SUPPORTED for one whose size is not known (read it whole
  // instead); or the stream's error.
  status_t Open(BPositionIO* source);

  uint64 Size() const { return fSize; }
  uint64 Position() const { return fAt; }
  // The first error of the stream's, B_OK while there is none.
  status_t Error() const { return fError; }

  // Copies up to n bytes from position on; the count copied, fewer at the
  // end (or where the file turns out shorter than it said), none on an
  // error.
  size_t ReadAt(uint64 position, void* out, size_t n);
  // The same from the position, moving past what was copied.
  size_t Read(void* out, size_t n);
  // As MemoryReader's.
  bool Seek(uint64 offset, int whence);

private:
  static constexpr size_t kWindow = 16384;

  BPositionIO* fSource = nullptr;
  off_t fBase = 0;
  uint64 fSize = 0;
  uint64 fAt = 0;  // may lie past the end, where nothing is read
  status_t fError = B_OK;
  uint8 fWindow[kWindow];
  uint64 fWindowAt = 0;
  size_t fWindowSize = 0;
};

}  // namespace translation_support

// The built-in translators, in the default roster's order.
BTranslator* NewJPEGTranslator();
BTranslator* NewPNGTranslator();
BTranslator* NewGIFTranslator();
BTranslator* NewWebPTranslator();
BTranslator* NewTIFFTranslator();
BTranslator* NewHEIFTranslator();
BTranslator* NewJXLTranslator();
BTranslator* NewBMPTranslator();
BTranslator* NewPNMTranslator();
BTranslator* NewTGATranslator();
BTranslator* NewICOTranslator();
BTranslator* NewXPMTranslator();
BTranslator* NewXBMTranslator();
BTranslator* NewQOITranslator();
BTranslator* NewFarbfeldTranslator();
BTranslator* NewJPEG2000Translator();
BTranslator* NewSVGTranslator();
BTranslator* NewRAWTranslator();
