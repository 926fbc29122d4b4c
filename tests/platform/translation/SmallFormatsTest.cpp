// The small formats of the desktop's other viewers: Netpbm (PBM, PGM,
// PPM, PAM), TGA, ICO/CUR, XPM, XBM, QOI and farbfeld. Files written by
// ImageMagick (and by hand, for the forms it does not write) decode to
// their known pixels; cut-off, damaged and oversized files fail cleanly.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include "tests/platform/translation/ToolPictures.h"
#include "tests/platform/translation/TranslationTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime supplies this function, so it is declared by hand and only in
// builds with that sanitizer. In other builds ZIV_HEAP_SIZE stays undefined, and the heap checks
// in the test of huge pictures drop out while its other checks remain.
extern "C" size_t __sanitizer_get_heap_size();
#define ZIV_HEAP_SIZE() __sanitizer_get_heap_size()
#endif

using namespace translation_test;

namespace {

using Bytes = std::vector<uint8>;

// Stops at the first zero byte, so a file that contains zeros, such as the farbfeld ones, has to
// be spelled out as Bytes instead.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// A 7 x 5 picture of distinct colours; with alpha, every pixel a
// different opacity, some fully transparent.
std::unique_ptr<BBitmap> Palette(bool alpha) {
  // BRect's right and bottom edges are inclusive: 0 to 6 and 0 to 4 make 7 x 5 pixels.
  auto b = std::make_unique<BBitmap>(BRect(0, 0, 6, 4), alpha ? B_RGBA32 : B_RGB32);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++) {
      uint8* p = static_cast<uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
      // The factors keep each channel within a byte: blue and green reach 240, red falls from 255
      // to 55. Nothing wraps, so swapped channels, rows or columns show up in a comparison.
      p[0] = uint8(x * 40), p[1] = uint8(y * 60), p[2] = uint8(255 - x * 30 - y * 5);
      // x + 7 * y numbers the pixels from 0 to 34, so the opacity climbs from 0 at the first pixel
      // through 7 and 15 to 255 at the last.
      p[3] = alpha ? uint8((x + 7 * y) * 255 / 34) : 255;
    }
  return b;
}

// Black and white in a pattern, for the one-bit formats.
std::unique_ptr<BBitmap> Checks() {
  // Thirteen pixels are not a multiple of eight, so each row of a one-bit format ends in a partly
  // used byte.
  auto b = std::make_unique<BBitmap>(BRect(0, 0, 12, 4), B_RGB32);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 13; x++) {
      uint8* p = static_cast<uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
      // The sum equals x * (y + 1), so a pixel is black where x or y + 1 is a multiple of 3.
      // Column 0 and the whole of row 2 are black, and the other rows repeat every three pixels.
      uint8 v = (x * y + x) % 3 == 0 ? 0 : 255;
      p[0] = p[1] = p[2] = v, p[3] = 255;
    }
  return b;
}

// A grey picture, for the grey formats.
std::unique_ptr<BBitmap> Greys() {
  auto b = std::make_unique<BBitmap>(BRect(0, 0, 6, 4), B_RGB32);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++) {
      uint8* p = static_cast<uint8*>(b->Bits()) + y * b->BytesPerRow() + x * 4;
      // The largest value is 6 * 37 + 4 * 5 = 242, so nothing wraps. Four rows add at most 20,
      // less than the 37 between columns, so all 35 greys differ.
      p[0] = p[1] = p[2] = uint8(x * 37 + y * 5), p[3] = 255;
    }
  return b;
}

