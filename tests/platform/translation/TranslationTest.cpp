// Round trips through every translator, EXIF orientation, identification
// by content, the size bound and damaged files.

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/translation/TranslationDefs.h"
#include "tests/platform/translation/TranslationTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's heap size: it grows with every large block mapped.
extern "C" size_t __sanitizer_get_heap_size();
// Defined only in AddressSanitizer builds. Elsewhere the heap growth check in
// RefusesHugePicturesBeforeAllocating is compiled out and that test relies on the null result and
// the status.
#define ZIV_HEAP_SIZE() __sanitizer_get_heap_size()
#endif

using namespace translation_test;

// x265 keeps a few blocks for the life of the process; librsvg leaves the
// entity values libxml2 made for it behind when it refuses a document
// that expands them too far.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\nleak:xmlParseEntityValue\n"; }

namespace {

// What a round trip through one format must preserve. A lossless row has to come back with a
// largest difference of 0, any other with a mean difference of at most maxMeanError. Where
// keepsAlpha is false, the picture is expected back as B_RGB32 even if the source had alpha.
struct Codec {
  uint32 type;
  const char* mime;
  bool lossless;
  bool keepsAlpha;
  int maxMeanError;  // per channel, for lossy codecs
};

// Three tests loop over this table, so a row added here is also checked for its round trip, its
// MIME type and its handling of damaged files. GIF is left out because it has no writer.
const Codec kWriters[] = {
  {B_PNG_FORMAT, "image/png", true, true, 0},
  {B_BMP_FORMAT, "image/bmp", true, true, 0},
  {B_TIFF_FORMAT, "image/tiff", true, true, 0},
  {B_JPEG_XL_FORMAT, "image/jxl", true, true, 0},
  {B_JPEG_FORMAT, "image/jpeg", false, false, 4},
  {B_WEBP_FORMAT, "image/webp", false, true, 4},
  {B_HEIF_FORMAT, "image/heic", false, true, 6},
  {B_AVIF_FORMAT, "image/avif", false, true, 6},
};

// Spells a type code as its four characters, highest byte first. Padding stays in the result,
// which is why DamagedFilesFailCleanly compares with "PNG " and its trailing space.
std::string Name(uint32 type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8)
    s += char((type >> shift) & 0xff);
  return s;
}

// Mean absolute difference per channel (alpha included when compared),
// and the largest single one.
void Compare(const BBitmap& a, const BBitmap& b, bool alpha, double* mean, int* worst) {
  double sum = 0;
  *worst = 0;
  // Pixels are stored blue, green, red, alpha, so stopping after three channels leaves out just
  // the alpha.
  int channels = alpha ? 4 : 3;
  // The loops take their size from a alone. The caller must have checked that b has the same width
  // and height and that both use four bytes per pixel.
  for (int32 y = 0; y < a.Height(); y++)
    for (int32 x = 0; x < a.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(a.Bits()) + y * a.BytesPerRow() + x * 4;
      const uint8* q = static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
      for (int c = 0; c < channels; c++) {
        int d = std::abs(int(p[c]) - int(q[c]));
        sum += d;
        *worst = std::max(*worst, d);
      }
    }
  *mean = sum / (double(a.Width()) * a.Height() * channels);
}

