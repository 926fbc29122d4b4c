/*
 * Runs a translation in either direction by sniffing the first bytes of the source. Bytes that
 * start a bitmap stream go through SourceBitmap to the subclass's Encode; other bytes go to the
 * subclass's match test, then DecodeStream, then Deliver. The helpers below share two concerns:
 * sizes are checked before memory is taken, and a bitmap has one owner at a time, which must free
 * it or pass it on. MemoryReader and SourceReader give codec callbacks a file-like view with the
 * same seek rules. SourceReader needs a successful Open before its reads return data.
 */
#include "platform/translation/PictureTranslator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/interface/SystemColors.h"
#include "platform/support/ChannelBits.h"
#include "platform/translation/BBitmapStream.h"

using namespace translation_support;

namespace {

// Compares the type constant lowest byte first, so the test does not depend on the machine's byte
// order. Fewer than four bytes are no bitmap stream.
bool IsBitmapStream(const uint8* head, size_t n) {
  return n >= 4 && head[0] == (B_TRANSLATOR_BITMAP & 0xff) && head[1] == ((B_TRANSLATOR_BITMAP >> 8) & 0xff) &&
         head[2] == ((B_TRANSLATOR_BITMAP >> 16) & 0xff) && head[3] == (B_TRANSLATOR_BITMAP >> 24);
}

// The name and MIME buffers have fixed sizes; snprintf cuts a longer string and still ends it with
// a zero.
void FillInfo(translator_info* info, const translation_format& f) {
  info->type = f.type;
  info->group = f.group;
  info->quality = f.quality;
  info->capability = f.capability;
  std::snprintf(info->name, sizeof(info->name), "%s", f.name);
  std::snprintf(info->MIME, sizeof(info->MIME), "%s", f.MIME);
}

// The first bytes of source at its position; their count or a status.
ssize_t Sniff(BPositionIO* source, uint8* head) {
  // A negative position is an error code and is passed on as the result.
  off_t at = source->Position();
  if (at < 0)
    return ssize_t(at);
  size_t got = 0;
  // ReadAt may return less than asked for, so the loop goes on until the buffer is full or a read
  // gives 0. A short file gives a smaller count, not an error.
  while (got < kSniffSize) {
    ssize_t n = source->ReadAt(at + off_t(got), head + got, kSniffSize - got);
    if (n < 0)
      return n;
    if (n == 0)
      break;
    got += size_t(n);
  }
  return ssize_t(got);
}

}  // namespace

// The pointers are kept as they are, with no copy made, so the strings and format arrays must
// outlive the translator. Static tables and literals fit.
PictureTranslator::PictureTranslator(const char* name, const char* info, int32 version,
                                     const translation_format* inputs, int32 inputCount,
                                     const translation_format* outputs, int32 outputCount)
  : fName(name), fInfo(info), fVersion(version), fInputs(inputs), fInputCount(inputCount),
    fOutputs(outputs), fOutputCount(outputCount) {}

const translation_format* PictureTranslator::InputFormats(int32* outCount) const {
  if (outCount != nullptr)
    *outCount = fInputCount;
  return fInputs;
}

const translation_format* PictureTranslator::OutputFormats(int32* outCount) const {
  if (outCount != nullptr)
    *outCount = fOutputCount;
  return fOutputs;
}

// A linear search that gives the first entry of that type, or null; an empty list gives null
// without being touched.
const translation_format* PictureTranslator::FormatOf(uint32 type, const translation_format* list,
                                                      int32 count) const {
  for (int32 i = 0; i < count; i++)
    if (list[i].type == type)
      return &list[i];
  return nullptr;
}

// The default for translators that only read. One that lists output formats has to override it,
// since Translate calls it for the types in that list.
status_t PictureTranslator::Encode(const BBitmap*, uint32, BPositionIO*) { return B_NO_TRANSLATOR; }

