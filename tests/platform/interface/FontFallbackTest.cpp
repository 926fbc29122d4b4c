// Text in scripts the plain font lacks (Chinese, Japanese, Korean,
// Devanagari): every character is drawn from a font that has it, as the
// file names of a show are, and never as the plain font's box.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/interface/BFont.h"
#include "platform/interface/Rasterizer.h"
#include "tests/platform/interface/PixelCheck.h"
#include "tests/support/FontCoverage.h"
#include "tests/support/PictureScreenshot.h"

namespace {

struct Script {
  const char* name;
  std::vector<std::pair<uint32, const char*>> characters;  // code point, UTF-8
  const char* fileName;  // a file name in the script
  const char* package;   // a small Debian package with a font for it
};

// A character drawn black on white, its baseline 40 pixels down.
Picture Drawn(const char* text, bool bold = false) {
  Picture p(64, 64, 0xffffffff);
  raster::Target t{p.pixels.data(), p.width, p.height, p.width * 4};
  BFont font(be_plain_font);
  font.SetSize(24);
  if (bold)
    font.SetFace(B_BOLD_FACE);
  font.Draw(t, raster::WholeTarget(t), BPoint(8, 40), text, -1, rgb_color{0, 0, 0, 255});
  return p;
}

int Ink(const Picture& p) {
  int dark = 0;
  for (int32 y = 0; y < p.height; y++)
    for (int32 x = 0; x < p.width; x++)
      dark += (p.At(x, y) & 0xff) < 128;
  return dark;
}

// A code point no font has (unassigned): what the plain font draws for a
// character it cannot find anywhere.
constexpr const char* kNowhere = "\xcd\xb8";  // U+0378

class FontFallback : public ::testing::TestWithParam<Script> {};

}  // namespace

TEST_P(FontFallback, EachCharacterIsDrawnFromAFontThatHasIt) {
  const Script& script = GetParam();
  if (!fonttest::SomeFontHas(script.characters.front().first))
    GTEST_SKIP() << "no installed font has " << script.name << " characters (Debian: " << script.package << ")";
  for (bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "plain");
    const Picture box = Drawn(kNowhere, bold);
    std::vector<Picture> drawn;
    for (const auto& [code, utf8] : script.characters) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << code);
      drawn.push_back(Drawn(utf8, bold));
      EXPECT_GT(Ink(drawn.back()), 10);
      EXPECT_NE(drawn.back().pixels, box.pixels) << "drawn as the box of a missing character";
    }
    // Boxes are all alike; real glyphs are not.
    EXPECT_NE(drawn[0].pixels, drawn[1].pixels);
  }
  // A file name mixing the script with Latin letters: what Draw advances
  // is what StringWidth measures, and each fallback glyph takes room.
  Picture wide(400, 64, 0xffffffff);
  raster::Target t{wide.pixels.data(), wide.width, wide.height, wide.width * 4};
  const float end =
    be_plain_font->Draw(t, raster::WholeTarget(t), BPoint(4, 40), script.fileName, -1, rgb_color{0, 0, 0, 255});
  EXPECT_FLOAT_EQ(end - 4, be_plain_font->StringWidth(script.fileName));
  EXPECT_GT(be_plain_font->StringWidth(script.characters.front().second), 4);
  picturetest::SaveScreenshot(wide, std::string("file name ") + script.name);
}

// Two characters of each script and a file name in it: 中文, "北京 2024.jpg";
// あカ, "夜の海.png"; 한글, "사진.png"; कह, "हिमालय.jpg".
INSTANTIATE_TEST_SUITE_P(
  Scripts, FontFallback,
  ::testing::Values(Script{"Chinese",
                           {{0x4e2d, "\xe4\xb8\xad"}, {0x6587, "\xe6\x96\x87"}},
                           "\xe5\x8c\x97\xe4\xba\xac 2024.jpg",
                           "fonts-wqy-microhei"},
                    Script{"Japanese",
                           {{0x3042, "\xe3\x81\x82"}, {0x30ab, "\xe3\x82\xab"}},
                           "\xe5\xa4\x9c\xe3\x81\xae\xe6\xb5\xb7.png",
                           "fonts-wqy-microhei"},
                    Script{"Korean",
                           {{0xd55c, "\xed\x95\x9c"}, {0xae00, "\xea\xb8\x80"}},
                           "\xec\x82\xac\xec\xa7\x84.png",
                           "fonts-wqy-microhei"},
                    Script{"Devanagari",
                           {{0x0915, "\xe0\xa4\x95"}, {0x0939, "\xe0\xa4\xb9"}},
                           "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xae\xe0\xa4\xbe\xe0\xa4\xb2\xe0\xa4\xaf.jpg",
                           "fonts-lohit-deva"}),
  [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });
