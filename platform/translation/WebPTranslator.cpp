// WebP reader and writer over libwebp. Still pictures decode straight into
// the bitmap; an animated file gives its first frame, composed on its
// canvas by libwebp's animation decoder (then copied into the bitmap).
// An extended file's ICC profile (ICCP chunk) is converted to sRGB and its
// EXIF orientation applied.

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

class WebPTranslator : public PictureTranslator {
public:
  WebPTranslator()
    : PictureTranslator("WebP images", "Reads and writes WebP pictures (libwebp)", 100, kInputs, 2, kOutputs, 1) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    return n >= 16 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBPVP8", 7) == 0 ? 0 : -1;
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
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
      return B_ILLEGAL_DATA;
    // The size is the canvas's for an animation, which libwebp's animation
    // decoder allocates as soon as it is made: checked first.
    if (features.width <= 0 || features.height <= 0 ||
        CheckSize(uint64(features.width), uint64(features.height)) != B_OK)
      return B_ILLEGAL_DATA;
    if (features.has_animation)
      return DecodeFirstFrame(data, size, outBitmap);
    if (features.width <= 0 || features.height <= 0 ||
        CheckSize(uint64(features.width), uint64(features.height)) != B_OK)
      return B_ILLEGAL_DATA;
    BBitmap* bitmap = NewBitmap(uint32(features.width), uint32(features.height),
                                features.has_alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    if (WebPDecodeBGRAInto(data, size, static_cast<uint8*>(bitmap->Bits()), size_t(bitmap->BitsLength()),
                           bitmap->BytesPerRow()) == nullptr)
      return B_ILLEGAL_DATA;
    return B_OK;
  }

  status_t DecodeFirstFrame(const uint8* data, size_t size, BBitmap** outBitmap) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
      return B_ERROR;
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    WebPData webp{data, size};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webp, &options);
    if (decoder == nullptr)
      return B_ILLEGAL_DATA;
    status_t status = B_ILLEGAL_DATA;
    WebPAnimInfo info;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetInfo(decoder, &info) && CheckSize(info.canvas_width, info.canvas_height) == B_OK &&
        WebPAnimDecoderGetNext(decoder, &frame, &timestamp) && frame != nullptr) {
      BBitmap* bitmap = NewBitmap(info.canvas_width, info.canvas_height, B_RGBA32);
      if (bitmap == nullptr) {
        status = B_NO_MEMORY;
      } else {
        *outBitmap = bitmap;
        size_t row = size_t(info.canvas_width) * 4;
        for (uint32 y = 0; y < info.canvas_height; y++)
          std::memcpy(static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow()),
                      frame + size_t(y) * row, row);
        status = B_OK;
      }
    }
    WebPAnimDecoderDelete(decoder);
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
