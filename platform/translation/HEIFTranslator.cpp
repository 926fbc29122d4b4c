// HEIF/HEIC and AVIF reader and writer over libheif (HEVC through libde265
// and x265, AV1 through dav1d/libaom, as this system's libheif is built).
// Reading takes the primary picture, with its rotation and mirroring
// applied; the size recorded in the file is checked before decoding.
//
// Colour: an ICC profile is converted to sRGB; without one, the nclx
// colour information (primaries and transfer function) is. Orientation:
// the file's rotation and mirroring properties are the standard's and
// libheif applies them; the EXIF orientation repeats them in files from
// cameras and phones, so it is applied only to files without such
// properties (written by converters that kept nothing but the EXIF).
//
// Work is bounded by the pixel bound, checked on the recorded size before
// decoding, and by libheif's own limits on boxes, items and memory.
// libheif reads the file through a reader as it asks for it: a picture
// refused for its recorded size costs no more than the boxes recording it.
// It reads the coded picture twice (taking in the file, then decoding),
// the second time mostly from the system's file cache; holding the
// whole file in memory instead would cost its size on every picture.

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include <libheif/heif.h>

#include "platform/support/BMallocIO.h"
#include "platform/translation/ColorManagement.h"
#include "platform/translation/Orientation.h"
#include "platform/translation/PictureTranslator.h"
#include "platform/translation/TranslatorModules.h"

using namespace translation_support;

namespace {

constexpr const TranslatorModuleInfo& kModule = translator_modules::kHEIFModule;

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
struct NclxFree {
  void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

uint64 BoxBE(const uint8* p, int bytes) {
  uint64 v = 0;
  for (int i = 0; i < bytes; i++)
    v = v << 8 | p[i];
  return v;
}

// Where the body of the first box of the given type among the boxes in
// [begin, end) of the file lies; skip bytes of a full box's version and
// flags are passed. Only box headers are read.
bool FindBox(SourceReader* file, uint64 begin, uint64 end, const char* type, uint64 skip, uint64* bodyBegin,
             uint64* bodyEnd) {
  uint64 at = begin;
  while (at <= end && end - at >= 8) {
    uint8 h[16];
    if (file->ReadAt(at, h, 8) != 8)
      return false;
    uint64 size = BoxBE(h, 4);
    uint64 header = 8;
    if (size == 1) {
      if (end - at < 16 || file->ReadAt(at + 8, h + 8, 8) != 8)
        return false;
      size = BoxBE(h + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || size > end - at)
      return false;
    if (std::memcmp(h + 4, type, 4) == 0) {
      if (size < header + skip)
        return false;
      *bodyBegin = at + header + skip;
      *bodyEnd = at + size;
      return true;
    }
    at += size;
  }
  return false;
}

// True when the file's item properties hold a rotation or a mirroring.
bool HasTurnProperties(SourceReader* file) {
  uint64 meta, metaEnd, iprp, iprpEnd, ipco, ipcoEnd, body, bodyEnd;
  if (!FindBox(file, 0, file->Size(), "meta", 4, &meta, &metaEnd) ||
      !FindBox(file, meta, metaEnd, "iprp", 0, &iprp, &iprpEnd) ||
      !FindBox(file, iprp, iprpEnd, "ipco", 0, &ipco, &ipcoEnd))
    return false;
  return FindBox(file, ipco, ipcoEnd, "irot", 0, &body, &bodyEnd) ||
         FindBox(file, ipco, ipcoEnd, "imir", 0, &body, &bodyEnd);
}

// The file as libheif reads it. libheif asks whether the file reaches as
// far as it wants to read before it reads, and reads only then; a read
// failing after that (the file shrank, or could not be read) would stop
// it on an assertion, so the bytes missing read as zeros, and the picture
// is refused once libheif is done.
struct HEIFSource {
  SourceReader file;
  bool cut = false;  // some bytes were missing
};

int64_t ReaderPosition(void* userdata) { return int64_t(static_cast<HEIFSource*>(userdata)->file.Position()); }

int ReaderRead(void* data, size_t size, void* userdata) {
  auto* source = static_cast<HEIFSource*>(userdata);
  size_t got = source->file.Read(data, size);
  if (got < size) {
    std::memset(static_cast<uint8*>(data) + got, 0, size - got);
    source->cut = true;
  }
  return 0;
}

int ReaderSeek(int64_t position, void* userdata) {
  return position >= 0 && static_cast<HEIFSource*>(userdata)->file.Seek(uint64(position), SEEK_SET) ? 0 : 1;
}

heif_reader_grow_status ReaderReaches(int64_t size, void* userdata) {
  return size >= 0 && uint64(size) <= static_cast<HEIFSource*>(userdata)->file.Size()
           ? heif_reader_grow_status_size_reached
           : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kReader = {1, ReaderPosition, ReaderRead, ReaderSeek, ReaderReaches};

// The EXIF orientation of the picture's Exif block, or 1.
int ExifTurn(const heif_image_handle* handle) {
  heif_item_id id;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1)
    return 1;
  size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size == 0 || size > (16u << 20))
    return 1;
  std::vector<uint8> exif(size);
  if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok)
    return 1;
  return orientation::FromExif(exif.data(), exif.size());
}

color_management::Transfer TransferOf(heif_transfer_characteristics t) {
  using color_management::Transfer;
  switch (t) {
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: return Transfer::kGamma22;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: return Transfer::kGamma28;
    case heif_transfer_characteristic_linear: return Transfer::kLinear;
    case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ: return Transfer::kPQ;
    case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG: return Transfer::kHLG;
    default: return Transfer::kSRGB;
  }
}

// The primaries of nclx information (BT.709 when unspecified).
color_management::Primaries PrimariesOf(const heif_color_profile_nclx* nclx) {
  if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
      nclx->color_primaries == heif_color_primaries_unspecified)
    return color_management::kBT709Primaries;
  return {nclx->color_primary_red_x, nclx->color_primary_red_y, nclx->color_primary_green_x,
          nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
          nclx->color_primary_white_x, nclx->color_primary_white_y};
}

