#pragma once

// Helpers over the translator roster: a menu of every format the
// translators can write from a given source type.

#include "platform/support/SupportDefs.h"

class BMenu;
class BMessage;
class BTranslatorRoster;

// The command of the items AddTranslationItems adds.
inline constexpr uint32 B_TRANSLATION_MENU = 'BTMN';

class BTranslationUtils {
public:
  // Adds to intoMenu one item per output format (other than fromType) of
  // every translator that reads fromType, labelled with the format's name.
  // Each item's message is a copy of model (or a B_TRANSLATION_MENU
  // message) with the translator's id under translatorIdName (default
  // "be:translator") and the format's type under translatorTypeName
  // (default "be:type"). The default roster when roster is NULL.
  static status_t AddTranslationItems(BMenu* intoMenu, uint32 fromType, const BMessage* model = nullptr,
                                      const char* translatorIdName = nullptr,
                                      const char* translatorTypeName = nullptr,
                                      BTranslatorRoster* roster = nullptr);
};
