#pragma once

// Stepping through UTF-8 text by character, for editing and wrapping.
//
// A character is what the font draws as one glyph: a lead byte followed by
// the continuation bytes it announces. A byte that starts no complete
// sequence (a stray continuation byte, a truncated or broken sequence)
// counts as a character of its own, so any byte string can be walked
// without reading past its end and a caret never lands inside a character.

#include "platform/support/SupportDefs.h"

namespace utf8 {

// The length in bytes (1 to 4) of the character that starts at offset;
// 0 at or past the end.
int32 CharLength(const char* text, int32 length, int32 offset);

// The offset of the character boundary after / before offset (which must
// be a boundary), clamped to 0 and length.
int32 NextBoundary(const char* text, int32 length, int32 offset);
int32 PreviousBoundary(const char* text, int32 length, int32 offset);

// The boundary at or before offset: where a caret set at any byte goes.
int32 BoundaryAtOrBefore(const char* text, int32 length, int32 offset);

// The code point of the character at offset (U+FFFD for a byte that
// starts no complete sequence).
uint32 CharAt(const char* text, int32 length, int32 offset);

}  // namespace utf8
