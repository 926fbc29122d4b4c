// SVG drawings through librsvg: the size rule (the document's own size,
// its view box's, its drawing's; capped at 4096 pixels a side), known
// pixels on a transparent background, gzip-compressed drawings, agreement
// with rsvg-convert, and hostile documents.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "tests/platform/translation/ToolPictures.h"
#include "tests/platform/translation/TranslationTestSupport.h"

using namespace translation_test;

namespace {

using Bytes = std::vector<uint8>;

// Copies the characters of the string without a terminating zero, so the decoder sees the length a
// file on disk would have.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Compresses the whole input in one call. That works without a loop because the output buffer is
// sized from zlib's own upper bound for this input, so Z_FINISH has room to end the stream.
Bytes Gzip(const Bytes& in) {
  z_stream z{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer in place of its own
  // wrapper; with plain MAX_WBITS the result would not be a gzip file.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, uLong(in.size())) + 32);
  z.next_in = const_cast<uint8*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  // The buffer was sized for the worst case; total_out is what was really written, and it has to
  // be read before deflateEnd releases the stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Decodes with no type hint (the nullptr), so the type and MIME type checked here come from the
// data itself. The checks do not stop the test, and a failed decode returns null, so callers
// assert on the result before they use it.
std::unique_ptr<BBitmap> Read(const Bytes& file, const char* mime = "image/svg+xml") {
  translator_info info{};
  status_t status;
  std::unique_ptr<BBitmap> b = Decode(file.data(), file.size(), &status, nullptr, &info);
  EXPECT_NE(b, nullptr) << status;
  EXPECT_EQ(info.type, B_SVG_FORMAT);
  EXPECT_STREQ(info.MIME, mime);
  return b;
}

// Points at the four bytes of a pixel, in the order blue, green, red, alpha. Rows are stepped by
// BytesPerRow, not by width times four. Coordinates are not checked, and the pointer is good only
// while the bitmap lives.
const uint8* At(const BBitmap& b, int x, int y) {
  return static_cast<const uint8*>(b.Bits()) + y * b.BytesPerRow() + x * 4;
}

// An array and not a pointer, because the test of hostile documents takes sizeof of it to cut it
// in half. The rectangles end at row 20 of 30, which leaves a strip at the bottom where nothing is
// drawn.
const char kDrawing[] =
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
  "<!-- a comment before the root -->\n"
  "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">\n"
  "  <rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/>\n"
  "  <rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000ff\" fill-opacity=\"0.5\"/>\n"
  "</svg>\n";

}  // namespace

TEST(SVG, DrawsKnownPixelsOnATransparentBackground) {
  // Both forms have to give the same pixels; only the reported MIME type differs.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "svgz" : "svg");
    Bytes file = Text(kDrawing);
    if (compressed)
      file = Gzip(file);
    std::unique_ptr<BBitmap> b = Read(file, compressed ? "image/svg+xml-compressed" : "image/svg+xml");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Width(), 40);
    ASSERT_EQ(b->Height(), 30);
    EXPECT_EQ(b->ColorSpace(), B_RGBA32);
    EXPECT_EQ(Bytes(At(*b, 5, 5), At(*b, 5, 5) + 4), (Bytes{0, 0, 255, 255}));
    // Half-transparent blue: colour unpremultiplied.
    const uint8* half = At(*b, 30, 5);
    // A premultiplied blue would be about 128 here, so 255 shows that the alpha was divided out.
    // The alpha itself is 0.5 * 255 = 127.5, which can round either way, hence the tolerance of
    // one.
    EXPECT_NEAR(half[0], 255, 1);
    EXPECT_EQ(half[2], 0);
    EXPECT_NEAR(half[3], 128, 1);
    EXPECT_EQ(At(*b, 10, 25)[3], 0);  // nothing drawn there
  }
}