// Fills outInfo only on success. An outType of 0 means the caller accepts whatever this translator
// would produce.
status_t PictureTranslator::Identify(BPositionIO* source, const translation_format*, BMessage*,
                                     translator_info* outInfo, uint32 outType) {
  if (source == nullptr || outInfo == nullptr)
    return B_BAD_VALUE;
  uint8 head[kSniffSize];
  ssize_t n = Sniff(source, head);
  if (n < 0)
    return status_t(n);
  if (IsBitmapStream(head, size_t(n))) {
    // A bitmap to be written: ours when we write the wanted format.
    const translation_format* in = FormatOf(B_TRANSLATOR_BITMAP, fInputs, fInputCount);
    // A translator without outputs cannot do anything with a bitmap, even if it lists bitmaps
    // among its inputs.
    if (in == nullptr || fOutputCount == 0)
      return B_NO_TRANSLATOR;
    if (outType != 0 && FormatOf(outType, fOutputs, fOutputCount) == nullptr)
      return B_NO_TRANSLATOR;
    FillInfo(outInfo, *in);
    return B_OK;
  }
  int32 index = MatchSource(source, head, size_t(n));
  // The index comes from a subclass, so it is held to the table's range before it is used; -1 is
  // the usual "not mine".
  if (index < 0 || index >= fInputCount)
    return B_NO_TRANSLATOR;
  const translation_format& in = fInputs[index];
  if (outType != 0 && outType != B_TRANSLATOR_BITMAP && outType != in.type)
    return B_NO_TRANSLATOR;
  FillInfo(outInfo, in);
  return B_OK;
}

// Sniffs the source again instead of relying on the info passed in, so it works without an earlier
// Identify.
status_t PictureTranslator::Translate(BPositionIO* source, const translator_info*, BMessage*,
                                      uint32 outType, BPositionIO* destination) {
  if (source == nullptr || destination == nullptr)
    return B_BAD_VALUE;
  uint8 head[kSniffSize];
  ssize_t n = Sniff(source, head);
  if (n < 0)
    return status_t(n);
  if (IsBitmapStream(head, size_t(n))) {
    if (fOutputCount == 0)
      return B_NO_TRANSLATOR;
    // With no type asked for, the first entry of the output table is the default, so the table's
    // order matters.
    uint32 type = outType != 0 ? outType : fOutputs[0].type;
    if (FormatOf(type, fOutputs, fOutputCount) == nullptr)
      return B_NO_TRANSLATOR;
    const BBitmap* bitmap = nullptr;
    BBitmap* holder = nullptr;
    // bitmap may point into the source stream or at holder. Holder is therefore freed after Encode
    // has finished, and deleting it is harmless when it is null.
    status_t status = SourceBitmap(source, &bitmap, &holder);
    if (status == B_OK)
      status = Encode(bitmap, type, destination);
    delete holder;
    return status;
  }
  int32 index = MatchSource(source, head, size_t(n));
  if (index < 0 || index >= fInputCount)
    return B_NO_TRANSLATOR;
  if (outType != 0 && outType != B_TRANSLATOR_BITMAP)
    return B_NO_TRANSLATOR;
  BBitmap* bitmap = nullptr;
  // A decoder may store its bitmap before it has read the pixels and then fail, so the failure
  // path frees whatever was stored. A decoder must not delete a bitmap it has left in the output
  // pointer.
  status_t status = DecodeStream(source, &bitmap);
  if (status != B_OK) {
    delete bitmap;
    return status;
  }
  if (bitmap == nullptr)
    return B_ILLEGAL_DATA;
  // Deliver takes the bitmap over whether or not it succeeds, so it must not be touched after this
  // call.
  return Deliver(bitmap, destination);
}

// The vector lives until Decode returns, so a decoder must not keep pointers into the data.
status_t PictureTranslator::DecodeStream(BPositionIO* source, BBitmap** outBitmap) {
  std::vector<uint8> data;
  status_t status = ReadAll(source, &data);
  if (status != B_OK)
    return status;
  return Decode(data.data(), data.size(), outBitmap);
}

