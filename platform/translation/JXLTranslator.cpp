// JPEG XL reader and writer over libjxl. Reading asks for 8-bit RGBA (or
// RGB padded to four bytes) straight into the bitmap, then swaps red and
// blue in place; the size in the header is checked before any pixel
// memory exists. Animated files give their first frame. Writing is
// lossless.
//
// libjxl turns the picture as its orientation says. Colour: pictures
// coded in libjxl's own (XYB) space come out in sRGB, as asked for; others
// come out in their own colour space, whose profile is converted to sRGB
// here.
//
// Work is bounded by the pixel bound, checked on the basic information
// before anything is decoded, and by the first frame: decoding stops
// there. The file is read in pieces as libjxl asks for more, so a picture
// refused for its size costs the first piece.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <jxl/decode.h>
#include <jxl/encode.h>

#include "platform/support/BMallocIO.h"
#include "platform/translation/ColorManagement.h"
#include "platform/translation/PictureTranslator.h"
#include "platform/translation/TranslatorModules.h"

using namespace translation_support;

namespace {

constexpr const TranslatorModuleInfo& kModule = translator_modules::kJXLModule;

// The first piece of the file handed to libjxl, and the longest.
inline constexpr size_t kFirstPiece = 16384;
inline constexpr size_t kLastPiece = size_t(1) << 20;

struct DecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct EncoderFree {
  void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};

class JXLTranslator : public PictureTranslator {
public:
  JXLTranslator()
    : PictureTranslator(kModule.name, kModule.info, kModule.version, kModule.inputs, kModule.inputCount,
                        kModule.outputs, kModule.outputCount) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    JxlSignature s = JxlSignatureCheck(head, n);
    return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    BMemoryIO source(data, size);
    return DecodeStream(&source, outBitmap);
  }