TEST(SVG, SizeComesFromTheDocumentItsViewBoxOrItsDrawing) {
  // An inch counts as 96 pixels. The cap scales both sides by one factor: 100000 x 50000 shrinks
  // by 4096 / 100000 to 4096 x 2048. The thin drawing's height would shrink to 0.04 by the same
  // factor and is held at 1. Fractions come out as whole pixels, 10.5 as 11 and 0.2 as 1.
  const struct {
    const char* name;
    std::string svg;
    int width, height;
  } cases[] = {
    {"inches", "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='0.5in'/>", 96, 48},
    {"view box only", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 300 200'><rect width='9' height='9'/></svg>",
     300, 200},
    {"percent with a view box", "<svg xmlns='http://www.w3.org/2000/svg' width='100%' height='100%' viewBox='0 0 64 32'/>",
     64, 32},
    {"no size at all", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='70' height='50' fill='red'/></svg>", 70, 50},
    {"huge, capped", "<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='50000'/>", 4096, 2048},
    {"huge view box, capped", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 5000 10000'/>", 2048, 4096},
    {"thin", "<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='1'/>", 4096, 1},
    {"fractional", "<svg xmlns='http://www.w3.org/2000/svg' width='10.5' height='0.2'/>", 11, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<BBitmap> b = Read(Text(c.svg));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), c.width);
    EXPECT_EQ(b->Height(), c.height);
  }
}

TEST(SVG, AgreesWithRsvgConvert) {
  ToolFolder folder;
  const std::string svg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
    "<defs><linearGradient id='g'><stop offset='0' stop-color='#f80'/><stop offset='1' stop-color='#08f' "
    "stop-opacity='0.3'/></linearGradient></defs>"
    "<rect width='120' height='80' rx='15' fill='url(#g)'/>"
    "<circle cx='60' cy='40' r='25' fill='none' stroke='#222' stroke-width='6'/>"
    "<path d='M10 70 Q 60 0 110 70' fill='#0a0' fill-opacity='0.6'/></svg>";
  FILE* f = std::fopen((folder / "d.svg").c_str(), "wb");
  std::fwrite(svg.data(), 1, svg.size(), f);
  std::fclose(f);
  // The drawing is closed, and so flushed to disk, before the tool reads it. Its PNG then goes
  // through the same Decode as our drawing, which lets At read both bitmaps alike.
  ASSERT_TRUE(RunTool("rsvg-convert", {"-o", folder / "d.png", folder / "d.svg"}));
  Bytes png = ReadBytes(folder / "d.png");
  std::unique_ptr<BBitmap> theirs = Decode(png.data(), png.size());
  std::unique_ptr<BBitmap> ours = Read(Text(svg));
  ASSERT_TRUE(theirs && ours);
  ASSERT_EQ(ours->Width(), theirs->Width());
  ASSERT_EQ(ours->Height(), theirs->Height());
  int worst = 0;
  for (int y = 0; y < ours->Height(); y++)
    for (int x = 0; x < ours->Width(); x++) {
      const uint8 *p = At(*ours, x, y), *q = At(*theirs, x, y);
      // At an alpha of 7, one step of a premultiplied colour becomes 255 / 7, about 36 steps, once
      // the alpha is divided out, so a comparison there would say nothing.
      if (q[3] < 8)
        continue;  // colour under near-full transparency is rounding noise
      for (int c = 0; c < 4; c++)
        worst = std::max(worst, std::abs(int(p[c]) - int(q[c])));
    }
  EXPECT_LE(worst, 2);
}

// The word svg occurs in most of these texts, but as an inner element, inside a comment or in
// plain prose, never as the root element. The status says that no translator took the data.
TEST(SVG, OnlySVGDocumentsAreTakenForDrawings) {
  for (const char* text : {"<html><body><svg></svg></body></html>", "<?xml version='1.0'?><plist/>",
                           "<!-- <svg> in a comment --><root/>", "just words <svg"}) {
    SCOPED_TRACE(text);
    status_t status;
    EXPECT_EQ(Decode(text, std::strlen(text), &status), nullptr);
    EXPECT_EQ(status, B_NO_TRANSLATOR);
  }
}

TEST(SVG, HostileDocumentsFailCleanlyAndQuickly) {
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'lollollollollollollollol'>";
  // Each entity is ten references to the one before, so b holds 10 copies of a, c holds 100, and
  // k, the tenth step, 10^10.
  for (char e = 'b'; e <= 'k'; e++) {
    laughs += std::string("<!ENTITY ") + e + " '";
    for (int i = 0; i < 10; i++)
      laughs += std::string("&") + char(e - 1) + ";";
    laughs += "'>";
  }
  laughs += "]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&k;</text></svg>";
  // Each level of <use> doubles the copies of the one before.
  std::string uses = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                     "width='10' height='10'><defs><rect id='l0' width='1' height='1'/>";
  // By l40 this comes to 2^40, about 10^12, copies of one rectangle, out of a few kilobytes of
  // text.
  for (int i = 1; i <= 40; i++)
    uses += "<g id='l" + std::to_string(i) + "'><use xlink:href='#l" + std::to_string(i - 1) + "'/><use xlink:href='#l" +
            std::to_string(i - 1) + "'/></g>";
  uses += "</defs><use xlink:href='#l40'/></svg>";
  // A group that contains a use of itself, so following the references never ends.
  const std::string self = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='10' height='10'><g id='a'><use xlink:href='#a'/></g></svg>";
  const std::string secret = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                             "width='10' height='10'><image width='10' height='10' xlink:href='file:///etc/passwd'/>"
                             "</svg>";
  // Half the array's size ends the text in the middle of the document, with the root element still
  // open.
  std::string cut(kDrawing, sizeof(kDrawing) / 2);
  // Well-formed, with nothing to draw: 33 MiB of blanks between the tags.
  const std::string huge = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>" +
                           std::string(size_t(33) << 20, ' ') + "</svg>";
  for (const std::string& doc : {laughs, uses, self, secret, cut, huge}) {
    auto start = std::chrono::steady_clock::now();
    Bytes file = Text(doc);
    std::unique_ptr<BBitmap> b = Decode(file.data(), file.size());
    // Refusing the document and drawing it are both accepted; a picture only has to keep to the
    // size cap.
    if (b != nullptr) {
      EXPECT_LE(b->Width(), 4096);
    }
    // Generous: a hostile drawing must not take a user's machine for long.
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(30));
  }
}
