#pragma once

// The translator roster: the set of translators available to the program,
// and the way to pick one for a stream.
//
// Identify asks each translator in turn whether it reads the stream's
// content; the first that does wins. A type or MIME hint only moves the
// translators that list that input format to the front of the queue; the
// content always decides. Translate runs the chosen translator (or, given
// no info, identifies first). The source's position is put back after each
// identification attempt, so Identify then Translate on one stream works.
//
// Translator ids are 1, 2, ... in the order translators were added; the
// default roster holds every built-in translator. The roster is not
// changed after setup, so it may be used from several threads at once.

#include <memory>
#include <vector>

#include "platform/support/BDataIO.h"
#include "platform/translation/BTranslator.h"
#include "platform/translation/TranslationDefs.h"

class BMessage;

class BTranslatorRoster {
public:
  BTranslatorRoster();
  ~BTranslatorRoster();

  BTranslatorRoster(const BTranslatorRoster&) = delete;
  BTranslatorRoster& operator=(const BTranslatorRoster&) = delete;

  // The shared roster with every built-in translator; never null.
  static BTranslatorRoster* Default();

  // Takes ownership; returns the new translator's id via outId when given.
  status_t AddTranslator(BTranslator* translator, translator_id* outId = nullptr);

  status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
                    uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);

  // Every translator that reads the stream, best hint match first. The
  // caller delete[]s *outInfo.
  status_t GetTranslators(BPositionIO* source, BMessage* ioExtension, translator_info** outInfo,
                          int32* outCount, uint32 hintType = 0, const char* hintMIME = nullptr,
                          uint32 wantType = 0);

  status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                     BPositionIO* destination, uint32 wantOutType, uint32 hintType = 0,
                     const char* hintMIME = nullptr);
  status_t Translate(translator_id translator, BPositionIO* source, BMessage* ioExtension,
                     BPositionIO* destination, uint32 wantOutType);

  // The caller delete[]s *outList.
  status_t GetAllTranslators(translator_id** outList, int32* outCount);
  status_t GetTranslatorInfo(translator_id translator, const char** outName,
                             const char** outInfo, int32* outVersion);
  // The records stay owned by the translator and live as long as the roster.
  status_t GetInputFormats(translator_id translator, const translation_format** outFormats,
                           int32* outCount);
  status_t GetOutputFormats(translator_id translator, const translation_format** outFormats,
                            int32* outCount);

private:
  BTranslator* Find(translator_id id) const;
  // Translator indices in trial order for the hints.
  std::vector<size_t> TrialOrder(uint32 hintType, const char* hintMIME) const;

  std::vector<std::unique_ptr<BTranslator>> fTranslators;
};