// A GIF written with giflib: a 4-colour picture, index 3 transparent.
std::vector<uint8> MakeGIF(int w, int h, bool interlace) {
  std::vector<uint8> out;
  int error = 0;
  // giflib hands each piece of output to this callback, which appends it to the vector passed as
  // user data. Returning n reports that the whole piece was written; a smaller count would count
  // as a write error.
  GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int n) {
    auto* v = static_cast<std::vector<uint8>*>(g->UserData);
    v->insert(v->end(), data, data + n);
    return n;
  }, &error);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // Graphic control extensions, and with them transparency, belong to GIF89a. The version has to
  // be chosen before the screen descriptor, because the file's signature is written along with
  // that.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 3;
  GifByteType ext[4];
  size_t len = EGifGCBToExtension(&gcb, ext);
  // A graphic control extension applies to the image that follows it, so it must come before the
  // image descriptor.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
  // With no colour map of its own, the image uses the global one given with the screen descriptor.
  EGifPutImageDesc(gif, 0, 0, w, h, interlace, nullptr);
  // Interlaced files store rows in pass order.
  std::vector<int> order;
  // The four passes together name each row once. For h = 20 they give 3 rows (0, 8, 16), 2 rows
  // (4, 12), 5 rows (2, 6, ... 18) and the 10 odd ones.
  if (interlace) {
    for (int y = 0; y < h; y += 8) order.push_back(y);
    for (int y = 4; y < h; y += 8) order.push_back(y);
    for (int y = 2; y < h; y += 4) order.push_back(y);
    for (int y = 1; y < h; y += 2) order.push_back(y);
  } else {
    for (int y = 0; y < h; y++) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  // The colour index depends on the row's place in the picture, not on when it is written, so both
  // variants must decode to the same pixels. Row 1, for example, starts 1 1 1 2 2 2.
  for (int y : order) {
    for (int x = 0; x < w; x++)
      line[size_t(x)] = GifPixelType((x / 3 + y) % 4);
    EGifPutLine(gif, line.data(), w);
  }
  // Closing writes the trailer, so the bytes are complete only after this call. The colour map is
  // still ours to free, since giflib made its own copy for the screen descriptor.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace

// Encodes one generated picture with each writer, decodes the bytes again and compares type, MIME
// type, size, colour space and pixels. The opaque and the alpha picture both go through all
// formats.
TEST(Translators, RoundTripThroughEveryWriter) {
  for (bool alpha : {false, true}) {
    std::unique_ptr<BBitmap> original(MakePicture(64, 48, alpha));
    for (const Codec& c : kWriters) {
      SCOPED_TRACE(Name(c.type) + (alpha ? " with alpha" : " opaque"));
      std::vector<uint8> file = Encode(original.get(), c.type);
      ASSERT_FALSE(file.empty());
      translator_info info{};
      status_t status;
      std::unique_ptr<BBitmap> back = Decode(file.data(), file.size(), &status, nullptr, &info);
      ASSERT_NE(back, nullptr) << status;
      EXPECT_EQ(info.type, c.type);
      EXPECT_STREQ(info.MIME, c.mime);
      // The size is asserted before Compare, which would otherwise read outside a smaller bitmap.
      ASSERT_EQ(back->Width(), 64);
      ASSERT_EQ(back->Height(), 48);
      // Alpha is expected back only if the source had it and the format stores it. A JPEG of the
      // alpha picture is therefore compared on its three colour channels.
      bool withAlpha = alpha && c.keepsAlpha;
      EXPECT_EQ(back->ColorSpace(), withAlpha ? B_RGBA32 : B_RGB32);
      double mean;
      int worst;
      Compare(*original, *back, withAlpha, &mean, &worst);
      if (c.lossless)
        EXPECT_EQ(worst, 0);
      else
        EXPECT_LE(mean, c.maxMeanError);
      if (!withAlpha) {
        // Opaque pictures come back opaque.
        const uint8* p = static_cast<const uint8*>(back->Bits());
        EXPECT_EQ(p[3], 255);
      }
    }
  }
}

// Looks up the writer for each type and searches the formats it offers, since a translator may
// list more than one. An id of 0 from WriterFor means that there is no writer.
TEST(Translators, WritersOfferTheirFormatsWithMIMETypes) {
  for (const Codec& c : kWriters) {
    SCOPED_TRACE(Name(c.type));
    translator_id id = WriterFor(c.type);
    ASSERT_NE(id, 0u);
    const translation_format* formats = nullptr;
    int32 count = 0;
    ASSERT_EQ(BTranslatorRoster::Default()->GetOutputFormats(id, &formats, &count), B_OK);
    bool found = false;
    for (int32 i = 0; i < count; i++)
      if (formats[i].type == c.type) {
        found = true;
        EXPECT_STREQ(formats[i].MIME, c.mime);
        EXPECT_EQ(formats[i].group, B_TRANSLATOR_BITMAP);
      }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(WriterFor(B_GIF_FORMAT), 0u);  // GIF is read only
  const translation_format* formats = nullptr;
  int32 count = 0;
  EXPECT_EQ(BTranslatorRoster::Default()->GetOutputFormats(999, &formats, &count), B_NO_TRANSLATOR);
}

// Decodes the same picture stored row by row and interlaced. A mistake in the row order shows up
// as a wrong pixel, because neighbouring rows start with different colours.
TEST(Translators, GIFFirstFrameWithTransparency) {
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace ? "interlaced" : "progressive");
    std::vector<uint8> file = MakeGIF(30, 20, interlace);
    translator_info info{};
    std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), nullptr, nullptr, &info);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(info.type, B_GIF_FORMAT);
    ASSERT_EQ(b->ColorSpace(), B_RGBA32);
    // The palette of MakeGIF in blue, green, red, alpha order. Index 3 is white in the file but
    // transparent, and is expected as four zero bytes. At x = 4, y = 2 the index is (1 + 2) % 4 =
    // 3, so that pixel must be clear.
    const uint8 expect[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}};
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 30; x++) {
        const uint8* p = static_cast<const uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
        ASSERT_EQ(0, std::memcmp(p, expect[(x / 3 + y) % 4], 4)) << x << "," << y;
      }
  }
}