namespace translation_support {

// Both sides are bounded before they are multiplied. With each at most 2^28 the product is at most
// 2^56, which fits in 64 bits; testing the product alone could let a wrapped value through.
status_t CheckSize(uint64 width, uint64 height) {
  if (width < 1 || height < 1 || width > B_MAX_BITMAP_PIXELS || height > B_MAX_BITMAP_PIXELS ||
      width * height > B_MAX_BITMAP_PIXELS)
    return B_ILLEGAL_DATA;
  return B_OK;
}

BBitmap* NewBitmap(uint32 width, uint32 height, color_space space) {
  if (CheckSize(width, height) != B_OK)
    return nullptr;
  // Bounds include their last pixel: a width of 640 gives a right edge of 639.
  BBitmap* bitmap = new (std::nothrow) BBitmap(BRect(0, 0, float(width) - 1, float(height) - 1), space);
  // Bounds are floats: sides beyond 2^24 may not come out exact, and the
  // decoders rely on getting exactly the size they asked for.
  if (bitmap != nullptr && (bitmap->InitCheck() != B_OK || uint32(bitmap->Width()) != width ||
                            uint32(bitmap->Height()) != height)) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

// Replaces out with the bytes when the stream knows its size. Otherwise it appends blocks and uses
// out's own length as the read offset, so out must come in empty.
status_t ReadAll(BPositionIO* source, std::vector<uint8>* out) {
  off_t at = source->Position();
  if (at < 0)
    return status_t(at);
  off_t size = 0;
  if (source->GetSize(&size) == B_OK && size >= at) {
    // The bound is tested before the resize, so an oversized length costs no memory.
    if (uint64(size - at) > kMaxPictureFileSize)
      return B_ILLEGAL_DATA;
    try {
      // resize throws when memory runs out; the exception is turned into a status here so that it
      // does not reach the caller.
      out->resize(size_t(size - at));
    } catch (...) {
      return B_NO_MEMORY;
    }
    size_t got = 0;
    while (got < out->size()) {
      ssize_t n = source->ReadAt(at + off_t(got), out->data() + got, out->size() - got);
      if (n < 0)
        return status_t(n);
      if (n == 0)
        break;
      got += size_t(n);
    }
    // The stream may end before its stated size; cutting to what arrived keeps the zero filler
    // away from the decoder.
    out->resize(got);
    return B_OK;
  }
  // A stream without a size: read in blocks up to the bound.
  uint8 block[65536];
  for (;;) {
    ssize_t n = source->ReadAt(at + off_t(out->size()), block, sizeof(block));
    if (n < 0)
      return status_t(n);
    if (n == 0)
      return B_OK;
    // Tested before the insert, so the vector does not grow past the bound even by one block.
    if (out->size() + size_t(n) > kMaxPictureFileSize)
      return B_ILLEGAL_DATA;
    try {
      out->insert(out->end(), block, block + n);
    } catch (...) {
      return B_NO_MEMORY;
    }
  }
}

ssize_t ReadFully(BPositionIO* source, off_t position, void* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = source->ReadAt(position + off_t(got), static_cast<uint8*>(out) + got, size - got);
    if (n < 0)
      return n;
    if (n == 0)
      break;
    got += size_t(n);
  }
  return ssize_t(got);
}

// Write may take part of the data, so the rest is offered again. A write of 0 bytes is an error,
// as the loop would otherwise not end.
status_t WriteAll(BPositionIO* destination, const void* data, size_t size) {
  const uint8* p = static_cast<const uint8*>(data);
  while (size > 0) {
    ssize_t n = destination->Write(p, size);
    if (n < 0)
      return status_t(n);
    if (n == 0)
      return B_IO_ERROR;
    p += n;
    size -= size_t(n);
  }
  return B_OK;
}

void RGBToBGRA(const uint8* in, size_t inStep, bool alpha, uint8* out, size_t count) {
  for (size_t i = 0; i < count; i++, in += inStep, out += 4) {
    // All read before anything is written: in may be out.
    uint8 r = in[0], g = in[1], b = in[2], a = alpha ? in[3] : 255;
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
  }
}

// The step also selects the alpha: with 4 the fourth byte is copied, with 3 it is dropped and
// nothing is blended.
void BGRAToRGB(const uint8* in, uint8* out, size_t outStep, size_t count) {
  for (size_t i = 0; i < count; i++, in += 4, out += outStep) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    if (outStep == 4)
      out[3] = in[3];
  }
}

