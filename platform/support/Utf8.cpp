#include "platform/support/Utf8.h"

namespace utf8 {

namespace {

// How many continuation bytes a lead byte announces; -1 for a byte that
// cannot start a sequence. Matches the font's decoder, so the editor and
// the glyphs agree on what a character is.
int32 Extra(unsigned char c) {
  if (c < 0x80)
    return 0;
  if (c >= 0xf0)
    return 3;
  if (c >= 0xe0)
    return 2;
  if (c >= 0xc0)
    return 1;
  return -1;
}

}  // namespace

int32 CharLength(const char* text, int32 length, int32 offset) {
  if (text == nullptr || offset < 0 || offset >= length)
    return 0;
  int32 extra = Extra(static_cast<unsigned char>(text[offset]));
  if (extra <= 0 || length - offset - 1 < extra)
    return 1;
  for (int32 i = 1; i <= extra; i++)
    if ((static_cast<unsigned char>(text[offset + i]) & 0xc0) != 0x80)
      return 1;
  return extra + 1;
}

int32 NextBoundary(const char* text, int32 length, int32 offset) {
  if (offset < 0)
    return 0;
  if (offset >= length)
    return length;
  return offset + CharLength(text, length, offset);
}

int32 PreviousBoundary(const char* text, int32 length, int32 offset) {
  if (offset > length)
    offset = length;
  if (offset <= 0)
    return 0;
  // A lead byte is always a boundary; if the one k bytes back spans exactly
  // k bytes, the character before offset starts there. Otherwise the byte
  // just before offset stands alone.
  for (int32 k = 4; k >= 2; k--) {
    int32 start = offset - k;
    if (start >= 0 && Extra(static_cast<unsigned char>(text[start])) > 0 &&
        CharLength(text, length, start) == k)
      return start;
  }
  return offset - 1;
}

int32 BoundaryAtOrBefore(const char* text, int32 length, int32 offset) {
  if (offset <= 0)
    return 0;
  if (offset >= length)
    return length;
  // Walk back over at most three continuation bytes to a lead byte whose
  // character covers offset.
  for (int32 start = offset; start >= 0 && start > offset - 4; start--) {
    unsigned char c = static_cast<unsigned char>(text[start]);
    if ((c & 0xc0) != 0x80) {
      int32 n = CharLength(text, length, start);
      return start + n > offset ? start : offset;
    }
  }
  return offset;
}

uint32 CharAt(const char* text, int32 length, int32 offset) {
  int32 n = CharLength(text, length, offset);
  if (n == 0)
    return 0;
  unsigned char c = static_cast<unsigned char>(text[offset]);
  if (n == 1)
    return c < 0x80 ? c : 0xfffd;
  uint32 code = c & (0x3f >> (n - 1));
  for (int32 i = 1; i < n; i++)
    code = (code << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3f);
  return code;
}

}  // namespace utf8