TEST(Translators, JPEGAppliesExifOrientation) {
  // Quadrants: red top-left, green top-right, blue bottom-left, white
  // bottom-right, on a 32 x 16 picture.
  BBitmap src(BRect(0, 0, 31, 15), B_RGB32);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) {
      uint8* p = static_cast<uint8*>(src.Bits()) + y * src.BytesPerRow() + x * 4;
      bool right = x >= 16, bottom = y >= 8;
      uint8 r = (!right || bottom) && !(right && !bottom) ? 255 : 0;
      rgb_color c = !bottom ? (right ? rgb_color{0, 255, 0, 255} : rgb_color{255, 0, 0, 255})
                            : (right ? rgb_color{255, 255, 255, 255} : rgb_color{0, 0, 255, 255});
      (void)r;
      p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = 255;
    }
  std::vector<uint8> jpeg = Encode(&src, B_JPEG_FORMAT);
  ASSERT_GT(jpeg.size(), 4u);

  enum Corner { TL, TR, BL, BR };
  // Where the red (top-left) and green (top-right) quadrants end up.
  struct Case {
    int orientation;
    Corner red, green;
  };
  // Two corners are enough to tell all eight orientations apart. With 6, for example, the picture
  // is turned clockwise: red moves from top left to top right and green from top right to bottom
  // right.
  const Case cases[] = {{1, TL, TR}, {2, TR, TL}, {3, BR, BL}, {4, BL, BR},
                        {5, TL, BL}, {6, TR, BR}, {7, BR, TR}, {8, BL, TL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    // APP1 "Exif" with a big-endian TIFF header and one IFD entry 0x0112.
    const uint8 app1[] = {0xff, 0xe1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                          0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8(c.orientation), 0, 0, 0, 0, 0, 0};
    // The segment goes directly behind the two-byte start marker, ahead of everything the encoder
    // wrote. Its length field 0x22 is 34: the 36 bytes of app1 less the two of the marker.
    std::vector<uint8> file(jpeg.begin(), jpeg.begin() + 2);
    file.insert(file.end(), app1, app1 + sizeof(app1));
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    std::unique_ptr<BBitmap> b = Decode(file.data(), file.size());
    ASSERT_NE(b, nullptr);
    // Orientations 5 to 8 exchange the axes, so the 32 x 16 picture must come out as 16 x 32.
    bool turned = c.orientation >= 5;
    ASSERT_EQ(b->Width(), turned ? 16 : 32);
    ASSERT_EQ(b->Height(), turned ? 32 : 16);
    // Reads a pixel two steps in from a corner, for instance x = 29 in a width of 32. This keeps
    // away from the quadrant borders, where JPEG compression mixes colours. The stored blue,
    // green, red order is turned round for rgb_color.
    auto at = [&](Corner k) {
      int x = (k == TR || k == BR) ? b->Width() - 3 : 2;
      int y = (k == BL || k == BR) ? b->Height() - 3 : 2;
      const uint8* p = static_cast<const uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
      return rgb_color{p[2], p[1], p[0], p[3]};
    };
    rgb_color red = at(c.red), green = at(c.green);
    // The limits leave room for compression loss. Both channels are needed: white would also pass
    // the test for red above 200, but not the one for green below 60.
    EXPECT_GT(red.red, 200);
    EXPECT_LT(red.green, 60);
    EXPECT_GT(green.green, 200);
    EXPECT_LT(green.red, 60);
  }
}

