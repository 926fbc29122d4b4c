#pragma once

// Fonts: a face (DejaVu Sans, regular or bold, found through fontconfig) at
// a size in pixels. A character DejaVu Sans lacks is drawn from the font
// fontconfig offers for it, so text in any script shows (a character no
// installed font has is DejaVu's box). Glyphs are rendered by FreeType with
// anti-aliasing and cached per face, size and character for the whole run;
// every FreeType call goes through one lock, so fonts may be used from any
// thread. Characters are drawn one after another, unshaped: letters that
// join or reorder in their script (Devanagari, Arabic) keep their stored
// order and separate forms.

#include "platform/interface/BRect.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/support/SupportDefs.h"

namespace raster {
struct Target;
struct Clip;
}

struct font_height {
  float ascent;
  float descent;
  float leading;
};

enum font_face_kind {
  B_REGULAR_FACE = 0x40,
  B_BOLD_FACE = 0x20,
};

class BFont {
public:
  BFont();  // the plain font
  BFont(const BFont* font);

  void SetSize(float size);
  float Size() const { return fSize; }
  void SetFace(uint16 face);
  uint16 Face() const { return fBold ? B_BOLD_FACE : B_REGULAR_FACE; }

  // Width of the UTF-8 text's advances; length bytes at most (-1: all).
  float StringWidth(const char* text, int32 length = -1) const;
  void GetHeight(font_height* height) const;

  // Draws the text with its baseline starting at `at` (target pixels),
  // blending colour c by the glyphs' coverage. Returns the pen position
  // after the text.
  float Draw(const raster::Target& t, const raster::Clip& clip, BPoint at, const char* text,
             int32 length, rgb_color c) const;

  bool operator==(const BFont& o) const { return fSize == o.fSize && fBold == o.fBold; }
  bool operator!=(const BFont& o) const { return !(*this == o); }

private:
  float fSize = 12;
  bool fBold = false;
};

// The platform's fonts: DejaVu Sans 12 regular and bold.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
