// Camera raw reader over LibRaw (its thread-safe build): DNG and the
// makers' formats, demosaiced into 8-bit sRGB with the camera's white
// balance, turned as the camera recorded. The sizes LibRaw reads from the
// file are checked before it unpacks anything; its memory for the raw
// data is bounded, and a picture that takes too long is given up. Raw
// files are recognised by their content as CameraRaw.h tells.

#include <chrono>
#include <memory>
#include <new>

#include <libraw/libraw.h>

#include "platform/translation/CameraRaw.h"
#include "platform/translation/PictureTranslator.h"
#include "platform/translation/TranslatorModules.h"

using namespace translation_support;

namespace {

constexpr const TranslatorModuleInfo& kModule = translator_modules::kRAWModule;

// LibRaw's bound on the raw data it holds, and on the time it may take.
inline constexpr unsigned kMaxRawMegabytes = 1024;
inline constexpr auto kMaxTime = std::chrono::seconds(60);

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
    : PictureTranslator(kModule.name, kModule.info, kModule.version, kModule.inputs, kModule.inputCount,
                        kModule.outputs, kModule.outputCount) {}

protected:
  int32 Match(const uint8* head, size_t n) const override { return camera_raw::RawFamily(nullptr, head, n); }
  int32 MatchSource(BPositionIO* source, const uint8* head, size_t n) const override {
    return camera_raw::RawFamily(source, head, n);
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

extern "C" BTranslator* NewModuleTranslator() { return new RAWTranslator(); }