// True, with what to tone-map by, for an HDR picture: nclx information
// with a PQ or HLG transfer, and no ICC profile to say otherwise.
bool IsHDR(const heif_image_handle* handle, color_management::Primaries* primaries,
           color_management::Transfer* transfer) {
  if (heif_image_handle_get_raw_color_profile_size(handle) > 0)
    return false;
  heif_color_profile_nclx* raw = nullptr;
  heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
  // libheif may hand out the record and an error with it.
  std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
  if (error.code != heif_error_Ok || raw == nullptr)
    return false;
  *transfer = TransferOf(nclx->transfer_characteristics);
  *primaries = PrimariesOf(nclx.get());
  return *transfer == color_management::Transfer::kPQ || *transfer == color_management::Transfer::kHLG;
}

// Converts the decoded picture from the colour space the file records.
void ToSRGB(const heif_image_handle* handle, BBitmap* bitmap) {
  size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
  if (iccSize > 0 && iccSize <= (64u << 20)) {
    std::vector<uint8> icc(iccSize);
    if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok &&
        color_management::ToSRGB(bitmap, icc.data(), icc.size()))
      return;
  }
  heif_color_profile_nclx* raw = nullptr;
  heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
  std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
  if (error.code != heif_error_Ok || raw == nullptr)
    return;
  color_management::Transfer transfer = TransferOf(nclx->transfer_characteristics);
  bool bt709 = nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
               nclx->color_primaries == heif_color_primaries_unspecified;
  if (bt709 && transfer == color_management::Transfer::kSRGB)
    return;
  color_management::PrimariesToSRGB(bitmap, PrimariesOf(nclx.get()), transfer);
}

bool Brand(const uint8* b, const char* name) { return std::memcmp(b, name, 4) == 0; }

heif_error WriteOut(heif_context*, const void* data, size_t size, void* userdata) {
  status_t status = WriteAll(static_cast<BPositionIO*>(userdata), data, size);
  return status == B_OK ? heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"}
                        : heif_error{heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write"};
}

class HEIFTranslator : public PictureTranslator {
public:
  HEIFTranslator()
    : PictureTranslator(kModule.name, kModule.info, kModule.version, kModule.inputs, kModule.inputCount,
                        kModule.outputs, kModule.outputCount) {}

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
    BMemoryIO source(data, size);
    return DecodeStream(&source, outBitmap);
  }

  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    HEIFSource file;
    status_t status = file.file.Open(source);
    if (status == B_NOT_SUPPORTED)
      return PictureTranslator::DecodeStream(source, outBitmap);
    if (status != B_OK)
      return status;
    status = DecodeFile(&file, outBitmap);
    // The file could not be read whole: that, not what libheif made of it.
    if (file.file.Error() != B_OK)
      return file.file.Error();
    return file.cut ? B_ILLEGAL_DATA : status;
  }

  static status_t DecodeFile(HEIFSource* file, BBitmap** outBitmap) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
      return B_NO_MEMORY;
    // libheif's bound is on each side (and refuses a side equal to it in
    // places): one past the longest side within ours, whose bound on the
    // pixels in all is checked below, before anything is decoded.
    heif_context_set_maximum_image_size_limit(context.get(), int(B_MAX_BITMAP_PIXELS) + 1);
    if (heif_context_read_from_reader(context.get(), &kReader, file, nullptr).code != heif_error_Ok || file->cut)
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
    color_management::Primaries primaries = color_management::kBT709Primaries;
    color_management::Transfer transfer = color_management::Transfer::kSRGB;
    // HDR pictures are decoded at their full depth for the tone mapping.
    bool hdr = IsHDR(handle.get(), &primaries, &transfer);
    heif_chroma chroma = hdr ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()).code != heif_error_Ok ||
        file->cut)
      return B_ILLEGAL_DATA;
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int channels = alpha ? 4 : 3;
    int sampleBytes = hdr ? 2 : 1;
    if (plane == nullptr || w <= 0 || h <= 0 || stride < w * channels * sampleBytes ||
        CheckSize(uint64(w), uint64(h)) != B_OK)
      return B_ILLEGAL_DATA;
    BBitmap* bitmap = NewBitmap(uint32(w), uint32(h), alpha ? B_RGBA32 : B_RGB32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    if (hdr) {
      // The samples are little-endian, as this machine's words.
      static_assert(std::endian::native == std::endian::little);
      int depth = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
      if (depth < 8 || depth > 16 || stride % 2 != 0 ||
          !color_management::ToneMapToSRGB(reinterpret_cast<const uint16*>(plane), size_t(stride) / 2,
                                           (1u << depth) - 1, primaries, transfer, bitmap))
        return B_ILLEGAL_DATA;
    } else {
      uint8* bits = static_cast<uint8*>(bitmap->Bits());
      for (int y = 0; y < h; y++)
        RGBToBGRA(plane + size_t(y) * size_t(stride), size_t(channels), alpha,
                  bits + size_t(y) * size_t(bitmap->BytesPerRow()), size_t(w));
      image.reset();
      ToSRGB(handle.get(), bitmap);
    }
    if (HasTurnProperties(&file->file))
      return B_OK;
    return orientation::Apply(outBitmap, ExifTurn(handle.get()));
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

extern "C" BTranslator* NewModuleTranslator() { return new HEIFTranslator(); }
