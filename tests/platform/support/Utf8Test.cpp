// Walking UTF-8 by character: whole characters are one step, and bytes
// that start no complete character are steps of their own, so no text can
// make a walk split a character or read past the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/support/Utf8.h"

namespace {

// The boundaries a forward walk finds.
std::vector<int32> Forward(const std::string& s) {
  // Offset 0 is listed up front, so empty text gives {0}, and the last step adds n. The loop ends
  // only because each NextBoundary result lies beyond o.
  std::vector<int32> out{0};
  int32 n = static_cast<int32>(s.size());
  for (int32 o = 0; o < n;) {
    o = utf8::NextBoundary(s.data(), n, o);
    out.push_back(o);
  }
  return out;
}

// Starts at the end and puts each boundary in front of the ones found before, so the list ascends
// and compares directly with Forward's.
std::vector<int32> Backward(const std::string& s) {
  int32 n = static_cast<int32>(s.size());
  std::vector<int32> out{n};
  for (int32 o = n; o > 0;) {
    o = utf8::PreviousBoundary(s.data(), n, o);
    out.insert(out.begin(), o);
  }
  return out;
}

}  // namespace

TEST(Utf8, WalksForwardAndBackwardMeetAtTheSameBoundaries) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int32> boundaries;
  };
  // Some literals are split, as in "\xbf" "b", because a hex escape would otherwise take the b as
  // one more digit.
  const Case cases[] = {
    {"ASCII", "abc", {0, 1, 2, 3}},
    {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {0, 2, 5, 9}},
    {"stray continuation bytes", "a\x80\xbf" "b", {0, 1, 2, 3, 4}},
    {"a sequence cut short by the end", "a\xe2\x82", {0, 1, 2, 3}},
    {"a sequence broken by ASCII", "\xe2(\xac", {0, 1, 2, 3}},
    {"a lead byte alone before a whole character", "\xc3\xc3\xa9", {0, 1, 3}},
    {"bytes no character starts with", "\xff\xfe" "a", {0, 1, 2, 3}},
    {"empty", "", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Forward(c.text), c.boundaries);
    EXPECT_EQ(Backward(c.text), c.boundaries);
  }
}

TEST(Utf8, AnOffsetInsideACharacterMovesBackToItsStart) {
  const std::string s = "a\xe2\x82\xac" "b";  // a € b
  const int32 n = static_cast<int32>(s.size());
  // The euro sign fills bytes 1 to 3, so offsets 2 and 3 go back to 1, while 4 and 5 are
  // boundaries already.
  const int32 expected[] = {0, 1, 1, 1, 4, 5};
  for (int32 o = 0; o <= n; o++)
    EXPECT_EQ(utf8::BoundaryAtOrBefore(s.data(), n, o), expected[o]) << o;
  // Offsets outside the text are clamped to its ends: -3 gives 0 and 99 gives 5.
  EXPECT_EQ(utf8::BoundaryAtOrBefore(s.data(), n, -3), 0);
  EXPECT_EQ(utf8::BoundaryAtOrBefore(s.data(), n, 99), n);
}

TEST(Utf8, CharAtDecodesWholeCharactersAndMarksBrokenBytes) {
  const std::string s = "A\xc3\xa9\xf0\x9f\x98\x80\x80";
  const int32 n = static_cast<int32>(s.size());
  EXPECT_EQ(utf8::CharAt(s.data(), n, 0), 0x41u);
  EXPECT_EQ(utf8::CharAt(s.data(), n, 1), 0xe9u);
  EXPECT_EQ(utf8::CharAt(s.data(), n, 3), 0x1f600u);
  // Byte 7 is a lone continuation byte, reported as U+FFFD; offset 8 is the end and gives 0.
  EXPECT_EQ(utf8::CharAt(s.data(), n, 7), 0xfffdu);
  EXPECT_EQ(utf8::CharAt(s.data(), n, 8), 0u);
  EXPECT_EQ(utf8::CharLength(nullptr, 0, 0), 0);
}
