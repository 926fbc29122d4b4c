// JPEG 2000 reader over OpenJPEG: JP2 files and bare codestreams. The
// size in the header is checked before anything is decoded; only the
// colour and alpha components are decoded. Samples of any precision are
// scaled to 8 bits, subsampled components are spread over their pixels,
// sYCC pictures are turned into RGB, and an embedded ICC profile is
// converted to sRGB.

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include <openjpeg.h>

#include "platform/translation/ColorManagement.h"
#include "platform/translation/PictureTranslator.h"
#include "platform/translation/TranslatorModules.h"

using namespace translation_support;

namespace {

// Turns a compressed picture held in memory into a 32-bit bitmap by driving OpenJPEG through
// stream callbacks. Match tells the boxed form from the bare one, and Decode picks the codec from
// the same test. Read, skip and seek share one cursor over the caller's bytes. Decode reads the
// header, validates the components, derives the Grid and checks the size, and then lets the codec
// decode. Planes are built once samples exist; each maps a bitmap pixel through the Grid to its
// component's sample. Profile conversion comes last, on the finished bitmap.
constexpr const TranslatorModuleInfo& kModule = translator_modules::kJPEG2000Module;

const uint8 kJP2Signature[12] = {0, 0, 0, 0x0c, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
const uint8 kCodestream[4] = {0xff, 0x4f, 0xff, 0x51};

// Borrows the bytes and owns nothing. The callbacks keep at between 0 and size, so size - at never
// wraps.
struct Memory {
  const uint8* data;
  size_t size;
  size_t at;
};

// The last read may be short: with 100 bytes left, a request for 65536 returns 100. The next call
// returns -1, OpenJPEG's sign for the end of the stream; 0 would not say that.
OPJ_SIZE_T ReadMemory(void* out, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (m->at >= m->size)
    return OPJ_SIZE_T(-1);
  size_t count = std::min<size_t>(n, m->size - m->at);
  std::memcpy(out, m->data + m->at, count);
  m->at += count;
  return count;
}
// Clamps the move to the buffer and returns the distance really moved. At position 10 of 100, a
// skip of 200 moves 90 and a skip of -50 moves -10.
OPJ_OFF_T SkipMemory(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (n < 0)
    n = -std::min<OPJ_OFF_T>(-n, OPJ_OFF_T(m->at));
  else
    n = std::min<OPJ_OFF_T>(n, OPJ_OFF_T(m->size - m->at));
  m->at = size_t(OPJ_OFF_T(m->at) + n);
  return n;
}
// A target equal to size is accepted; the next read then reports the end. A refused seek leaves
// the cursor where it was.
OPJ_BOOL SeekMemory(OPJ_OFF_T to, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (to < 0 || uint64(to) > m->size)
    return OPJ_FALSE;
  m->at = size_t(to);
  return OPJ_TRUE;
}
void Quiet(const char*, void*) {}

struct CodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// Where the picture's pixels lie on the codestream's reference grid: the
// grid subsampled as finely as the finest component is.
struct Grid {
  uint32 dx, dy;      // grid units a pixel
  uint32 x0, y0;      // the first pixel, in pixels
  uint32 width, height;

  // Divides by the component steps, so Decode must have refused zero steps first.
  explicit Grid(const opj_image_t* image, uint32 components) {
    dx = dy = 0xffffffffu;
    for (uint32 i = 0; i < components; i++) {
      dx = std::min(dx, image->comps[i].dx);
      dy = std::min(dy, image->comps[i].dy);
    }
    // Both edges round up, and the size is their difference. With edges 1 and 10 and a finest step
    // of 2, the first pixel is 1, the end is 5 and the width is 4.
    x0 = (image->x0 + dx - 1) / dx;
    y0 = (image->y0 + dy - 1) / dy;
    width = (image->x1 + dx - 1) / dx - x0;
    height = (image->y1 + dy - 1) / dy - y0;
  }
};

// A component's sample at picture pixel (x, y), scaled to 8 bits.
struct Plane {
  const opj_image_comp_t* comp;
  const Grid* grid;
  uint32 originX, originY;
  // Added to signed samples to make them start at zero: 128 for 8 bits, 0 for unsigned ones.
  int32 offset;
  // The largest value after the offset, 4095 for 12 bits. It is also a divisor, so a precision of
  // 0 must not get here.
  uint32 top;

  Plane(const opj_image_t* image, const opj_image_comp_t* c, const Grid* g) : comp(c), grid(g) {
    // The component's samples start where the picture does, subsampled.
    originX = (image->x0 + c->dx - 1) / c->dx;
    originY = (image->y0 + c->dy - 1) / c->dy;
    offset = c->sgnd ? int32(1) << (c->prec - 1) : 0;
    top = c->prec >= 31 ? 0x7fffffffu : (1u << c->prec) - 1;
  }

  // Goes from pixel to grid position to sample index, in 64 bits so that the products cannot
  // overflow. With a pixel step of 1, a component step of 2 and origin 0, pixels 4 and 5 both read
  // sample 2.
  uint8 At(uint32 x, uint32 y) const {
    uint64 gx = (uint64(grid->x0) + x) * grid->dx, gy = (uint64(grid->y0) + y) * grid->dy;
    // Pixels before the first sample (an odd origin) take the first.
    uint64 cx = gx / comp->dx, cy = gy / comp->dy;
    cx = std::min<uint64>(cx > originX ? cx - originX : 0, comp->w - 1);
    cy = std::min<uint64>(cy > originY ? cy - originY : 0, comp->h - 1);
    int64 v = int64(comp->data[size_t(cy) * comp->w + size_t(cx)]) + offset;
    v = std::clamp<int64>(v, 0, top);
    // Half of top is added to round to nearest: 2048 of 4095 becomes 128.
    return uint8((v * 255 + top / 2) / top);
  }
};

// The added half makes the truncating cast round to nearest.
uint8 Clamp(double v) { return uint8(std::clamp(v + 0.5, 0.0, 255.0)); }

class JPEG2000Translator : public PictureTranslator {
public:
  JPEG2000Translator()
    : PictureTranslator(kModule.name, kModule.info, kModule.version, kModule.inputs, kModule.inputCount,
                        kModule.outputs, kModule.outputCount) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    if (n >= sizeof(kJP2Signature) && std::memcmp(head, kJP2Signature, sizeof(kJP2Signature)) == 0)
      return 0;
    if (n >= sizeof(kCodestream) && std::memcmp(head, kCodestream, sizeof(kCodestream)) == 0)
      return 1;
    return -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    bool jp2 = Match(data, size) == 0;
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
      return B_NO_MEMORY;
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
      return B_ERROR;
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
    // thread.
    opj_codec_set_threads(codec.get(), int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    // Declared before the stream, which keeps a pointer to it, so it is destroyed after the
    // stream.
    Memory memory{data, size, 0};
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!stream)
      return B_NO_MEMORY;
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), ReadMemory);
    opj_stream_set_skip_function(stream.get(), SkipMemory);
    opj_stream_set_seek_function(stream.get(), SeekMemory);
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw) || raw == nullptr) {
      // Nothing owns raw yet, so an image left by a failed header read is freed by hand.
      opj_image_destroy(raw);
      return B_ILLEGAL_DATA;
    }
    std::unique_ptr<opj_image_t, ImageFree> image(raw);
    // Grid subtracts these edges as unsigned numbers, so reversed ones would wrap to a huge size.
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0)
      return B_ILLEGAL_DATA;
    // Grey (and alpha), or three colours (and alpha); further components
    // (spot colours, depth) are not decoded at all.
    uint32 colours = image->numcomps >= 3 ? 3 : 1;
    // One to four components give the same number here; five or more give 4.
    uint32 wanted = std::min<uint32>(image->numcomps, colours + 1);
    // Must precede Grid and Plane: a zero step would divide by zero, and a zero precision would
    // give a negative shift.
    for (uint32 i = 0; i < wanted; i++) {
      const opj_image_comp_t& c = image->comps[i];
      if (c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31)
        return B_ILLEGAL_DATA;
    }
    const Grid grid(image.get(), wanted);
    uint32 w = grid.width, h = grid.height;
    if (CheckSize(w, h) != B_OK)
      return B_ILLEGAL_DATA;
    // True only from five components up, where wanted is 4 and the whole index list is used.
    if (wanted < image->numcomps) {
      OPJ_UINT32 indices[4] = {0, 1, 2, 3};
      if (!opj_set_decoded_components(codec.get(), wanted, indices, OPJ_FALSE))
        return B_ILLEGAL_DATA;
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
      return B_ILLEGAL_DATA;
    // Sample buffers exist only after decoding. A zero width or height would make the w - 1 and h
    // - 1 limits in Plane::At wrap.
    for (uint32 i = 0; i < wanted; i++) {
      const opj_image_comp_t& c = image->comps[i];
      if (c.data == nullptr || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0)
        return B_ILLEGAL_DATA;
    }
    bool alpha = wanted > colours;
    BBitmap* bitmap = NewBitmap(w, h, alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    const opj_image_t* im = image.get();
    // The min keeps the indices in range for grey pictures, whose planes 1 and 2 are never read.
    // Plane 3 is the last wanted component, read only when there is alpha.
    const Plane planes[4] = {Plane(im, &im->comps[0], &grid), Plane(im, &im->comps[std::min(1u, wanted - 1)], &grid),
                             Plane(im, &im->comps[std::min(2u, wanted - 1)], &grid),
                             Plane(im, &im->comps[wanted - 1], &grid)};
    bool ycc = colours == 3 && (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC);
    for (uint32 y = 0; y < h; y++) {
      uint8* p = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
      for (uint32 x = 0; x < w; x++, p += 4) {
        uint8 a = alpha ? planes[3].At(x, y) : 255;
        if (colours == 1) {
          p[0] = p[1] = p[2] = planes[0].At(x, y);
        } else if (ycc) {
          // sYCC: full-range BT.601 luma and chroma.
          double luma = planes[0].At(x, y), cb = planes[1].At(x, y) - 128.0,
                 cr = planes[2].At(x, y) - 128.0;
          // With luma 100, cb 0 and cr 50, red is 170, green 64 and blue 100.
          p[2] = Clamp(luma + 1.402 * cr);
          p[1] = Clamp(luma - 0.344136 * cb - 0.714136 * cr);
          p[0] = Clamp(luma + 1.772 * cb);
        } else {
          // The bitmap stores blue first, so the components go in reversed.
          p[2] = planes[0].At(x, y);
          p[1] = planes[1].At(x, y);
          p[0] = planes[2].At(x, y);
        }
        p[3] = a;
      }
    }
    // The profile buffer belongs to image, which must still be alive here.
    if (image->icc_profile_buf != nullptr && image->icc_profile_len > 0)
      color_management::ToSRGB(bitmap, image->icc_profile_buf, image->icc_profile_len);
    return B_OK;
  }
};

}  // namespace

// The JPEG XL reader exports the same unmangled name, so the two cannot be linked into one binary.
extern "C" BTranslator* NewModuleTranslator() { return new JPEG2000Translator(); }
