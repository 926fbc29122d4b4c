// WebP reader and writer over libwebp. Still pictures decode straight into
// the bitmap; an animated file gives its first frame, decoded into the
// bitmap where it lies on the canvas.
// An extended file's ICC profile (ICCP chunk) is converted to sRGB and its
// EXIF orientation applied.
//
// Work is bounded by the file's size and the picture's pixels: the size
// in the header (the canvas of an animation) is checked before the rest
// of the file is read, and an animation costs its first frame and the
// bitmap, never a canvas of libwebp's besides.

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "platform/translation/ColorManagement.h"
#include "platform/translation/Orientation.h"
#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_WEBP_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.8f, "image/webp", "WebP image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
const translation_format kOutputs[] = {
  {B_WEBP_FORMAT, B_TRANSLATOR_BITMAP, 0.6f, 0.8f, "image/webp", "WebP image"},
};

inline constexpr float kWriteQuality = 90;

// Decodes one WebP bitstream as BGRA into pixels (size bytes, rows stride
// apart). libwebp's own worker thread filters the rows a lossy picture has
// decoded while it decodes the next: a 4K photograph in 200-250 ms instead
// of 290-310.
bool DecodeInto(const uint8* data, size_t size, uint8* pixels, size_t bytes, int stride) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return false;
  config.options.use_threads = 1;
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels;
  config.output.u.RGBA.stride = stride;
  config.output.u.RGBA.size = bytes;
  const bool decoded = WebPDecode(data, size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}

class WebPTranslator : public PictureTranslator {
public:
  WebPTranslator()
    : PictureTranslator("WebP images", "Reads and writes WebP pictures (libwebp)", 100, kInputs, 2, kOutputs, 1) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= 16 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBPVP8", 7) == 0 ? 0 : -1;
  }

  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    // The headers that give the size lie within the first few dozen bytes.
    uint8 head[64];
    off_t at = source->Position();
    ssize_t n = at < 0 ? ssize_t(at) : ReadFully(source, at, head, sizeof(head));
    if (n < 0)
      return status_t(n);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(head, size_t(n), &features) == VP8_STATUS_OK && !SizeFits(features))
      return B_ILLEGAL_DATA;
    return PictureTranslator::DecodeStream(source, outBitmap);
  }

  static bool SizeFits(const WebPBitstreamFeatures& f) {
    return f.width > 0 && f.height > 0 && CheckSize(uint64(f.width), uint64(f.height)) == B_OK;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    status_t status = DecodePixels(data, size, outBitmap);
    if (status != B_OK)
      return status;
    // Colour and orientation live in chunks of the extended format.
    WebPData webp{data, size};
    WebPDemuxer* demux = WebPDemux(&webp);
    if (demux == nullptr)
      return B_OK;
    int turn = 1;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
      color_management::ToSRGB(*outBitmap, chunk.chunk.bytes, chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
      turn = orientation::FromExif(chunk.chunk.bytes, chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return orientation::Apply(outBitmap, turn);
  }

  status_t DecodePixels(const uint8* data, size_t size, BBitmap** outBitmap) {
    // The features of an animation give its canvas, checked before any
    // canvas exists.
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK || !SizeFits(features))
      return B_ILLEGAL_DATA;
    if (features.has_animation)
      return DecodeFirstFrame(data, size, outBitmap);
    BBitmap* bitmap = NewBitmap(uint32(features.width), uint32(features.height),
                                features.has_alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    if (!DecodeInto(data, size, static_cast<uint8*>(bitmap->Bits()), size_t(bitmap->BitsLength()),
                    int(bitmap->BytesPerRow())))
      return B_ILLEGAL_DATA;
    return B_OK;
  }

  status_t DecodeFirstFrame(const uint8* data, size_t size, BBitmap** outBitmap) {
    WebPData webp{data, size};
    WebPDemuxer* demux = WebPDemux(&webp);
    if (demux == nullptr)
      return B_ILLEGAL_DATA;
    uint32 width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    uint32 height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPIterator frame;
    status_t status = B_ILLEGAL_DATA;
    // The demuxer has checked that every frame lies within the canvas.
    if (CheckSize(width, height) == B_OK && WebPDemuxGetFrame(demux, 1, &frame)) {
      BBitmap* bitmap = NewBitmap(width, height, B_RGBA32);
      if (bitmap == nullptr) {
        status = B_NO_MEMORY;
      } else {
        *outBitmap = bitmap;
        // The first frame on a clear canvas is the frame itself, unblended.
        size_t offset = size_t(frame.y_offset) * size_t(bitmap->BytesPerRow()) + size_t(frame.x_offset) * 4;
        if (frame.x_offset + frame.width <= int(width) && frame.y_offset + frame.height <= int(height) &&
            DecodeInto(frame.fragment.bytes, frame.fragment.size, static_cast<uint8*>(bitmap->Bits()) + offset,
                       size_t(bitmap->BitsLength()) - offset, int(bitmap->BytesPerRow())))
          status = B_OK;
      }
      WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    return status;
  }

  status_t Encode(const BBitmap* bitmap, uint32, BPositionIO* destination) override {
    if (bitmap->Width() > WEBP_MAX_DIMENSION || bitmap->Height() > WEBP_MAX_DIMENSION)
      return B_NOT_SUPPORTED;
    uint8_t* out = nullptr;
    size_t size;
    if (bitmap->ColorSpace() == B_RGBA32)
      size = WebPEncodeBGRA(static_cast<const uint8*>(bitmap->Bits()), bitmap->Width(), bitmap->Height(),
                            bitmap->BytesPerRow(), kWriteQuality, &out);
    else {
      // The fourth byte of B_RGB32 is padding: write the picture opaque.
      WebPPicture picture;
      WebPConfig config;
      if (!WebPPictureInit(&picture) || !WebPConfigInit(&config))
        return B_ERROR;
      config.quality = kWriteQuality;
      picture.width = bitmap->Width();
      picture.height = bitmap->Height();
      picture.use_argb = 0;
      WebPMemoryWriter writer;
      WebPMemoryWriterInit(&writer);
      picture.writer = WebPMemoryWrite;
      picture.custom_ptr = &writer;
      // WebPPictureImportBGRX ignores the fourth byte.
      bool ok = WebPPictureImportBGRX(&picture, static_cast<const uint8*>(bitmap->Bits()), bitmap->BytesPerRow()) &&
                WebPEncode(&config, &picture);
      WebPPictureFree(&picture);
      if (!ok) {
        WebPMemoryWriterClear(&writer);
        return B_ERROR;
      }
      out = writer.mem;
      size = writer.size;
    }
    if (out == nullptr || size == 0) {
      WebPFree(out);
      return B_ERROR;
    }
    status_t status = WriteAll(destination, out, size);
    WebPFree(out);
    return status;
  }
};

}  // namespace

BTranslator* NewWebPTranslator() { return new WebPTranslator(); }