TEST(Translators, IdentifiesByContentWhateverTheHint) {
  std::unique_ptr<BBitmap> picture(MakePicture(16, 16, false));
  std::vector<uint8> png = Encode(picture.get(), B_PNG_FORMAT);
  // The element type is written out because it cannot be deduced from string literals mixed with
  // nullptr.
  for (const char* hint : std::initializer_list<const char*>{"image/jpeg", "image/gif", "text/plain", "", nullptr}) {
    SCOPED_TRACE(hint ? hint : "(none)");
    translator_info info{};
    std::unique_ptr<BBitmap> b = Decode(png.data(), png.size(), nullptr, hint, &info);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(info.type, B_PNG_FORMAT);
  }
  // Text is nobody's picture.
  const char text[] = "just some words, not a picture at all";
  status_t status;
  // A hint naming a real format must not make a translator accept bytes that it does not
  // recognise.
  EXPECT_EQ(Decode(text, sizeof(text), &status, "image/png"), nullptr);
  EXPECT_EQ(status, B_NO_TRANSLATOR);
  EXPECT_EQ(Decode(text, 0, &status), nullptr);
}

TEST(Translators, TranslateIntoAPlainStreamGivesTheBitmapLayout) {
  std::unique_ptr<BBitmap> picture(MakePicture(5, 3, true));
  std::vector<uint8> png = Encode(picture.get(), B_PNG_FORMAT);
  BMemoryIO in(png.data(), png.size());
  BMallocIO out;
  // No translator_info is passed, so the roster has to identify the input itself before
  // translating it.
  ASSERT_EQ(BTranslatorRoster::Default()->Translate(&in, nullptr, nullptr, &out, B_TRANSLATOR_BITMAP), B_OK);
  ASSERT_EQ(out.BufferLength(), B_BITMAP_STREAM_HEADER_SIZE + size_t(picture->BitsLength()));
  // Writing those bytes into an empty stream rebuilds the same bitmap.
  BBitmapStream stream;
  out.Seek(0, SEEK_SET);
  // Header and pixels arrive in a single write here, so the stream must create the bitmap from the
  // first bytes and go on filling it with the rest.
  ASSERT_EQ(stream.Write(out.Buffer(), out.BufferLength()), ssize_t(out.BufferLength()));
  BBitmap* b = nullptr;
  ASSERT_EQ(stream.DetachBitmap(&b), B_OK);
  // Detaching hands the bitmap to the caller, so it needs an owner from here on.
  std::unique_ptr<BBitmap> owned(b);
  EXPECT_EQ(b->ColorSpace(), B_RGBA32);
  EXPECT_EQ(0, std::memcmp(b->Bits(), picture->Bits(), size_t(b->BitsLength())));
  // And a bitmap read from plain bytes can be written too.
  BMemoryIO bytes(out.Buffer(), out.BufferLength());
  BMallocIO bmp;
  ASSERT_EQ(BTranslatorRoster::Default()->Translate(WriterFor(B_BMP_FORMAT), &bytes, nullptr, &bmp, B_BMP_FORMAT),
            B_OK);
  std::unique_ptr<BBitmap> again = Decode(bmp.Buffer(), bmp.BufferLength());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(0, std::memcmp(again->Bits(), picture->Bits(), size_t(b->BitsLength())));
}

TEST(Translators, WritingConvertsOtherColourSpaces) {
  BBitmap gray(BRect(0, 0, 3, 1), B_GRAY8);
  auto* g = static_cast<uint8*>(gray.Bits());
  // The first row becomes 0, 80, 160, 240 and the second 255, 175, 95, 15. Below, pixel 2 of the
  // first row must show 160 in blue and red, and pixel 1 of the second row 175 in blue.
  for (int i = 0; i < 4; i++)
    g[i] = uint8(i * 80), g[gray.BytesPerRow() + i] = uint8(255 - i * 80);
  std::vector<uint8> png = Encode(&gray, B_PNG_FORMAT);
  std::unique_ptr<BBitmap> b = Decode(png.data(), png.size());
  ASSERT_NE(b, nullptr);
  const uint8* p = static_cast<const uint8*>(b->Bits());
  EXPECT_EQ(p[4 * 2 + 0], 160);
  EXPECT_EQ(p[4 * 2 + 2], 160);
  EXPECT_EQ(p[b->BytesPerRow() + 4], 175);
}

