// SVG reader over librsvg, which draws with cairo straight into the
// bitmap's memory (premultiplied, undone afterwards) on a transparent
// background. Gzip-compressed drawings (.svgz) are read too.
//
// The picture's size is the document's own (at 96 pixels an inch), else
// its view box's, else its drawing's extent, scaled down so that the
// larger side is at most 4096 pixels. Documents larger than a bound are
// refused before librsvg parses them; librsvg's own limits (on elements,
// references, entity expansion) keep hostile ones from running away, and
// it loads no files the document names: it has no place to look them up.

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include "platform/translation/PictureTranslator.h"
#include "platform/translation/TranslatorModules.h"

using namespace translation_support;

namespace {

constexpr const TranslatorModuleInfo& kModule = translator_modules::kSVGModule;

inline constexpr double kMaxSide = 4096;
// Drawings are text: a document over this size is no drawing to show.
inline constexpr size_t kMaxDocument = size_t(32) << 20;
inline constexpr double kDotsPerInch = 96;

// Skips to just past the end marker; false when it is not in the text.
bool SkipPast(const char*& p, const char* end, const char* marker) {
  size_t n = std::strlen(marker);
  for (; p + n <= end; p++)
    if (std::memcmp(p, marker, n) == 0) {
      p += n;
      return true;
    }
  return false;
}

// An XML document whose root element is <svg>: the prolog (declaration,
// comments, processing instructions, document type) is passed over.
bool LooksLikeSVG(const char* p, size_t n) {
  const char* end = p + n;
  if (n >= 3 && std::memcmp(p, "\xef\xbb\xbf", 3) == 0)
    p += 3;
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
      p++;
    if (end - p < 4 || *p != '<')
      return false;
    if (std::memcmp(p, "<?", 2) == 0) {
      if (!SkipPast(p, end, "?>"))
        return false;
    } else if (std::memcmp(p, "<!--", 4) == 0) {
      if (!SkipPast(p, end, "-->"))
        return false;
    } else if (end - p >= 9 && std::memcmp(p, "<!DOCTYPE", 9) == 0) {
      // An internal subset ends in "]>"; a plain document type in ">".
      const char* open = static_cast<const char*>(std::memchr(p, '[', size_t(end - p)));
      const char* close = static_cast<const char*>(std::memchr(p, '>', size_t(end - p)));
      if (close == nullptr)
        return false;
      if (open != nullptr && open < close) {
        if (!SkipPast(p, end, "]>"))
          return false;
      } else {
        p = close + 1;
      }
    } else {
      return end - p >= 5 && (std::memcmp(p, "<svg", 4) == 0 || std::memcmp(p, "<svg:svg", 8) == 0) &&
             (p[4] == ' ' || p[4] == '>' || p[4] == '\t' || p[4] == '\r' || p[4] == '\n' || p[4] == ':');
    }
  }
}

// The first bytes of a gzip stream, unpacked as far as they go.
size_t Gunzip(const uint8* in, size_t n, char* out, size_t outSize) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    return 0;
  z.next_in = const_cast<uint8*>(in);
  z.avail_in = uInt(n);
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = uInt(outSize);
  inflate(&z, Z_SYNC_FLUSH);
  size_t got = outSize - z.avail_out;
  inflateEnd(&z);
  return got;
}

bool Compressed(const uint8* head, size_t n) { return n >= 3 && head[0] == 0x1f && head[1] == 0x8b && head[2] == 8; }

struct HandleUnref {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

class SVGTranslator : public PictureTranslator {
public:
  SVGTranslator() : PictureTranslator(kModule.name, kModule.info, kModule.version, kModule.inputs, kModule.inputCount,
                        kModule.outputs, kModule.outputCount) {}

protected:
  int32 Match(const uint8* head, size_t n) const override {
    if (Compressed(head, n)) {
      char text[kSniffSize];
      size_t got = Gunzip(head, n, text, sizeof(text));
      return LooksLikeSVG(text, got) ? 1 : -1;
    }
    return LooksLikeSVG(reinterpret_cast<const char*>(head), n) ? 0 : -1;
  }

  status_t Decode(const uint8* data, size_t size, BBitmap** outBitmap) override {
    if (size > kMaxDocument)
      return B_ILLEGAL_DATA;
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleUnref> handle(rsvg_handle_new_from_data(data, size, &error));
    g_clear_error(&error);
    if (!handle)
      return B_ILLEGAL_DATA;
    rsvg_handle_set_dpi(handle.get(), kDotsPerInch);
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h) || !(w > 0) || !(h > 0)) {
      gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
      RsvgLength width, height;
      RsvgRectangle box{};
      rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &width, &hasHeight, &height, &hasViewBox, &box);
      if (hasViewBox && box.width > 0 && box.height > 0) {
        w = box.width, h = box.height;
      } else {
        // Sizes in percent and no view box: as large as what is drawn.
        RsvgRectangle ink{}, logical{};
        if (!rsvg_handle_get_geometry_for_element(handle.get(), nullptr, &ink, &logical, &error)) {
          g_clear_error(&error);
          return B_ILLEGAL_DATA;
        }
        w = logical.x + logical.width, h = logical.y + logical.height;
      }
    }
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0))
      return B_ILLEGAL_DATA;
    double scale = std::min(1.0, kMaxSide / std::max(w, h));
    uint32 pixelsWide = uint32(std::clamp(std::ceil(w * scale - 1e-6), 1.0, kMaxSide));
    uint32 pixelsHigh = uint32(std::clamp(std::ceil(h * scale - 1e-6), 1.0, kMaxSide));
    BBitmap* bitmap = NewBitmap(pixelsWide, pixelsHigh, B_RGBA32);
    if (bitmap == nullptr)
      return B_NO_MEMORY;
    *outBitmap = bitmap;
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    // Cairo's 32-bit pixels are blue, green, red, alpha in memory, as ours,
    // but premultiplied.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_ARGB32, int(pixelsWide),
                                                                   int(pixelsHigh), bitmap->BytesPerRow());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return B_NO_MEMORY;
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, double(pixelsWide), double(pixelsHigh)};
    bool drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
    g_clear_error(&error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn)
      return B_ILLEGAL_DATA;
    for (uint32 y = 0; y < pixelsHigh; y++) {
      uint8* p = bits + size_t(y) * size_t(bitmap->BytesPerRow());
      for (uint32 x = 0; x < pixelsWide; x++, p += 4) {
        uint32 a = p[3];
        if (a == 0 || a == 255)
          continue;
        for (int c = 0; c < 3; c++)
          p[c] = uint8(std::min<uint32>(255, (p[c] * 255u + a / 2) / a));
      }
    }
    return B_OK;
  }
};

}  // namespace

extern "C" BTranslator* NewModuleTranslator() { return new SVGTranslator(); }
