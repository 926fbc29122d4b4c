#include "platform/interface/BFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/interface/Rasterizer.h"

namespace {

struct Glyph {
  int32 width = 0, height = 0, left = 0, top = 0;
  float advance = 0;
  std::vector<uint8> coverage;
};

// Finds a font file through fontconfig; the well-known Debian path when
// fontconfig knows none.
std::string FindFont(FcConfig* config, const char* pattern, const char* fallback) {
  std::string path = fallback;
  if (config == nullptr)
    return path;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (pat == nullptr)
    return path;
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pat, &result);
  if (match != nullptr) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
      path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return path;
}

// The FreeType library, the faces and the glyph cache, behind one lock.
// DejaVu Sans gives every character it has; a character it lacks (Chinese,
// Japanese, Korean, Devanagari, ...) comes from the first font fontconfig
// offers that has it, opened once and kept. Fallback fonts already open
// are tried before fontconfig is asked again, so a line in one script asks
// once.
class FontEngine {
public:
  static FontEngine& Get() {
    static FontEngine* engine = new FontEngine;  // lives for the whole run
    return *engine;
  }

  std::mutex lock;

  // The glyph of a character; null when no face could be loaded. Call with
  // the lock held.
  const Glyph* GlyphOf(bool bold, float size, uint32 code) {
    if (fFaces[0].face == nullptr)
      return nullptr;
    int32 size64 = static_cast<int32>(std::lround(size * 64));
    auto key = std::make_tuple(bold, size64, code);
    auto it = fGlyphs.find(key);
    if (it != fGlyphs.end())
      return &it->second;
    // Text in many scripts and sizes must not grow the cache without end.
    if (fGlyphs.size() > 20000)
      fGlyphs.clear();
    Glyph& g = fGlyphs[key];
    Face& face = FaceFor(bold, code);
    if (!SetSize(face, size64))
      return &g;
    if (FT_Load_Char(face.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
      return &g;
    FT_GlyphSlot slot = face.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = slot->advance.x / 64.0f;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      g.width = bm.width;
      g.height = bm.rows;
      g.coverage.resize(static_cast<size_t>(g.width) * g.height);
      for (int32 y = 0; y < g.height; y++)
        for (int32 x = 0; x < g.width; x++)
          g.coverage[y * g.width + x] = bm.buffer[y * bm.pitch + x];
    }
    return &g;
  }

  void Metrics(bool bold, float size, font_height* h) {
    Face& face = fFaces[bold ? 1 : 0];
    if (face.face == nullptr || !SetSize(face, static_cast<int32>(std::lround(size * 64)))) {
      *h = {size * 0.76f, size * 0.24f, 0};
      return;
    }
    h->ascent = face.face->size->metrics.ascender / 64.0f;
    h->descent = -face.face->size->metrics.descender / 64.0f;
    h->leading = face.face->size->metrics.height / 64.0f - h->ascent - h->descent;
    if (h->leading < 0)
      h->leading = 0;
  }

private:
  // A FreeType face with the size last set on it.
  struct Face {
    FT_Face face = nullptr;
    int32 size64 = 0;
  };

  FontEngine() {
    if (FT_Init_FreeType(&fLibrary) != 0)
      return;
    // Kept for the run: fallback fonts are looked up in it. It goes at
    // exit, under the lock, so that no lookup can be using it.
    fConfig = FcInitLoadConfigAndFonts();
    if (fConfig != nullptr)
      std::atexit([] {
        FontEngine& e = Get();
        std::lock_guard<std::mutex> g(e.lock);
        FcConfigDestroy(e.fConfig);
        e.fConfig = nullptr;
      });
    std::string regular =
      FindFont(fConfig, "DejaVu Sans:style=Book", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    std::string bold =
      FindFont(fConfig, "DejaVu Sans:style=Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    if (FT_New_Face(fLibrary, regular.c_str(), 0, &fFaces[0].face) != 0)
      fFaces[0].face = nullptr;
    if (FT_New_Face(fLibrary, bold.c_str(), 0, &fFaces[1].face) != 0)
      fFaces[1].face = nullptr;
    fBoldIsRegular = fFaces[1].face == nullptr;
  }

  // The face that draws a character: the plain or bold face when it has
  // the character, else a fallback that has it, else the plain or bold
  // face all the same (its box for a missing character).
  Face& FaceFor(bool bold, uint32 code) {
    Face& own = fFaces[bold && !fBoldIsRegular ? 1 : 0];
    if (FT_Get_Char_Index(own.face, code) != 0 || code < 0x20)
      return own;
    const uint64 key = (static_cast<uint64>(bold) << 32) | code;
    auto known = fCovering.find(key);
    if (known != fCovering.end())
      return known->second != nullptr ? *known->second : own;
    if (fCovering.size() > 20000)
      fCovering.clear();
    Face* found = Fallback(bold, code);
    fCovering[key] = found;
    return found != nullptr ? *found : own;
  }

  Face* Fallback(bool bold, uint32 code) {
    std::vector<Face*>& tried = fFallbacks[bold ? 1 : 0];
    for (Face* f : tried)
      if (FT_Get_Char_Index(f->face, code) != 0)
        return f;
    if (fConfig == nullptr)
      return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
      return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (FcCharSet* wanted = FcCharSetCreate()) {
      FcCharSetAddChar(wanted, code);
      FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
      FcCharSetDestroy(wanted);
    }
    FcConfigSubstitute(fConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // The character's coverage outweighs the family in fontconfig's
    // match, so the best match has it if any drawable font has.
    FcResult result;
    FcPattern* font = FcFontMatch(fConfig, pattern, &result);
    FcPatternDestroy(pattern);
    if (font == nullptr)
      return nullptr;
    Face* found = nullptr;
    FcCharSet* has = nullptr;
    FcBool scalable = FcTrue;
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // Bitmap-only fonts (colour emoji) cannot be drawn at any size.
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, code) && scalable &&
        FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      found = Open(reinterpret_cast<const char*>(file), index);
      if (found != nullptr && FT_Get_Char_Index(found->face, code) == 0)
        found = nullptr;
    }
    FcPatternDestroy(font);
    if (found != nullptr && std::find(tried.begin(), tried.end(), found) == tried.end())
      tried.push_back(found);
    return found;
  }

  // A fallback face, opened once per file and index; null when FreeType
  // cannot read it.
  Face* Open(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto it = fOpened.find(key);
    if (it != fOpened.end())
      return it->second.face != nullptr ? &it->second : nullptr;
    Face& face = fOpened[key];
    if (FT_New_Face(fLibrary, file.c_str(), index, &face.face) != 0 || !FT_IS_SCALABLE(face.face)) {
      if (face.face != nullptr)
        FT_Done_Face(face.face);
      face.face = nullptr;
      return nullptr;
    }
    return &face;
  }

  bool SetSize(Face& face, int32 size64) {
    if (size64 < 64)
      size64 = 64;
    if (size64 > 64 * 1000)
      size64 = 64 * 1000;
    if (face.size64 == size64)
      return true;
    if (FT_Set_Char_Size(face.face, 0, size64, 72, 72) != 0)
      return false;
    face.size64 = size64;
    return true;
  }

  FT_Library fLibrary = nullptr;
  FcConfig* fConfig = nullptr;
  Face fFaces[2];  // plain and bold
  bool fBoldIsRegular = false;  // no bold face: the plain one draws bold text
  // Fallback faces by file and index (std::map keeps their addresses), the
  // ones found so far for plain and bold text in the order found, and the
  // face found for each character (null: none has it).
  std::map<std::pair<std::string, int>, Face> fOpened;
  std::vector<Face*> fFallbacks[2];
  std::unordered_map<uint64, Face*> fCovering;
  std::map<std::tuple<bool, int32, uint32>, Glyph> fGlyphs;
};

// Decodes one UTF-8 character at *p (advancing it); malformed bytes give
// U+FFFD and move on by one, so no text can make this read past end.
uint32 NextChar(const char*& p, const char* end) {
  unsigned char c = static_cast<unsigned char>(*p++);
  if (c < 0x80)
    return c;
  int32 extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
  if (extra < 0 || end - p < extra)
    return 0xfffd;
  uint32 code = c & (0x3f >> extra);
  for (int32 i = 0; i < extra; i++) {
    unsigned char n = static_cast<unsigned char>(p[i]);
    if ((n & 0xc0) != 0x80)
      return 0xfffd;
    code = (code << 6) | (n & 0x3f);
  }
  p += extra;
  return code;
}

const char* EndOf(const char* text, int32 length) {
  if (length < 0)
    return text + std::char_traits<char>::length(text);
  const char* end = text;
  while (end - text < length && *end != '\0')
    end++;
  return end;
}

const BFont kPlain;
BFont MakeBold() {
  BFont f;
  f.SetFace(B_BOLD_FACE);
  return f;
}
const BFont kBold = MakeBold();

}  // namespace

const BFont* be_plain_font = &kPlain;
const BFont* be_bold_font = &kBold;

BFont::BFont() = default;

BFont::BFont(const BFont* font) {
  if (font != nullptr)
    *this = *font;
}

void BFont::SetSize(float size) {
  if (size >= 1 && size <= 1000)
    fSize = size;
}

void BFont::SetFace(uint16 face) {
  fBold = (face & B_BOLD_FACE) != 0;
}

float BFont::StringWidth(const char* text, int32 length) const {
  if (text == nullptr)
    return 0;
  const char* end = EndOf(text, length);
  FontEngine& e = FontEngine::Get();
  std::lock_guard<std::mutex> g(e.lock);
  float width = 0;
  for (const char* p = text; p < end;) {
    const Glyph* glyph = e.GlyphOf(fBold, fSize, NextChar(p, end));
    if (glyph != nullptr)
      width += glyph->advance;
  }
  return width;
}

void BFont::GetHeight(font_height* height) const {
  if (height == nullptr)
    return;
  FontEngine& e = FontEngine::Get();
  std::lock_guard<std::mutex> g(e.lock);
  e.Metrics(fBold, fSize, height);
}

float BFont::Draw(const raster::Target& t, const raster::Clip& clip, BPoint at, const char* text,
                  int32 length, rgb_color c) const {
  if (text == nullptr)
    return at.x;
  const char* end = EndOf(text, length);
  raster::Clip all = clip & raster::WholeTarget(t);
  FontEngine& e = FontEngine::Get();
  std::lock_guard<std::mutex> g(e.lock);
  float pen = at.x;
  int32 baseline = raster::PixelOf(at.y);
  for (const char* p = text; p < end;) {
    const Glyph* glyph = e.GlyphOf(fBold, fSize, NextChar(p, end));
    if (glyph == nullptr)
      break;
    int32 x0 = raster::PixelOf(pen) + glyph->left;
    int32 y0 = baseline - glyph->top;
    for (int32 y = 0; y < glyph->height; y++) {
      int32 ty = y0 + y;
      if (ty < all.top || ty > all.bottom)
        continue;
      for (int32 x = 0; x < glyph->width; x++) {
        int32 tx = x0 + x;
        if (tx < all.left || tx > all.right)
          continue;
        raster::BlendPixel(t.bits + static_cast<size_t>(ty) * t.bytesPerRow + tx * 4, c,
                           glyph->coverage[y * glyph->width + x]);
      }
    }
    pen += glyph->advance;
    if (pen > 1e7f)
      break;
  }
  return pen;
}