size_t MemoryReader::Read(void* out, size_t n) {
  // This test comes first because at may lie past the end, where the unsigned size - at would wrap
  // to a huge count.
  if (at >= size)
    return 0;
  size_t count = std::min(n, size_t(size - at));
  if (count > 0)
    std::memcpy(out, data + at, count);
  at += count;
  return count;
}

namespace {

// Moves *at within a file of size bytes as MemoryReader::Seek says.
bool SeekWithin(uint64* at, uint64 size, uint64 offset, int whence) {
  // Backward moves rely on unsigned wraparound. From position 10, an offset of -4 has a distance
  // back of 4, and 10 plus the wrapped offset gives 6. An offset of -12 has a distance of 12, more
  // than 10, and is refused with *at unchanged.
  uint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? *at : size;
  // Unsigned negation: the distance back, for an offset that is negative.
  if (whence != SEEK_SET && int64(offset) < 0 && 0 - offset > base)
    return false;
  *at = base + offset;
  return true;
}

}  // namespace

bool MemoryReader::Seek(uint64 offset, int whence) { return SeekWithin(&at, size, offset, whence); }

// Members are set after the checks have passed, so a failed Open leaves the reader as it was. A
// successful one also clears an old error and empties the window.
status_t SourceReader::Open(BPositionIO* source) {
  off_t at = source->Position();
  if (at < 0)
    return status_t(at);
  off_t size = 0;
  if (source->GetSize(&size) != B_OK || size < at)
    return B_NOT_SUPPORTED;
  if (uint64(size - at) > kMaxPictureFileSize)
    return B_ILLEGAL_DATA;
  fSource = source;
  fBase = at;
  fSize = uint64(size - at);
  fAt = 0;
  fError = B_OK;
  fWindowAt = 0;
  fWindowSize = 0;
  return B_OK;
}

// An error sticks: once fError is set, reads return 0 until the next Open. The caller has to ask
// Error() to tell that from the end of the file.
size_t SourceReader::ReadAt(uint64 position, void* out, size_t n) {
  if (fError != B_OK || position >= fSize || n == 0)
    return 0;
  // position is below fSize here, so the subtraction cannot wrap, and clamping n this way avoids
  // adding two large numbers.
  n = size_t(std::min<uint64>(n, fSize - position));
  auto* to = static_cast<uint8*>(out);
  size_t done = 0;
  // What the window holds of the start, then the rest: read straight in
  // when long, else through the window refilled from there on, so that
  // reads one after the other read each byte once.
  uint64 windowEnd = fWindowAt + fWindowSize;
  if (position >= fWindowAt && position < windowEnd) {
    // Suppose the window holds bytes 0 to 16383 and 100 bytes are wanted from 16350. Then 34 come
    // from the window, and the other 66 after a refill that starts at 16384.
    done = size_t(std::min<uint64>(n, windowEnd - position));
    std::memcpy(to, fWindow + (position - fWindowAt), done);
    if (done == n)
      return n;
  }
  uint64 at = position + done;
  size_t rest = n - done;
  // A long read bypasses the window and leaves its contents valid for later reads.
  if (rest >= kWindow) {
    ssize_t got = ReadFully(fSource, fBase + off_t(at), to + done, rest);
    if (got < 0) {
      fError = status_t(got);
      return 0;
    }
    return done + size_t(got);
  }
  ssize_t got = ReadFully(fSource, fBase + off_t(at), fWindow, size_t(std::min<uint64>(kWindow, fSize - at)));
  if (got < 0) {
    fError = status_t(got);
    // The failed read may have overwritten part of the window, so its old contents must no longer
    // be served.
    fWindowSize = 0;
    return 0;
  }
  fWindowAt = at;
  fWindowSize = size_t(got);
  // The window may have come out short: the file shrank.
  size_t count = std::min(rest, fWindowSize);
  std::memcpy(to + done, fWindow, count);
  return done + count;
}