TEST(Translators, DamagedFilesFailCleanly) {
  std::unique_ptr<BBitmap> picture(MakePicture(40, 30, true));
  std::vector<std::pair<std::string, std::vector<uint8>>> files;
  for (const Codec& c : kWriters)
    files.emplace_back(Name(c.type), Encode(picture.get(), c.type));
  files.emplace_back("GIF", MakeGIF(40, 30, false));
  for (auto& [name, file] : files) {
    SCOPED_TRACE(name);
    // More than 64 bytes means that all three cuts below really shorten the file, and that half of
    // it is longer than the 24-byte cut.
    ASSERT_GT(file.size(), 64u);
    // Cut short: the header alone, half the file (of which JPEG and PNG
    // show what came, tested on their own).
    bool partial = name == "JPEG" || name == "PNG ";
    for (size_t keep : {size_t(8), size_t(24), file.size() / 2}) {
      SCOPED_TRACE(keep);
      if (partial && keep == file.size() / 2)
        continue;
      status_t status;
      EXPECT_EQ(Decode(file.data(), keep, &status), nullptr);
      EXPECT_NE(status, B_OK);
    }
    // Flipped bytes anywhere: any result but a crash or an over-read.
    for (size_t i = 0; i < 64; i++) {
      // Positions follow from i alone, so each run damages the same bytes. In a file of 1000
      // bytes, i = 1 changes bytes 919 and 506. The first mask runs from 0x5a to 0x99, so it is
      // neither 0 nor 0xff, and a byte hit by both changes still differs from the original.
      std::vector<uint8> bad = file;
      size_t at = (i * 7919) % bad.size();
      bad[at] ^= uint8(0x5a + i);
      bad[(at * 31 + 17) % bad.size()] ^= 0xff;
      Decode(bad.data(), bad.size());
    }
  }
}

namespace {

// Overwrites four bytes in place, most significant first. The vector is not grown, so at + 3 must
// lie inside it.
void PutBE32(std::vector<uint8>& v, size_t at, uint32 x) {
  v[at] = uint8(x >> 24), v[at + 1] = uint8(x >> 16), v[at + 2] = uint8(x >> 8), v[at + 3] = uint8(x);
}

// The CRC-32 that PNG uses, computed bit by bit without a table. Subtracting the low bit from 0
// gives a mask of all ones or all zeros, so the polynomial is applied only when a 1 is shifted
// out.
uint32 Crc32(const uint8* p, size_t n) {
  uint32 c = 0xffffffffu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++)
      c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

}  // namespace

