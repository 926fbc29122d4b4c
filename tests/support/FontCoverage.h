#pragma once

// Whether any installed font has a character, asked of fontconfig itself:
// tests of text in other scripts skip, saying why, where no font has it.

#include <fontconfig/fontconfig.h>

#include <cstdint>

namespace fonttest {

inline bool SomeFontHas(uint32_t code) {
  // A private configuration, dropped at once, as the platform's own
  // lookups keep theirs to themselves.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr)
    return false;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, code);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* fields = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, fields);
  const bool has = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr)
    FcFontSetDestroy(fonts);
  FcObjectSetDestroy(fields);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return has;
}

}  // namespace fonttest