size_t SourceReader::Read(void* out, size_t n) {
  // The position moves by what was copied, so a short or failed read does not skip bytes.
  size_t got = ReadAt(fAt, out, n);
  fAt += got;
  return got;
}

bool SourceReader::Seek(uint64 offset, int whence) { return SeekWithin(&fAt, fSize, offset, whence); }

status_t Deliver(BBitmap* bitmap, BPositionIO* destination) {
  if (auto* stream = dynamic_cast<BBitmapStream*>(destination)) {
    // On success the stream owns the bitmap, so it is not deleted here. If the stream refuses it,
    // the bitmap is still ours and goes out as bytes below.
    if (stream->SetBitmap(bitmap) == B_OK)
      return B_OK;
  }
  uint8 header[B_BITMAP_STREAM_HEADER_SIZE];
  BBitmapStream::MakeHeader(bitmap, header);
  status_t status = WriteAll(destination, header, sizeof(header));
  if (status == B_OK)
    status = WriteAll(destination, bitmap->Bits(), size_t(bitmap->BitsLength()));
  delete bitmap;
  return status;
}

void FillGrey(BBitmap* bitmap, int32 row) {
  uint8* bits = static_cast<uint8*>(bitmap->Bits());
  // A negative row starts at the top, and a row at or past the height fills nothing.
  for (int32 y = std::max<int32>(row, 0); y < bitmap->Height(); y++) {
    uint8* p = bits + size_t(y) * size_t(bitmap->BytesPerRow());
    for (int32 x = 0; x < bitmap->Width(); x++, p += 4)
      p[0] = p[1] = p[2] = 128, p[3] = 255;
  }
}

bool HasAlpha(const BBitmap* bitmap) {
  // A B_RGB32 bitmap counts as opaque whatever its fourth bytes hold.
  if (bitmap->ColorSpace() != B_RGBA32)
    return false;
  const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
  for (int32 y = 0; y < bitmap->Height(); y++) {
    const uint8* row = bits + size_t(y) * size_t(bitmap->BytesPerRow());
    for (int32 x = 0; x < bitmap->Width(); x++)
      if (row[4 * x + 3] != 255)
        return true;
  }
  return false;
}

namespace {

using channel_bits::Expand5;
using channel_bits::Expand6;

// A B_RGBA32 copy of a bitmap in another colour space, or null.
BBitmap* ToRGBA32(const BBitmap* from) {
  color_space space = from->ColorSpace();
  // This list and the switch below belong together: the switch's default case treats what is left
  // as grey, so a space added here needs its own case there.
  if (space != B_RGB15 && space != B_RGBA15 && space != B_RGB16 && space != B_RGB24 &&
      space != B_CMAP8 && space != B_GRAY8)
    return nullptr;
  BBitmap* to = NewBitmap(uint32(from->Width()), uint32(from->Height()), B_RGBA32);
  if (to == nullptr)
    return nullptr;
  const color_map* map = system_colors();
  for (int32 y = 0; y < from->Height(); y++) {
    const uint8* in = static_cast<const uint8*>(from->Bits()) + size_t(y) * size_t(from->BytesPerRow());
    uint8* out = static_cast<uint8*>(to->Bits()) + size_t(y) * size_t(to->BytesPerRow());
    for (int32 x = 0; x < from->Width(); x++, out += 4) {
      uint8 r, g, b, a = 255;
      switch (space) {
        case B_RGB15:
        case B_RGBA15: {
          // Pixels are put together from two bytes, low byte first, independent of the machine's
          // order. 0x7C00 gives 31 for red and 0 for green and blue.
          uint32 w = uint32(in[2 * x]) | uint32(in[2 * x + 1]) << 8;
          r = Expand5((w >> 10) & 31);
          g = Expand5((w >> 5) & 31);
          b = Expand5(w & 31);
          // The top bit is a one-bit alpha: clear makes the pixel fully transparent, set leaves it
          // at 255.
          if (space == B_RGBA15 && !(w & 0x8000))
            a = 0;
          break;
        }
        case B_RGB16: {
          // Green has six bits here, so red sits one bit higher than in the 15-bit layouts: 0xF800
          // is full red.
          uint32 w = uint32(in[2 * x]) | uint32(in[2 * x + 1]) << 8;
          r = Expand5((w >> 11) & 31);
          g = Expand6((w >> 5) & 63);
          b = Expand5(w & 31);
          break;
        }
        case B_RGB24:
          b = in[3 * x];
          g = in[3 * x + 1];
          r = in[3 * x + 2];
          break;
        case B_CMAP8: {
          const rgb_color& c = map->color_list[in[x]];
          r = c.red;
          g = c.green;
          b = c.blue;
          break;
        }
        default:
          r = g = b = in[x];
          break;
      }
      out[0] = b;
      out[1] = g;
      out[2] = r;
      out[3] = a;
    }
  }
  return to;
}

}  // namespace