::testing::AssertionResult SamePixels(const BBitmap& got, const BBitmap& want, bool alpha) {
  // Comes before the loops because they take their range from the wanted picture and would
  // otherwise read past a smaller result.
  if (got.Width() != want.Width() || got.Height() != want.Height())
    return ::testing::AssertionFailure() << "size " << got.Width() << "x" << got.Height();
  for (int32 y = 0; y < want.Height(); y++)
    for (int32 x = 0; x < want.Width(); x++) {
      const uint8* p = static_cast<const uint8*>(got.Bits()) + y * got.BytesPerRow() + x * 4;
      const uint8* q = static_cast<const uint8*>(want.Bits()) + y * want.BytesPerRow() + x * 4;
      bool clear = alpha && q[3] == 0 && p[3] == 0;  // no colour under full transparency
      // Colours have to match exactly. The alpha must equal the wanted one, or be 255 for a format
      // without alpha. The exemption needs both pixels to be fully transparent: a wanted alpha of
      // 0 that decodes as 1 still fails.
      if (!clear && (std::memcmp(p, q, 3) != 0 || p[3] != (alpha ? q[3] : 255)))
        return ::testing::AssertionFailure()
               << "pixel " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " "
               << int(p[3]) << ", wanted " << int(q[0]) << " " << int(q[1]) << " " << int(q[2]) << " " << int(q[3]);
    }
  return ::testing::AssertionSuccess();
}

// No type hint is passed, so the decoder has to recognise the format from its bytes alone. A
// mismatch is recorded without ending the test, and null is returned when decoding fails; callers
// check for that before using the bitmap.
std::unique_ptr<BBitmap> Read(const Bytes& file, uint32 type, const char* mime) {
  translator_info info{};
  status_t status;
  std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status, nullptr, &info);
  EXPECT_NE(b, nullptr) << status;
  EXPECT_EQ(info.type, type);
  EXPECT_STREQ(info.MIME, mime);
  return b;
}

}  // namespace

