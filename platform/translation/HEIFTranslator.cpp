// HEIF/HEIC and AVIF reader and writer over libheif (HEVC through libde265
// and x265, AV1 through dav1d/libaom, as this system's libheif is built).
// Reading takes the primary picture, with its rotation and mirroring
// applied; the size recorded in the file is checked before decoding.
//
// Work is bounded by the pixel bound, checked on the recorded size before
// decoding, and by libheif's own limits on boxes, items and memory; the
// file is read whole (within the file size bound) for libheif.

#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "platform/translation/PictureTranslator.h"

using namespace translation_support;

namespace {

const translation_format kInputs[] = {
  {B_HEIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/heic", "HEIF image"},
  {B_AVIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/avif", "AVIF image"},
  {B_TRANSLATOR_BITMAP, B_TRANSLATOR_BITMAP, 0.4f, 0.6f, "image/x-be-bitmap", "Bitmap image"},
};
const translation_format kOutputs[] = {
  {B_HEIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/heic", "HEIF image"},
  {B_AVIF_FORMAT, B_TRANSLATOR_BITMAP, 0.7f, 0.7f, "image/avif", "AVIF image"},
};

inline constexpr int kWriteQuality = 90;

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderFree {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

bool Brand(const uint8* b, const char* name) { return std::memcmp(b, name, 4) == 0; }

heif_error WriteOut(heif_context*, const void* data, size_t size, void* userdata) {
  status_t status = WriteAll(static_cast<BPositionIO*>(userdata), data, size);
  return status == B_OK ? heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"}
                        : heif_error{heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write"};
}

class HEIFTranslator : public PictureTranslator {
public:
  HEIFTranslator()
    : PictureTranslator("HEIF images", "Reads and writes HEIF and AVIF pictures (libheif)", 100, kInputs, 3,
                        kOutputs, 2) {}

protected:
  // An ISO media file whose brands name a HEIF or AVIF picture.
  int32 Match(const uint8* head, size_t n) const override {
    if (n < 16 || !Brand(head + 4, "ftyp"))
      return -1;
    size_t boxSize = size_t(head[0]) << 24 | size_t(head[1]) << 16 | size_t(head[2]) << 8 | head[3];
    if (boxSize < 16)
      return -1;
    size_t end = std::min(boxSize, n);
    const uint8* major = head + 8;
    if (Brand(major, "avif") || Brand(major, "avis"))
      return 1;
    bool heif = Brand(major, "heic") || Brand(major, "heix") || Brand(major, "hevc") || Brand(major, "hevx") ||
                Brand(major, "heim") || Brand(major, "heis");
    if (heif)
      return 0;
    bool container = Brand(major, "mif1") || Brand(major, "msf1");
    int32 found = -1;
    for (size_t at = 16; at + 4 <= end; at += 4) {
      if (Brand(head + at, "avif") || Brand(head + at, "avis"))
        return 1;
      if (Brand(head + at, "heic") || Brand(head + at, "heix") || Brand(head + at, "mif1"))
        found = 0;
    }
    return container || found == 0 ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
      return B_NO_MEMORY;
    // libheif's bound is on each side (and refuses a side equal to it in
    // places): one past the longest side within ours, whose bound on the
    // pixels in all is checked below, before anything is decoded.
    heif_context_set_maximum_image_size_limit(context.get(), int(B_MAX_BITMAP_PIXELS) + 1);
    if (heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr).code != heif_error_Ok)
      return B_ILLEGAL_DATA;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
      return B_ILLEGAL_DATA;
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    int width = heif_image_handle_get_width(handle.get());
    int height = heif_image_handle_get_height(handle.get());
    int ispeW = heif_image_handle_get_ispe_width(handle.get());
    int ispeH = heif_image_handle_get_ispe_height(handle.get());
    if (width <= 0 || height <= 0 || CheckSize(uint64(width), uint64(height)) != B_OK ||
        CheckSize(uint64(std::max(ispeW, 1)), uint64(std::max(ispeH, 1))) != B_OK)
      return B_ILLEGAL_DATA;
    bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get()).code != heif_error_Ok)
      return B_ILLEGAL_DATA;
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int channels = alpha ? 4 : 3;
    if (plane == nullptr || w <= 0 || h <= 0 || stride < w * channels || CheckSize(uint64(w), uint64(h)) != B_OK)
      return B_ILLEGAL_DATA;
    BBitmap* bitmap = NewBitmap(uint32(w), uint32(h), alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    for (int y = 0; y < h; y++)
      RGBToBGRA(plane + size_t(y) * size_t(stride), size_t(channels), alpha,
                bits + size_t(y) * size_t(bitmap->BytesPerRow()), size_t(w));
    return B_OK;
  }

  status_t Encode(const BBitmap* bitmap, uint32 type, BPositionIO* destination) override {
    heif_compression_format format = type == B_AVIF_FORMAT ? heif_compression_AV1 : heif_compression_HEVC;
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
      return B_NO_MEMORY;
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), format, &rawEncoder).code != heif_error_Ok)
      return B_NOT_SUPPORTED;
    std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), kWriteQuality);
    bool alpha = HasAlpha(bitmap);
    int w = bitmap->Width(), h = bitmap->Height();
    heif_image* rawImage = nullptr;
    if (heif_image_create(w, h, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          &rawImage).code != heif_error_Ok)
      return B_NO_MEMORY;
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, w, h, 8).code != heif_error_Ok)
      return B_NO_MEMORY;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr)
      return B_NO_MEMORY;
    int channels = alpha ? 4 : 3;
    const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
    for (int y = 0; y < h; y++)
      BGRAToRGB(bits + size_t(y) * size_t(bitmap->BytesPerRow()), plane + size_t(y) * size_t(stride),
                size_t(channels), size_t(w));
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
      return B_ERROR;
    heif_writer writer{1, WriteOut};
    if (heif_context_write(context.get(), &writer, destination).code != heif_error_Ok)
      return B_IO_ERROR;
    return B_OK;
  }
};

}  // namespace

BTranslator* NewHEIFTranslator() { return new HEIFTranslator(); }