status_t SourceBitmap(BPositionIO* source, const BBitmap** outBitmap, BBitmap** holder) {
  *holder = nullptr;
  const BBitmap* bitmap = nullptr;
  auto* stream = dynamic_cast<BBitmapStream*>(source);
  // The stream's own bitmap is borrowed, with no copy and no holder, when reading starts at 0.
  // From another position the bytes are parsed like those of an ordinary stream.
  if (stream != nullptr && stream->PeekBitmap() != nullptr && source->Position() == 0) {
    bitmap = stream->PeekBitmap();
  } else {
    // Any other stream: rebuild the bitmap from its bytes.
    off_t at = source->Position();
    uint8 header[B_BITMAP_STREAM_HEADER_SIZE];
    size_t got = 0;
    while (got < sizeof(header)) {
      ssize_t n = source->ReadAt(at + off_t(got), header + got, sizeof(header) - got);
      if (n <= 0)
        return n < 0 ? status_t(n) : B_ILLEGAL_DATA;
      got += size_t(n);
    }
    BRect bounds;
    int32 row;
    color_space space;
    uint32 dataSize;
    status_t status = BBitmapStream::ParseHeader(header, &bounds, &row, &space, &dataSize);
    if (status != B_OK)
      return B_ILLEGAL_DATA;
    BBitmap* read = new (std::nothrow) BBitmap(bounds, 0, space, row);
    // The bitmap's real length must equal the header's count, because the loop below writes
    // dataSize bytes into its memory.
    if (read == nullptr || read->InitCheck() != B_OK || uint32(read->BitsLength()) != dataSize) {
      delete read;
      return B_ILLEGAL_DATA;
    }
    got = 0;
    uint8* bits = static_cast<uint8*>(read->Bits());
    at += off_t(sizeof(header));
    while (got < dataSize) {
      ssize_t n = source->ReadAt(at + off_t(got), bits + got, dataSize - got);
      // A stream that ends before the pixels are complete is refused; no half-filled bitmap is
      // passed on.
      if (n <= 0) {
        delete read;
        return n < 0 ? status_t(n) : B_ILLEGAL_DATA;
      }
      got += size_t(n);
    }
    *holder = read;
    bitmap = read;
  }
  if (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32) {
    BBitmap* converted = ToRGBA32(bitmap);
    // Frees the bitmap read from bytes once its converted copy exists. For a borrowed bitmap
    // *holder is null, so the stream's own one is left alone. If the conversion failed, *holder
    // becomes null and the caller has nothing to free.
    delete *holder;
    *holder = converted;
    if (converted == nullptr)
      return B_NO_TRANSLATOR;
    bitmap = converted;
  }
  *outBitmap = bitmap;
  return B_OK;
}

}  // namespace translation_support