TEST(SmallFormats, ImageMagicksFilesDecodeToTheirPixels) {
  ToolFolder folder;
  std::unique_ptr<BBitmap> colour = Palette(false), alpha = Palette(true), checks = Checks(), greys = Greys();
  // The table borrows the pictures from the pointers above, which have to outlive it. Each row
  // uses a picture its format can hold without loss: black and white for the one-bit formats,
  // greys for the grey ones, and the picture with opacities only where alpha is expected back.
  const struct {
    const char* name;
    BBitmap* picture;
    std::vector<std::string> args;
    const char* leaf;
    uint32 type;
    const char* mime;
    bool alpha;
  } cases[] = {
    {"PBM raw", checks.get(), {"IN", "OUT"}, "a.pbm", B_PBM_FORMAT, "image/x-portable-bitmap", false},
    {"PBM plain", checks.get(), {"IN", "-compress", "none", "OUT"}, "a.pbm", B_PBM_FORMAT, "image/x-portable-bitmap",
     false},
    {"PGM raw", greys.get(), {"IN", "OUT"}, "a.pgm", B_PGM_FORMAT, "image/x-portable-graymap", false},
    {"PGM 16-bit", greys.get(), {"IN", "-depth", "16", "OUT"}, "a.pgm", B_PGM_FORMAT, "image/x-portable-graymap",
     false},
    {"PGM plain", greys.get(), {"IN", "-compress", "none", "OUT"}, "a.pgm", B_PGM_FORMAT,
     "image/x-portable-graymap", false},
    {"PPM raw", colour.get(), {"IN", "OUT"}, "a.ppm", B_PPM_FORMAT, "image/x-portable-pixmap", false},
    {"PPM 16-bit", colour.get(), {"IN", "-depth", "16", "OUT"}, "a.ppm", B_PPM_FORMAT, "image/x-portable-pixmap",
     false},
    {"PPM plain", colour.get(), {"IN", "-compress", "none", "OUT"}, "a.ppm", B_PPM_FORMAT, "image/x-portable-pixmap",
     false},
    {"PAM RGB alpha", alpha.get(), {"IN", "OUT"}, "a.pam", B_PAM_FORMAT, "image/x-portable-arbitrarymap", true},
    // ImageMagick marks its TGA files bottom-up unless told the picture's
    // orientation, whatever order it writes the rows in.
    {"TGA", colour.get(), {"IN", "-orient", "TopLeft", "OUT"}, "a.tga", B_TGA_FORMAT, "image/x-tga", false},
    {"TGA alpha", alpha.get(), {"IN", "-orient", "TopLeft", "OUT"}, "a.tga", B_TGA_FORMAT, "image/x-tga", true},
    {"TGA run-length", alpha.get(), {"IN", "-orient", "TopLeft", "-compress", "RLE", "OUT"}, "a.tga", B_TGA_FORMAT,
     "image/x-tga", true},
    {"TGA colour-mapped", colour.get(), {"IN", "-orient", "TopLeft", "-type", "Palette", "OUT"}, "a.tga",
     B_TGA_FORMAT, "image/x-tga", false},
    {"TGA grey", greys.get(), {"IN", "-orient", "TopLeft", "-type", "Grayscale", "OUT"}, "a.tga", B_TGA_FORMAT,
     "image/x-tga", false},
    {"TGA bottom-up", colour.get(), {"IN", "-flip", "-orient", "BottomLeft", "OUT"}, "a.tga", B_TGA_FORMAT,
     "image/x-tga", false},
    {"ICO", alpha.get(), {"IN", "OUT"}, "a.ico", B_ICO_FORMAT, "image/vnd.microsoft.icon", true},
    {"XPM", colour.get(), {"IN", "OUT"}, "a.xpm", B_XPM_FORMAT, "image/x-xpixmap", false},
    {"XBM", checks.get(), {"IN", "OUT"}, "a.xbm", B_XBM_FORMAT, "image/x-xbitmap", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = folder.Make(c.picture, "convert", c.args, c.leaf);
    // A convert that fails leaves no bytes; stopping here keeps a tool problem from being taken
    // for a decoder's, and keeps the patch of file[2] below within the data.
    ASSERT_FALSE(file.empty()) << "convert failed";
    std::unique_ptr<BBitmap> b = Read(file, c.type, c.mime);
    // The type is the little-endian word at offset 2 of the file, 1 for an icon and 2 for a
    // cursor. The icon has already been decoded at this point, so the patch affects only the
    // second Read.
    if (c.type == B_ICO_FORMAT) {
      // ImageMagick writes cursors as icons: the same file with the
      // cursor's type is one.
      file[2] = 2;
      std::unique_ptr<BBitmap> cursor = Read(file, B_CUR_FORMAT, "image/x-win-bitmap");
      ASSERT_NE(cursor, nullptr);
      EXPECT_TRUE(SamePixels(*cursor, *c.picture, c.alpha));
    }
    ASSERT_NE(b, nullptr);
    // The colour space has to tell whether the file carries alpha, apart from what the alpha bytes
    // hold.
    EXPECT_EQ(b->ColorSpace(), c.alpha ? B_RGBA32 : B_RGB32);
    EXPECT_TRUE(SamePixels(*b, *c.picture, c.alpha));
  }
}

TEST(SmallFormats, HandWrittenFormsDecodeToTheirPixels) {
  // Pixel (0, 0) and (1, 0) of each, as B, G, R, A.
  const struct {
    const char* name;
    Bytes file;
    // The whole size is checked, while the pixels are checked only for the first two of the top
    // row, so each picture must be at least two pixels wide.
    uint32 width, height;
    // Some values traced: in PBM a 1 is black, so 010 starts white, then black. With a maxval of
    // 7, a sample of 7 becomes 255. XBM takes the lowest bit first, so 0x0002 gives one clear
    // pixel and then a set, black one; 17 pixels need a second 16-bit word. Sixteen-bit samples
    // drop to eight bits, 0x8080 to 128 and 0x4040 to 64.
    uint8 first[4], second[4];
  } cases[] = {
    {"PBM plain, digits run together", Text("P1\n# comment\n3 2\n010\n1 1 0"), 3, 2, {255, 255, 255, 255},
     {0, 0, 0, 255}},
    {"PGM, small maxval", Text("P2 2 1 7 7 0"), 2, 1, {255, 255, 255, 255}, {0, 0, 0, 255}},
    {"PPM plain with comments", Text("P3 #c\n2 1 #c\n255\n255 0 0 #red\n0 0 255"), 2, 1, {0, 0, 255, 255},
     {255, 0, 0, 255}},
    {"PAM grey alpha", Text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x80\x40\xff\xff"),
     2, 1, {128, 128, 128, 64}, {255, 255, 255, 255}},
    {"XPM two characters a pixel, X names, None",
     Text("/* XPM */\nstatic char *x[] = {\n/* w h n cpp */\n\"2 1 2 2\",\n\"aa c light goldenrod\",\n"
          "\"bb s mask c None m white\",\n/* pixels */\n\"aabb\"\n};\n"),
     2, 1, {130, 221, 238, 255}, {0, 0, 0, 0}},
    {"XPM hex forms and grey levels",
     Text("/* XPM */ static char *x[] = { \"3 1 3 1\", \"a c #f00\", \"b c #00008080ffff\", \"c g4 x c gray50\","
          " \"abc\" };"),
     3, 1, {0, 0, 255, 255}, {255, 128, 0, 255}},
    {"XBM X10 words", Text("#define x_width 17\n#define x_height 1\nstatic short x_bits[] = {\n 0x0002, 0x0001};\n"),
     17, 1, {255, 255, 255, 255}, {0, 0, 0, 255}},
    {"farbfeld",
     Bytes{'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0, 2, 0, 0, 0, 1, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff,
           0, 0, 0x80, 0x80, 0xff, 0xff, 0x40, 0x40},
     2, 1, {0, 0, 255, 255}, {255, 128, 0, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_t status;
    std::unique_ptr<BBitmap> b = Decode(c.file.data(), c.file.size(), &status);
    ASSERT_NE(b, nullptr) << status;
    ASSERT_EQ(uint32(b->Width()), c.width);
    ASSERT_EQ(uint32(b->Height()), c.height);
    const uint8* p = static_cast<const uint8*>(b->Bits());
    // Both pixels lie in row 0, so the row length does not matter, and the size asserted above
    // guarantees that eight bytes are there.
    EXPECT_EQ(Bytes(p, p + 4), Bytes(c.first, c.first + 4));
    EXPECT_EQ(Bytes(p + 4, p + 8), Bytes(c.second, c.second + 4));
  }
}

TEST(SmallFormats, QOIFilesFromTheReferenceEncoder) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "RGBA" : "RGB");
    std::unique_ptr<BBitmap> picture = Palette(alpha);
    // The encoder takes tightly packed samples in the order red, green, blue and optionally alpha,
    // while the bitmap stores blue first and has its own row length. The pixels are therefore
    // copied one by one.
    Bytes samples;
    for (int32 y = 0; y < picture->Height(); y++)
      for (int32 x = 0; x < picture->Width(); x++) {
        const uint8* p = static_cast<const uint8*>(picture->Bits()) + y * picture->BytesPerRow() + x * 4;
        samples.insert(samples.end(), {p[2], p[1], p[0]});
        if (alpha)
          samples.push_back(p[3]);
      }
    // The channel count has to agree with what was packed above, since the encoder steps through
    // the samples by it.
    qoi_desc desc{uint32_t(picture->Width()), uint32_t(picture->Height()), uint8(alpha ? 4 : 3), QOI_SRGB};
    int length = 0;
    auto* coded = static_cast<uint8*>(qoi_encode(samples.data(), &desc, &length));
    ASSERT_NE(coded, nullptr);
    Bytes file(coded, coded + length);
    // The encoder allocates its result with malloc and leaves it to the caller, so it is freed
    // once the bytes are copied.
    std::free(coded);
    std::unique_ptr<BBitmap> b = Read(file, B_QOI_FORMAT, "image/x-qoi");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(SamePixels(*b, *picture, alpha));
  }
}