TEST(Translators, RefusesHugePicturesBeforeAllocating) {
  std::unique_ptr<BBitmap> small(MakePicture(8, 8, false));
  std::vector<std::pair<std::string, std::vector<uint8>>> files;

  // PNG: IHDR rewritten to 70000 x 70000, CRC fixed so libpng reads on.
  std::vector<uint8> png = Encode(small.get(), B_PNG_FORMAT);
  // Width and height follow the 8-byte signature and the chunk's length and type, at 16 and 20.
  // The checksum covers type and data, 4 + 13 = 17 bytes from offset 12, and is stored right
  // behind them at 29. It must be computed after both sizes are in place.
  PutBE32(png, 16, 70000);
  PutBE32(png, 20, 70000);
  PutBE32(png, 29, Crc32(&png[12], 17));
  files.emplace_back("PNG", png);

  // BMP: width and height fields.
  std::vector<uint8> bmp = Encode(small.get(), B_BMP_FORMAT);
  // The 14-byte file header and the info header's own size field put the width at 18 and the
  // height at 22, both little-endian: 70000 is 0x00011170.
  for (size_t at : {size_t(18), size_t(22)}) {
    bmp[at] = 0x70, bmp[at + 1] = 0x11, bmp[at + 2] = 0x01, bmp[at + 3] = 0;  // 70000
  }
  files.emplace_back("BMP", bmp);

  // JPEG: the frame header's height and width (65000 each).
  std::vector<uint8> jpeg = Encode(small.get(), B_JPEG_FORMAT);
  // Searches for the baseline frame marker. Two bytes of length and one of precision follow it, so
  // the height is at i + 5 and the width at i + 7, high byte first: 65000 is 0xfde8.
  for (size_t i = 2; i + 9 < jpeg.size(); i++)
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      jpeg[i + 5] = 0xfd, jpeg[i + 6] = 0xe8, jpeg[i + 7] = 0xfd, jpeg[i + 8] = 0xe8;
      break;
    }
  files.emplace_back("JPEG", jpeg);

  // GIF: logical screen 65535 x 65535.
  std::vector<uint8> gif = MakeGIF(8, 8, false);
  // The screen size directly follows the six-byte signature. The image inside still says 8 x 8, so
  // the refusal has to come from the screen size.
  gif[6] = gif[7] = gif[8] = gif[9] = 0xff;
  files.emplace_back("GIF", gif);

  // TIFF: a hand-made header and IFD claiming 70000 x 70000 RGB.
  std::vector<uint8> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 5, 0};
  // Appends one 12-byte directory entry with a count of 1. In little-endian order a 16-bit value
  // (type 3) sits in the first bytes of the value field, so the same layout serves both types
  // used. The header announces five entries, and TIFF wants them sorted by tag.
  auto entry = [&](uint16 tag, uint16 type, uint32 value) {
    const uint8 e[12] = {uint8(tag), uint8(tag >> 8), uint8(type), 0, 1, 0, 0, 0,
                         uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)};
    tiff.insert(tiff.end(), e, e + 12);
  };
  entry(256, 4, 70000);  // width
  entry(257, 4, 70000);  // height
  entry(262, 3, 2);      // RGB
  entry(273, 4, 100);    // strip offset
  entry(277, 3, 3);      // samples per pixel
  // A next-directory offset of zero ends the list. The padding to 200 bytes then puts the strip
  // offset of 100 inside the file.
  tiff.insert(tiff.end(), 4, 0);
  tiff.resize(200, 0);
  files.emplace_back("TIFF", tiff);

  // HEIF and AVIF: the picture's "ispe" size property.
  for (uint32 type : {B_HEIF_FORMAT, B_AVIF_FORMAT}) {
    std::vector<uint8> heif = Encode(small.get(), type);
    // Width and height follow the property's name and four bytes of version and flags. The search
    // goes on after a match because a file can hold several such properties. The loop's bound
    // keeps the last write, up to i + 15, inside the vector.
    for (size_t i = 0; i + 16 < heif.size(); i++)
      if (std::memcmp(&heif[i], "ispe", 4) == 0) {
        PutBE32(heif, i + 8, 70000);
        PutBE32(heif, i + 12, 70000);
      }
    files.emplace_back(Name(type), heif);
  }

  // Animated WebP: the canvas of the extended header, 16384 x 16400, just
  // past the bound (libwebp's animation decoder allocates it, twice, when
  // it is made).
  {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(4, 4, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    for (int timestamp : {0, 100}) {
      WebPPicture frame;
      WebPPictureInit(&frame);
      frame.use_argb = 1;
      frame.width = frame.height = 4;
      WebPPictureAlloc(&frame);
      // The two frames get different colours, so the encoder does not merge them into one, which
      // could leave a still picture.
      for (int i = 0; i < 16; i++)
        frame.argb[i] = 0xff000000u | uint32(timestamp * 1000 + i);
      WebPAnimEncoderAdd(encoder, &frame, timestamp, &config);
      WebPPictureFree(&frame);
    }
    // A null frame ends the animation and sets how long the last frame lasts, here from 100 to 200
    // ms.
    WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    WebPAnimEncoderDelete(encoder);
    // The assembled data no longer depends on the encoder, which is already deleted. It is copied
    // before WebPDataClear frees it.
    std::vector<uint8> webp(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    // VP8X: canvas width - 1 and height - 1, 24 bits each, at 24 and 27.
    const uint8 canvas[6] = {0xff, 0x3f, 0x00, 0x0f, 0x40, 0x00};
    // 16384 - 1 is 0x3fff and 16400 - 1 is 0x400f, low byte first. Offset 24 is the 12-byte RIFF
    // header, the 8-byte chunk header and 4 bytes of flags.
    std::memcpy(&webp[24], canvas, 6);
    files.emplace_back("animated WebP", webp);
  }

  for (auto& [name, file] : files) {
    SCOPED_TRACE(name);
#ifdef ZIV_HEAP_SIZE
    size_t before = ZIV_HEAP_SIZE();
#endif
    status_t status;
    EXPECT_EQ(Decode(file.data(), file.size(), &status), nullptr);
    EXPECT_NE(status, B_OK);
#ifdef ZIV_HEAP_SIZE
    // A bitmap of 70000 x 70000 at four bytes a pixel would take over 19 GB, and even the WebP
    // canvas about 1 GB, so growth below 64 MiB shows that neither was allocated.
    EXPECT_LT(ZIV_HEAP_SIZE(), before + (64u << 20));
#endif
  }
}

TEST(Translators, BMPReadsPaletteAndRunLengthPictures) {
  // 4 x 2, 8-bit palette of 3 colours, bottom-up, RLE8 compressed:
  // bottom row "0 0 1 1", top row "2 2 2 2".
  std::vector<uint8> f(14 + 40 + 12, 0);
  f[0] = 'B', f[1] = 'M';
  // The pixel data starts behind both headers and the palette, at 14 + 40 + 12 = 66. The header
  // fields set here fit in one byte, so their higher bytes can stay zero.
  f[10] = uint8(f.size());
  f[14] = 40;
  f[18] = 4;
  f[22] = 2;
  f[26] = 1;
  f[28] = 8;
  f[30] = 1;  // RLE8
  f[46] = 3;  // colours used
  const uint8 palette[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // red, green, blue (BGRx)
  std::memcpy(&f[54], palette, 12);
  // Pairs of count and palette index: two of 0, two of 1, end of row (0, 0), four of 2, end of
  // row, end of picture (0, 1).
  const uint8 runs[] = {2, 0, 2, 1, 0, 0, 4, 2, 0, 0, 0, 1};
  f.insert(f.end(), runs, runs + sizeof(runs));
  std::unique_ptr<BBitmap> b = Decode(f.data(), f.size());
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Width(), 4);
  const uint8* top = static_cast<const uint8*>(b->Bits());
  const uint8* bottom = top + b->BytesPerRow();
  EXPECT_EQ(top[0], 255);      // blue
  EXPECT_EQ(bottom[2], 255);   // red
  EXPECT_EQ(bottom[9], 255);   // green
  // The same with runs that run past the row and the picture: clipped.
  std::vector<uint8> g(f.begin(), f.end() - sizeof(runs));
  // A run of 200 in a row of 4, a jump (0, 2) of 50 columns and 50 rows, then a run of 255 from
  // there. The test asks just for a picture, not for particular pixels.
  const uint8 wild[] = {200, 1, 0, 2, 50, 50, 255, 0, 0, 0, 0, 1};
  g.insert(g.end(), wild, wild + sizeof(wild));
  EXPECT_NE(Decode(g.data(), g.size()), nullptr);
}

TEST(Translators, AnimatedWebPGivesItsFirstFrame) {
  // Two lossless 6 x 4 frames: red, then blue.
  WebPAnimEncoderOptions options;
  ASSERT_TRUE(WebPAnimEncoderOptionsInit(&options));
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(6, 4, &options);
  ASSERT_NE(encoder, nullptr);
  WebPConfig config;
  ASSERT_TRUE(WebPConfigInit(&config));
  // Lossless coding allows exact values to be compared at the end.
  config.lossless = 1;
  int timestamp = 0;
  for (uint32 argb : {0xffff0000u, 0xff0000ffu}) {
    WebPPicture frame;
    ASSERT_TRUE(WebPPictureInit(&frame));
    // This must be set before WebPPictureAlloc, which uses it to decide whether to allocate the
    // argb buffer filled below.
    frame.use_argb = 1;
    frame.width = 6;
    frame.height = 4;
    ASSERT_TRUE(WebPPictureAlloc(&frame));
    for (int i = 0; i < 24; i++)
      frame.argb[i] = argb;
    ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &frame, timestamp, &config));
    WebPPictureFree(&frame);
    timestamp += 100;
  }
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
  WebPAnimEncoderDelete(encoder);
  std::unique_ptr<BBitmap> b = Decode(data.bytes, data.size);
  // The file's bytes must last until Decode returns. They are freed before the assertions, so a
  // failing one does not leak them.
  WebPDataClear(&data);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Width(), 6);
  const uint8* p = static_cast<const uint8*>(b->Bits());
  // Blue 0 and red 255 identify the first frame; the second would give the reverse.
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[3], 255);
}