  status_t DecodeStream(BPositionIO* source, BBitmap** outBitmap) override {
    SourceReader file;
    status_t status = file.Open(source);
    if (status == B_NOT_SUPPORTED)
      return PictureTranslator::DecodeStream(source, outBitmap);
    if (status != B_OK)
      return status;
    std::unique_ptr<JxlDecoder, DecoderFree> decoder(JxlDecoderCreate(nullptr));
    if (!decoder)
      return B_NO_MEMORY;
    JxlDecoder* d = decoder.get();
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
      return B_ERROR;
    // The input: what libjxl has not taken of the last piece, then the
    // next piece. Pieces double from a small first one (the headers) up to
    // the longest, and are never shorter than what is kept, so that a
    // stretch libjxl wants whole grows in few steps.
    std::vector<uint8> input;
    size_t piece = kFirstPiece;
    bool ended = false;
    JxlBasicInfo info;
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    BBitmap* bitmap = nullptr;
    bool alpha = false;
    std::vector<uint8> icc;
    bool hdr = false;
    JxlPixelFormat wide{};
    std::vector<uint16> samples;
    for (;;) {
      JxlDecoderStatus status = JxlDecoderProcessInput(d);
      switch (status) {
        case JXL_DEC_BASIC_INFO: {
          if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS)
            return B_ILLEGAL_DATA;
          if (CheckSize(info.xsize, info.ysize) != B_OK)
            return B_ILLEGAL_DATA;
          alpha = info.alpha_bits > 0;
          break;
        }
        case JXL_DEC_COLOR_ENCODING: {
          // HDR pictures come out as coded, at 16 bits, for the tone
          // mapping; others in sRGB where libjxl can make it so.
          JxlColorEncoding coded;
          if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &coded) ==
                JXL_DEC_SUCCESS &&
              (coded.transfer_function == JXL_TRANSFER_FUNCTION_PQ ||
               coded.transfer_function == JXL_TRANSFER_FUNCTION_HLG) &&
              info.num_color_channels == 3) {
            hdr = true;
            break;
          }
          JxlColorEncoding srgb;
          JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1);
          JxlDecoderSetPreferredColorProfile(d, &srgb);
          size_t iccSize = 0;
          if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize) == JXL_DEC_SUCCESS &&
              iccSize > 0 && iccSize <= (64u << 20)) {
            icc.resize(iccSize);
            if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), iccSize) !=
                JXL_DEC_SUCCESS)
              icc.clear();
          }
          break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
          if (bitmap != nullptr)
            return B_ILLEGAL_DATA;
          bitmap = NewBitmap(info.xsize, info.ysize, alpha ? B_RGBA32 : B_RGB32);
          if (bitmap == nullptr)
            return B_NO_MEMORY;
          *outBitmap = bitmap;
          size_t needed = 0;
          if (hdr) {
            wide = {alpha ? 4u : 3u, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
            if (JxlDecoderImageOutBufferSize(d, &wide, &needed) != JXL_DEC_SUCCESS ||
                needed != size_t(info.xsize) * info.ysize * wide.num_channels * 2)
              return B_ILLEGAL_DATA;
            try {
              samples.resize(needed / 2);
            } catch (...) {
              return B_NO_MEMORY;
            }
            if (JxlDecoderSetImageOutBuffer(d, &wide, samples.data(), needed) != JXL_DEC_SUCCESS)
              return B_ILLEGAL_DATA;
            break;
          }
          if (JxlDecoderImageOutBufferSize(d, &format, &needed) != JXL_DEC_SUCCESS ||
              needed != size_t(bitmap->BitsLength()) ||
              JxlDecoderSetImageOutBuffer(d, &format, bitmap->Bits(), needed) != JXL_DEC_SUCCESS)
            return B_ILLEGAL_DATA;
          break;
        }
        case JXL_DEC_FULL_IMAGE: {
          // The first frame is all we show.
          if (bitmap == nullptr)
            return B_ILLEGAL_DATA;
          if (hdr)
            return ToneMap(d, samples, wide.num_channels, bitmap);
          uint8* p = static_cast<uint8*>(bitmap->Bits());
          RGBToBGRA(p, 4, alpha, p, size_t(bitmap->BitsLength()) / 4);
          if (!icc.empty())
            color_management::ToSRGB(bitmap, icc.data(), icc.size());
          return B_OK;
        }
        case JXL_DEC_SUCCESS:
          return bitmap != nullptr ? B_OK : B_ILLEGAL_DATA;
        case JXL_DEC_NEED_MORE_INPUT: {
          // Past the end, the file is truncated.
          if (ended)
            return B_ILLEGAL_DATA;
          size_t kept = JxlDecoderReleaseInput(d);
          if (kept > input.size())
            return B_ILLEGAL_DATA;
          if (kept > 0)
            std::memmove(input.data(), input.data() + input.size() - kept, kept);
          size_t wanted = size_t(std::min<uint64>(std::max(piece, kept), file.Size() - file.Position()));
          piece = std::min(piece * 2, kLastPiece);
          try {
            input.resize(kept + wanted);
          } catch (...) {
            return B_NO_MEMORY;
          }
          size_t got = file.Read(input.data() + kept, wanted);
          if (file.Error() != B_OK)
            return file.Error();
          input.resize(kept + got);
          ended = got < wanted || file.Position() >= file.Size();
          if (JxlDecoderSetInput(d, input.data(), input.size()) != JXL_DEC_SUCCESS)
            return B_ERROR;
          if (ended)
            JxlDecoderCloseInput(d);
          break;
        }
        default:
          // JXL_DEC_ERROR.
          return B_ILLEGAL_DATA;
      }
    }
  }

  // Tone-maps the 16-bit samples of an HDR picture, in the colour space
  // libjxl says they are in, into the bitmap.
  static status_t ToneMap(JxlDecoder* d, const std::vector<uint16>& samples, uint32 channels, BBitmap* bitmap) {
    JxlColorEncoding c;
    if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &c) != JXL_DEC_SUCCESS)
      return B_ILLEGAL_DATA;
    using color_management::Primaries;
    Primaries p = c.primaries == JXL_PRIMARIES_2100  ? color_management::kBT2020Primaries
                  : c.primaries == JXL_PRIMARIES_SRGB ? color_management::kBT709Primaries
                  : c.primaries == JXL_PRIMARIES_P3
                    ? Primaries{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290}
                    : Primaries{c.primaries_red_xy[0], c.primaries_red_xy[1], c.primaries_green_xy[0],
                                c.primaries_green_xy[1], c.primaries_blue_xy[0], c.primaries_blue_xy[1],
                                c.white_point_xy[0], c.white_point_xy[1]};
    if (c.white_point == JXL_WHITE_POINT_D65)
      p.whiteX = 0.3127, p.whiteY = 0.3290;
    color_management::Transfer transfer = c.transfer_function == JXL_TRANSFER_FUNCTION_HLG
                                            ? color_management::Transfer::kHLG
                                            : color_management::Transfer::kPQ;
    if (!color_management::ToneMapToSRGB(samples.data(), size_t(bitmap->Width()) * channels, 65535, p, transfer,
                                         bitmap))
      return B_ILLEGAL_DATA;
    return B_OK;
  }

  status_t Encode(const BBitmap* bitmap, uint32, BPositionIO* destination) override {
    std::unique_ptr<JxlEncoder, EncoderFree> encoder(JxlEncoderCreate(nullptr));
    if (!encoder)
      return B_NO_MEMORY;
    JxlEncoder* e = encoder.get();
    bool alpha = HasAlpha(bitmap);
    uint32 w = uint32(bitmap->Width()), h = uint32(bitmap->Height());
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = w;
    info.ysize = h;
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.uses_original_profile = JXL_TRUE;
    if (alpha) {
      info.alpha_bits = 8;
      info.num_extra_channels = 1;
    }
    if (JxlEncoderSetBasicInfo(e, &info) != JXL_ENC_SUCCESS)
      return B_ERROR;
    JxlColorEncoding color;
    JxlColorEncodingSetToSRGB(&color, JXL_FALSE);
    if (JxlEncoderSetColorEncoding(e, &color) != JXL_ENC_SUCCESS)
      return B_ERROR;
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(e, nullptr);
    if (settings == nullptr || JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS)
      return B_ERROR;
    uint32 channels = alpha ? 4 : 3;
    std::vector<uint8> pixels;
    try {
      pixels.resize(size_t(w) * h * channels);
    } catch (...) {
      return B_NO_MEMORY;
    }
    const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
    for (uint32 y = 0; y < h; y++)
      BGRAToRGB(bits + size_t(y) * size_t(bitmap->BytesPerRow()), &pixels[size_t(y) * w * channels], channels, w);
    JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
      return B_ERROR;
    JxlEncoderCloseInput(e);
    std::vector<uint8> out(65536);
    for (;;) {
      uint8* next = out.data();
      size_t avail = out.size();
      JxlEncoderStatus status = JxlEncoderProcessOutput(e, &next, &avail);
      if (status == JXL_ENC_ERROR)
        return B_ERROR;
      if (status_t s = WriteAll(destination, out.data(), out.size() - avail); s != B_OK)
        return s;
      if (status == JXL_ENC_SUCCESS)
        return B_OK;
    }
  }
};

}  // namespace

extern "C" BTranslator* NewModuleTranslator() { return new JXLTranslator(); }