TEST(SmallFormats, TheLargestIconIsShown) {
  ToolFolder folder;
  // An icon of three sizes: 16, 48 and 32 pixels, in that order; the
  // large one blue, the others red.
  std::vector<std::string> args;
  // With the largest in the middle, a reader that took the first or the last entry would come out
  // with a red picture of the wrong size.
  for (int side : {16, 48, 32}) {
    BBitmap b(BRect(0, 0, side - 1, side - 1), B_RGBA32);
    for (int32 i = 0; i < b.BitsLength(); i += 4) {
      uint8* p = static_cast<uint8*>(b.Bits()) + i;
      p[0] = side == 48 ? 255 : 0, p[1] = 0, p[2] = side == 48 ? 0 : 255, p[3] = 255;
    }
    std::string leaf = "size" + std::to_string(side) + ".png";
    ASSERT_TRUE(picturetest::WriteBitmapFile(&b, B_PNG_FORMAT, folder / leaf));
    args.push_back(folder / leaf);
  }
  // Convert takes its last argument as the output, so this is added after all the inputs, whose
  // order becomes the order of the entries.
  args.push_back(folder / "multi.ico");
  ASSERT_TRUE(RunTool("convert", args));
  Bytes file = ReadBytes(folder / "multi.ico");
  std::unique_ptr<BBitmap> b = Read(file, B_ICO_FORMAT, "image/vnd.microsoft.icon");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 48);
  // The first byte is blue, which is 255 only in the 48-pixel picture; it shows that the pixels,
  // and not just the size, come from that entry.
  EXPECT_EQ(static_cast<const uint8*>(b->Bits())[0], 255);
  // A 256-pixel entry is kept as a PNG file inside the icon.
  BBitmap big(BRect(0, 0, 255, 255), B_RGBA32);
  // Sets all four channels to 0x80, so the last check below also shows that a partial opacity
  // survives the embedded PNG.
  std::memset(big.Bits(), 0x80, size_t(big.BitsLength()));
  file = folder.Make(&big, "convert", {"IN", "OUT"}, "big.ico");
  ASSERT_FALSE(file.empty());
  b = Read(file, B_ICO_FORMAT, "image/vnd.microsoft.icon");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 256);
  EXPECT_EQ(static_cast<const uint8*>(b->Bits())[3], 0x80);
}

