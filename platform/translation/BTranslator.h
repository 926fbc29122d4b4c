#pragma once

// A translator: one format's reader (and perhaps writer), as the roster
// sees it. Translators are built into the platform; each is a thin adapter
// over its codec library.
//
// Identify looks at the stream's content (magic bytes, then the header as
// far as needed) from its current position and never trusts a file name or
// type hint. Translate converts from the stream's current position into the
// destination. Both may move the source's position; the roster restores it.

#include "platform/support/BDataIO.h"
#include "platform/translation/TranslationDefs.h"

class BMessage;

class BTranslator {
public:
  virtual ~BTranslator() = default;

  virtual const char* TranslatorName() const = 0;
  virtual const char* TranslatorInfo() const = 0;
  virtual int32 TranslatorVersion() const = 0;

  virtual const translation_format* InputFormats(int32* outCount) const = 0;
  virtual const translation_format* OutputFormats(int32* outCount) const = 0;

  // B_OK with outInfo filled when the stream is in a format this translator
  // reads and can turn into outType (0 for any); B_NO_TRANSLATOR otherwise.
  // inFormat, when not null, is the format the caller believes it is.
  virtual status_t Identify(BPositionIO* source, const translation_format* inFormat,
                            BMessage* ioExtension, translator_info* outInfo,
                            uint32 outType) = 0;

  // B_OK, B_NO_TRANSLATOR for a pair of formats not handled, B_ILLEGAL_DATA
  // for a corrupt or oversized source, B_NO_MEMORY, or the stream's error.
  virtual status_t Translate(BPositionIO* source, const translator_info* info,
                             BMessage* ioExtension, uint32 outType,
                             BPositionIO* destination) = 0;
};
