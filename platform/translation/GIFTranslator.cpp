// GIF reader over giflib: the first frame only, drawn on the logical
// screen, with its transparent index honoured. Records are read one at a
// time, so a file with many frames costs no more than its first.
//
// Work is bounded by the first frame's pixels and the bytes before it: the
// file is read as giflib asks for it, and nothing after the first frame.

#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "platform/support/BMallocIO.h"
#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_GIF_FORMAT, B_TRANSLATOR_BITMAP, 0.8f, 0.8f, "image/gif", "GIF image"},
};

struct StreamReader {
  BPositionIO* source;
  off_t at;
};

int ReadStream(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<StreamReader*>(gif->UserData);
  ssize_t got = n <= 0 ? 0 : ReadFully(r->source, r->at, out, size_t(n));
  if (got <= 0)
    return 0;
  r->at += got;
  return int(got);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error;
    if (gif != nullptr)
      DGifCloseFile(gif, &error);
  }
};

class GIFTranslator : public PictureTranslator {
public:
  GIFTranslator() : PictureTranslator("GIF images", "Reads GIF pictures (giflib)", 100, kInputs, 1, nullptr, 0) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    BMemoryIO source(data, size);
    return DecodeStream(&source, outBitmap);
  }

  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    StreamReader reader{source, source->Position()};
    if (reader.at < 0)
      return status_t(reader.at);
    int error = 0;
    GifCloser file{DGifOpen(&reader, ReadStream, &error)};
    GifFileType* gif = file.gif;
    if (gif == nullptr)
      return B_ILLEGAL_DATA;
    int transparent = -1;
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR)
        return B_ILLEGAL_DATA;
      if (type == TERMINATE_RECORD_TYPE)
        return B_ILLEGAL_DATA;  // no picture in the file
      if (type == EXTENSION_RECORD_TYPE) {
        int code;
        GifByteType* ext;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
          return B_ILLEGAL_DATA;
        bool first = true;
        while (ext != nullptr) {
          if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1))
            transparent = ext[4];
          first = false;
          if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
            return B_ILLEGAL_DATA;
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE)
        continue;
      if (DGifGetImageDesc(gif) == GIF_ERROR)
        return B_ILLEGAL_DATA;
      return DecodeFrame(gif, transparent, outBitmap);
    }
  }

private:
  status_t DecodeFrame(GifFileType* gif, int transparent, BBitmap** outBitmap) {
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0)
      return B_ILLEGAL_DATA;
    // A frame larger than the screen (or a zero screen) widens the canvas.
    int64 canvasW = std::max<int64>(gif->SWidth, int64(d.Left) + d.Width);
    int64 canvasH = std::max<int64>(gif->SHeight, int64(d.Top) + d.Height);
    if (CheckSize(uint64(canvasW), uint64(canvasH)) != B_OK)
      return B_ILLEGAL_DATA;
    bool covers = d.Left == 0 && d.Top == 0 && d.Width == canvasW && d.Height == canvasH;
    bool alpha = transparent >= 0 || !covers;
    BBitmap* bitmap = NewBitmap(uint32(canvasW), uint32(canvasH), alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    std::vector<GifPixelType> line(size_t(d.Width));
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    size_t rowBytes = size_t(bitmap->BytesPerRow());
    auto drawRow = [&](int y) {
      uint8* out = bits + size_t(d.Top + y) * rowBytes + size_t(d.Left) * 4;
      for (int x = 0; x < d.Width; x++, out += 4) {
        int index = line[size_t(x)];
        if (index == transparent || index >= map->ColorCount) {
          if (!alpha)
            out[3] = 255;  // an opaque picture has no holes: black
          continue;  // else stays transparent black
        }
        const GifColorType& c = map->Colors[index];
        out[0] = c.Blue;
        out[1] = c.Green;
        out[2] = c.Red;
        out[3] = 255;
      }
    };
    if (d.Interlace) {
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; pass++)
        for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
          if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
            return B_ILLEGAL_DATA;
          drawRow(y);
        }
    } else {
      for (int y = 0; y < d.Height; y++) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
          return B_ILLEGAL_DATA;
        drawRow(y);
      }
    }
    return B_OK;
  }
};

}  // namespace

BTranslator* NewGIFTranslator() { return new GIFTranslator(); }
