/*
 * Checks a 256-entry colour table against its construction rule, then the palettes that pair such
 * colours with an inverse table from RGB cells to palette indices. The random and tie tests have
 * InitializeGeneric(false) set up the colours, overwrite them, and only then call
 * FinishInitialize(true), because the inverse table is derived from the colours as they stand at
 * that call. Whole tables are compared with a reference builder, while small cases pin down ties,
 * missing tables and the shared system palette.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/MPalette.h"
#include "imaging/Reference.h"
#include "platform/interface/SystemColors.h"

namespace {

// The built-in table is entered by hand; check it against the rule it follows.
TEST(GenericPalette, FollowsTheCubeLayout)
{
  const uint8 red[7] = {0x00, 0x2A, 0x55, 0x7F, 0xAA, 0xD4, 0xFF};
  const uint8 green[9] = {0x00, 0x1F, 0x3F, 0x5F, 0x7F, 0x9F, 0xBF, 0xDF, 0xFF};
  const uint8 blue[4] = {0x00, 0x55, 0xAA, 0xFF};
  // Blue varies fastest, then green, then red, so a colour sits at r * 36 + g * 4 + b, counting
  // positions in the step lists; 7 * 9 * 4 gives 252 colours.
  std::vector<uint32> cube;
  for (uint8 r : red)
    for (uint8 g : green)
      for (uint8 b : blue)
        cube.push_back(0xFF000000u | (uint32(r) << 16) | (uint32(g) << 8) | b);
  // The colour must be one of the cube's: for any other, std::find yields the end position 252 and
  // run would read past the vector.
  auto at = [&](uint32 rgb) { return std::find(cube.begin(), cube.end(), 0xFF000000u | rgb) - cube.begin(); };
  auto run = [&](uint32 from, uint32 to, std::vector<uint32> without) {
    std::vector<uint32> colours;
    for (auto i = at(from); i <= at(to); i++)
      if (std::find(without.begin(), without.end(), cube[i] & 0xFFFFFF) == without.end())
        colours.push_back(cube[i]);
    return colours;
  };
  // 0x2A3FAA sits at 1 * 36 + 2 * 4 + 2 = 46 and 0xFFFFAA at 250, a span of 205 colours. Three of
  // the excluded corners lie inside it, which leaves 202 for indices 10 to 211.
  const std::vector<uint32> first = run(0x2A3FAA, 0xFFFFAA, {0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF});
  // Positions 16 to 45 span 30 colours; without the two corners 28 remain, for indices 218 to 245.
  const std::vector<uint32> second = run(0x007F00, 0x2A3F55, {0x00FF00, 0x00FFFF});
  ASSERT_EQ(first.size(), 202u);
  ASSERT_EQ(second.size(), 28u);
  for (size_t i = 0; i < first.size(); i++)
    EXPECT_EQ(gGenericPal[10 + i], first[i]) << "index " << 10 + i;
  for (size_t i = 0; i < second.size(); i++)
    EXPECT_EQ(gGenericPal[218 + i], second[i]) << "index " << 218 + i;

  const uint32 fixed[][2] = {
      {0, 0xFF000000}, {1, 0xFF800000}, {7, 0xFF808080}, {8, 0xFFC0DCC0}, {9, 0xFFA6CAF0},
      {212, 0xFFCCCCFF}, {217, 0xFFCCFFFF}, {246, 0xFFFFFBF0}, {247, 0xFFA0A0A4},
      {249, 0xFFFF0000}, {252, 0xFF0000FF}, {255, 0xFFFFFFFF}};
  for (const auto& f : fixed)
    EXPECT_EQ(gGenericPal[f[0]], f[1]) << "index " << f[0];
  for (uint32 colour : gGenericPal)
    EXPECT_EQ(colour >> 24, 0xFFu);
}

TEST(Palette, EmptyAndTableLessPalettesAnswerZero)
{
  MPalette empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.IndexFromColor(255, 255, 255), 0);
  Mt_palette out;
  // A non-null start value, so that the null check below proves FillPalette clears the descriptor
  // even when it returns false.
  out.inverse = reinterpret_cast<uint8*>(&out);
  EXPECT_FALSE(empty.FillPalette(&out));
  EXPECT_EQ(out.inverse, nullptr);
  EXPECT_EQ(out.count, 0);

  MPalette plain;
  EXPECT_TRUE(plain.InitializeGeneric(false));
  EXPECT_EQ(plain.count, 256);
  EXPECT_EQ(plain.inverse, nullptr);
  // White is entry 255, but without an inverse table there is no search through the colours: the
  // answer is 0.
  EXPECT_EQ(plain.IndexFromColor(255, 255, 255), 0);
  EXPECT_TRUE(plain.FillPalette(&out));
  // The descriptor borrows the palette's own array, so it must not be used after FreeMe.
  EXPECT_EQ(out.colors, plain.colors);

  plain.FreeMe();
  EXPECT_FALSE(plain.IsValid());
  EXPECT_EQ(plain.colors, nullptr);
}

TEST(Palette, GenericInverseTable)
{
  MPalette palette;
  ASSERT_TRUE(palette.InitializeGeneric(true));
  EXPECT_EQ(palette.IndexFromColor(0, 0, 0), 0);
  EXPECT_EQ(palette.IndexFromColor(255, 255, 255), 255);
  EXPECT_EQ(palette.IndexFromColor(255, 0, 0), 249);
  EXPECT_EQ(palette.GetPalette(), static_cast<Mt_palette*>(&palette));

  // One entry for each of 32 * 32 * 32 cells, five bits per component.
  std::vector<uint8> expected(32768);
  reference::BuildInverse(palette.colors, expected.data());
  for (int32 cell = 0; cell < 32768; cell++)
    ASSERT_EQ(palette.inverse[cell], expected[cell]) << "cell " << cell;
}

// Random palettes with repeated colours and exact ties, against the plain
// search.
TEST(Palette, InverseTableMatchesReferenceOnRandomPalettes)
{
  std::mt19937 random(21);
  for (int32 round = 0; round < 3; round++) {
    MPalette palette;
    ASSERT_TRUE(palette.InitializeGeneric(false));
    for (int32 i = 0; i < 256; i++)
      palette.colors[i] = 0xFF000000u | (random() & 0xFFFFFF);
    // Entries 7 and 200 repeat lower ones, so they tie with them in every cell and must never be
    // chosen.
    palette.colors[7] = palette.colors[3];
    palette.colors[200] = palette.colors[100];
    palette.FinishInitialize(true);
    std::vector<uint8> expected(32768);
    reference::BuildInverse(palette.colors, expected.data());
    for (int32 cell = 0; cell < 32768; cell++) {
      ASSERT_EQ(palette.inverse[cell], expected[cell]) << "cell " << cell;
      ASSERT_NE(palette.inverse[cell], 7);
      ASSERT_NE(palette.inverse[cell], 200);
    }
  }
}

TEST(Palette, EqualDistanceGoesToTheLowerIndex)
{
  MPalette palette;
  ASSERT_TRUE(palette.InitializeGeneric(false));
  for (int32 i = 0; i < 256; i++)
    palette.colors[i] = 0xFFFFFFFF;
  // Cell (0, 0, 0) has its centre at (4, 4, 4); both colours lie 4 away.
  palette.colors[0] = 0xFF000004 | (4 << 8);   // (0, 4, 4)
  // This and the next colour tie with entry 0 at 4 from the centre, so only the index can decide.
  palette.colors[1] = 0xFF000000 | (4 << 16) | (4 << 8) | 8;  // (4, 4, 8)
  palette.colors[2] = 0xFF000000 | (8 << 16) | (4 << 8) | 4;  // (8, 4, 4)
  palette.FinishInitialize(true);
  EXPECT_EQ(palette.IndexFromColor(0, 0, 0), 0);
  // Swap so that the lower index is the one at (4, 4, 8).
  std::swap(palette.colors[0], palette.colors[1]);
  // Writing to colors does not update the inverse table; it has to be built again after the swap.
  palette.FinishInitialize(true);
  EXPECT_EQ(palette.IndexFromColor(0, 0, 0), 0);
}

TEST(Palette, SystemPaletteIsBuiltOnceFromTheScreenColours)
{
  MPalette* first = MPalette::GetSystemPalette();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->IsValid());
  const uint8* table = first->inverse;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(MPalette::GetSystemPalette(), first);
  EXPECT_EQ(first->inverse, table);
  const color_map* map = system_colors();
  for (int32 i = 0; i < 256; i++) {
    const rgb_color& c = map->color_list[i];
    EXPECT_EQ(first->colors[i], 0xFF000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue);
  }
  // Every palette colour is found again through the table (first occurrence).
  for (int32 i = 0; i < 256; i++) {
    // Colours that share a cell get one index, so the answer need not be i. Only red is compared,
    // with 8 levels of slack.
    const uint32 c = first->colors[i];
    const uint8 index = first->IndexFromColor(uint8(c >> 16), uint8(c >> 8), uint8(c));
    const uint32 found = first->colors[index];
    const int32 dr = int32((found >> 16) & 0xFF) - int32((c >> 16) & 0xFF);
    EXPECT_LE(std::abs(dr), 8) << i;
  }
}

}  // namespace