TEST(SmallFormats, DamagedFilesFailCleanly) {
  ToolFolder folder;
  std::unique_ptr<BBitmap> alpha = Palette(true), colour = Palette(false);
  std::vector<std::pair<std::string, Bytes>> files = {
    {"PPM", folder.Make(colour.get(), "convert", {"IN", "OUT"}, "a.ppm")},
    {"PPM plain", folder.Make(colour.get(), "convert", {"IN", "-compress", "none", "OUT"}, "a.ppm")},
    {"PAM", folder.Make(alpha.get(), "convert", {"IN", "OUT"}, "a.pam")},
    {"TGA RLE", folder.Make(alpha.get(), "convert", {"IN", "-compress", "RLE", "OUT"}, "a.tga")},
    {"TGA", folder.Make(alpha.get(), "convert", {"IN", "OUT"}, "a.tga")},
    {"TGA mapped", folder.Make(colour.get(), "convert", {"IN", "-type", "Palette", "OUT"}, "a.tga")},
    {"ICO", folder.Make(alpha.get(), "convert", {"IN", "OUT"}, "a.ico")},
    {"XPM", folder.Make(colour.get(), "convert", {"IN", "OUT"}, "a.xpm")},
    {"XBM", folder.Make(colour.get(), "convert", {"IN", "OUT"}, "a.xbm")},
    {"farbfeld", {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0, 2, 0, 0, 0, 2}},
  };
  // Completes the farbfeld file, which has to stay last in the list: a 16-byte header, then 2 x 2
  // pixels of four 16-bit samples, 32 bytes.
  files.back().second.resize(16 + 32, 0x7f);
  for (auto& [name, file] : files) {
    SCOPED_TRACE(name);
    // An empty file, left by a failed convert, would otherwise skip the cuts and then divide by
    // zero in the index arithmetic below.
    ASSERT_GT(file.size(), 16u);
    // Cut anywhere before the end (of the pixels: the C formats end in a
    // few bytes of syntax that are not needed): no picture, no over-read.
    for (size_t keep = 1; keep + 8 < file.size(); keep += std::max<size_t>(1, file.size() / 40)) {
      status_t status;
      EXPECT_EQ(Decode(file.data(), keep, &status), nullptr) << keep;
    }
    // Flipped bytes: any result but a crash or an over-read.
    for (size_t i = 0; i < 200; i++) {
      // Starts from a fresh copy, so damage does not pile up: at most two bytes differ from the
      // good file in each round.
      Bytes bad = file;
      // The multipliers scatter the positions but are fixed, so a failing round can be repeated
      // from its index. 1 + i runs from 1 to 200 and is never zero, so the exclusive or does
      // change the byte.
      bad[(i * 7919) % bad.size()] ^= uint8(1 + i);
      bad[(i * 104729 + 3) % bad.size()] = uint8(i * 37);
      std::unique_ptr<BBitmap> b = Decode(bad.data(), bad.size());
      if (b != nullptr) {
        // Damage to the header may still give a valid, different size, so only the pixel count is
        // bounded, at 2^28. The product is taken in 64 bits so that it cannot wrap and pass by
        // accident.
        EXPECT_LE(uint64(b->Width()) * uint64(b->Height()), uint64(1) << 28);
      }
    }
  }
}

TEST(SmallFormats, HugePicturesAreRefusedBeforeAllocating) {
  Bytes tga(18 + 64, 0);
  // Type 2 is uncompressed true colour. The size is 65535 x 65535 at 32 bits a pixel, about 17 GB
  // of pixels against the 64 bytes that follow the 18-byte header.
  tga[2] = 2, tga[12] = tga[13] = tga[14] = tga[15] = 0xff, tga[16] = 32;
  Bytes tgaRLE = tga;
  // Type 10 is the run-length form of the same picture. There the data may rightly be shorter than
  // the pixels, so its length cannot simply be compared with width times height.
  tgaRLE[2] = 10;
  // One directory entry of 100 bytes at offset 22, right behind the directory. Its width and
  // height bytes are 0, which means 256, so the huge size appears only in the bitmap header that
  // follows.
  Bytes ico = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 100, 0, 0, 0, 22, 0, 0, 0};
  // The width is 65535 and the height 65534. An icon's bitmap header counts the colour rows and
  // the mask rows together, so the picture itself is 32767 rows high.
  const uint8 dib[] = {40, 0, 0, 0, 0xff, 0xff, 0, 0, 0xfe, 0xff, 0, 0, 1, 0, 32, 0};
  ico.insert(ico.end(), dib, dib + sizeof(dib));
  // Fills the entry up to the 100 bytes the directory promises, so the refusal has to come from
  // the size and not from an entry that runs past the file.
  ico.resize(22 + 100, 0);
  Bytes qoi = {'q', 'o', 'i', 'f', 0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff, 4, 0};
  // The byte 0xfd is a run of 62 pixels, so 4096 of them cover 253,952 of the more than four
  // billion pixels claimed.
  qoi.resize(qoi.size() + 4096, 0xfd);  // runs, but far too few for the size
  // The format's end marker, seven zeros and a one, so the stream is properly closed and only its
  // pixels are lacking.
  qoi.insert(qoi.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  // 60000 x 60000 is 3.6 billion pixels, which still fits in 32 bits, but at four bytes each it
  // needs 14.4 billion bytes, which does not. 70000 x 70000 passes 2^32 with the pixel count
  // alone. Both kinds of overflow would make a huge picture look small.
  const std::pair<const char*, Bytes> files[] = {
    {"PPM", Text("P6 60000 60000 255\n\x01\x02\x03")},
    {"PPM plain", Text("P3 60000 60000 255\n1 2 3 4 5 6")},
    {"PAM", Text("P7\nWIDTH 60000\nHEIGHT 60000\nDEPTH 4\nMAXVAL 255\nENDHDR\nxxxx")},
    {"PPM past the bound", Text("P6 70000 70000 255\n\x01\x02\x03")},
    {"TGA", tga},
    {"TGA RLE", tgaRLE},
    {"ICO", ico},
    {"XPM", Text("/* XPM */ static char* x[] = {\"60000 60000 1 1\", \"a c red\", \"aaaa\"};")},
    {"XBM", Text("#define x_width 60000\n#define x_height 60000\nstatic char x_bits[] = {0x01};")},
    {"QOI", qoi},
    {"farbfeld", Bytes{'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0xea, 0x60, 0, 0, 0xea, 0x60, 1, 2, 3}},
  };
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
#ifdef ZIV_HEAP_SIZE
    // The heap is measured around the decode because a null result alone cannot tell an early
    // refusal from one that came after a large allocation.
    size_t before = ZIV_HEAP_SIZE();
#endif
    status_t status;
    EXPECT_EQ(Decode(file.data(), file.size(), &status), nullptr);
    // Only failure is required; which error a format reports is left open.
    EXPECT_NE(status, B_OK);
#ifdef ZIV_HEAP_SIZE
    EXPECT_LT(ZIV_HEAP_SIZE(), before + (64u << 20));
#endif
  }
}
