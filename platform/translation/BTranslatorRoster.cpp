/*
 * Keeps a list of translators and finds one for a stream by letting them inspect it in turn.
 * TrialOrder turns the hints into a queue of indices, Identify and GetTranslators walk that queue,
 * and both Translate methods hand the stream to one translator found by id. An id is the index in
 * fTranslators plus one, so the order of adding fixes both the ids and the unhinted trial order.
 * PositionKeeper ties these steps together: each attempt must start from the same stream position,
 * whatever the previous one read.
 */
#include "platform/translation/BTranslatorRoster.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "platform/translation/PictureTranslator.h"

namespace {

// Puts the source back where it was before an attempt.
class PositionKeeper {
public:
  // The source must not be null; callers check it first. A negative position, meaning it could not
  // be had, turns Restore into a no-op.
  explicit PositionKeeper(BPositionIO* source) : fSource(source), fAt(source->Position()) {}
  ~PositionKeeper() { Restore(); }
  // May be called repeatedly: the saved position stays, so loops restore after each attempt and
  // the destructor covers the way out.
  void Restore() {
    if (fAt >= 0)
      fSource->Seek(fAt, SEEK_SET);
  }

private:
  BPositionIO* fSource;
  off_t fAt;
};

}  // namespace

BTranslatorRoster::BTranslatorRoster() = default;
BTranslatorRoster::~BTranslatorRoster() = default;

BTranslatorRoster* BTranslatorRoster::Default() {
  // The static's initialisation runs once even when several threads call at the same time. The
  // roster is never deleted, so it stays usable while the program exits.
  static BTranslatorRoster* roster = [] {
    auto* r = new BTranslatorRoster();
    // By content alone; TGA, which has no signature, is asked last.
    for (BTranslator* t : {NewJPEGTranslator(), NewPNGTranslator(), NewGIFTranslator(), NewWebPTranslator(),
                           NewRAWTranslator(), NewTIFFTranslator(), NewHEIFTranslator(), NewJXLTranslator(), NewBMPTranslator(),
                           NewPNMTranslator(), NewICOTranslator(), NewXPMTranslator(), NewXBMTranslator(),
                           NewQOITranslator(), NewFarbfeldTranslator(), NewJPEG2000Translator(), NewSVGTranslator(),
                           NewTGATranslator()})
      r->AddTranslator(t);
    return r;
  }();
  return roster;
}

// Refuses null, so a factory that yields none would leave no gap in the ids.
status_t BTranslatorRoster::AddTranslator(BTranslator* translator, translator_id* outId) {
  if (translator == nullptr)
    return B_BAD_VALUE;
  fTranslators.emplace_back(translator);
  // The size after appending is the new id: the third translator sits at index 2 and gets id 3.
  if (outId != nullptr)
    *outId = translator_id(fTranslators.size());
  return B_OK;
}

BTranslator* BTranslatorRoster::Find(translator_id id) const {
  // Zero has to be refused before the subtraction below, as it names no translator. The pointer
  // returned stays owned by the roster.
  if (id < 1 || id > fTranslators.size())
    return nullptr;
  return fTranslators[id - 1].get();
}

// Both groups keep the order of adding. With five translators and a hint matching only index 2,
// the result is 2, 0, 1, 3, 4; without a match it is 0 to 4.
std::vector<size_t> BTranslatorRoster::TrialOrder(uint32 hintType, const char* hintMIME) const {
  std::vector<size_t> first, rest;
  for (size_t i = 0; i < fTranslators.size(); i++) {
    int32 count = 0;
    const translation_format* formats = fTranslators[i]->InputFormats(&count);
    bool hinted = false;
    for (int32 k = 0; k < count && !hinted; k++) {
      // The common bitmap format says nothing about a file's kind, so listing it never counts as a
      // match.
      if (formats[k].type == B_TRANSLATOR_BITMAP)
        continue;
      if (hintType != 0 && formats[k].type == hintType)
        hinted = true;
      // Either hint is enough on its own. An empty MIME string counts as no hint, and case is
      // ignored.
      if (hintMIME != nullptr && hintMIME[0] != 0 && strcasecmp(formats[k].MIME, hintMIME) == 0)
        hinted = true;
    }
    (hinted ? first : rest).push_back(i);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

status_t BTranslatorRoster::Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
                                     uint32 hintType, const char* hintMIME, uint32 wantType) {
  if (source == nullptr || outInfo == nullptr)
    return B_BAD_VALUE;
  PositionKeeper keeper(source);
  for (size_t i : TrialOrder(hintType, hintMIME)) {
    // Fresh for each attempt, so nothing a refusing translator wrote reaches the next one or the
    // caller.
    translator_info info{};
    status_t status = fTranslators[i]->Identify(source, nullptr, ioExtension, &info, wantType);
    keeper.Restore();
    // Any other status, a read error included, just moves on to the next translator; *outInfo is
    // written only on success.
    if (status == B_OK) {
      // i indexes fTranslators, not the trial queue: a hinted translator at index 4 that is tried
      // first still gets id 5.
      info.translator = translator_id(i + 1);
      *outInfo = info;
      return B_OK;
    }
  }
  return B_NO_TRANSLATOR;
}

status_t BTranslatorRoster::GetTranslators(BPositionIO* source, BMessage* ioExtension, translator_info** outInfo,
                                           int32* outCount, uint32 hintType, const char* hintMIME,
                                           uint32 wantType) {
  if (source == nullptr || outInfo == nullptr || outCount == nullptr)
    return B_BAD_VALUE;
  *outInfo = nullptr;
  *outCount = 0;
  PositionKeeper keeper(source);
  std::vector<translator_info> found;
  for (size_t i : TrialOrder(hintType, hintMIME)) {
    translator_info info{};
    status_t status = fTranslators[i]->Identify(source, nullptr, ioExtension, &info, wantType);
    keeper.Restore();
    if (status == B_OK) {
      info.translator = translator_id(i + 1);
      found.push_back(info);
    }
  }
  // From here on, failure leaves the caller with a null list and a count of zero, as set at the
  // start.
  if (found.empty())
    return B_NO_TRANSLATOR;
  *outInfo = new (std::nothrow) translator_info[found.size()];
  if (*outInfo == nullptr)
    return B_NO_MEMORY;
  std::memcpy(*outInfo, found.data(), found.size() * sizeof(translator_info));
  *outCount = int32(found.size());
  return B_OK;
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                                      BPositionIO* destination, uint32 wantOutType, uint32 hintType,
                                      const char* hintMIME) {
  if (source == nullptr || destination == nullptr)
    return B_BAD_VALUE;
  translator_info found{};
  // Hints matter only here; a caller's own info goes straight to the translator it names, with no
  // new identification.
  if (info == nullptr) {
    status_t status = Identify(source, ioExtension, &found, hintType, hintMIME, wantOutType);
    if (status != B_OK)
      return status;
    info = &found;
  }
  BTranslator* translator = Find(info->translator);
  if (translator == nullptr)
    return B_NO_TRANSLATOR;
  // Also rewinds the source after the translation itself, whether it succeeded or not.
  PositionKeeper keeper(source);
  return translator->Translate(source, info, ioExtension, wantOutType, destination);
}

status_t BTranslatorRoster::Translate(translator_id id, BPositionIO* source, BMessage* ioExtension,
                                      BPositionIO* destination, uint32 wantOutType) {
  if (source == nullptr || destination == nullptr)
    return B_BAD_VALUE;
  BTranslator* translator = Find(id);
  if (translator == nullptr)
    return B_NO_TRANSLATOR;
  PositionKeeper keeper(source);
  translator_info info{};
  // The id settles which translator runs, but it still has to accept the stream and fill in the
  // info that its Translate takes. A refusal returns that translator's own status, not
  // B_NO_TRANSLATOR.
  status_t status = translator->Identify(source, nullptr, ioExtension, &info, wantOutType);
  keeper.Restore();
  if (status != B_OK)
    return status;
  info.translator = id;
  return translator->Translate(source, &info, ioExtension, wantOutType, destination);
}

// An empty roster still gives B_OK, with a count of zero and an array the caller must free.
status_t BTranslatorRoster::GetAllTranslators(translator_id** outList, int32* outCount) {
  if (outList == nullptr || outCount == nullptr)
    return B_BAD_VALUE;
  *outList = new (std::nothrow) translator_id[fTranslators.size() + 1];
  if (*outList == nullptr)
    return B_NO_MEMORY;
  for (size_t i = 0; i < fTranslators.size(); i++)
    (*outList)[i] = translator_id(i + 1);
  *outCount = int32(fTranslators.size());
  return B_OK;
}

status_t BTranslatorRoster::GetTranslatorInfo(translator_id id, const char** outName, const char** outInfo,
                                              int32* outVersion) {
  BTranslator* translator = Find(id);
  if (translator == nullptr)
    return B_NO_TRANSLATOR;
  // Each output is optional; with an unknown id none of them is touched.
  if (outName != nullptr)
    *outName = translator->TranslatorName();
  if (outInfo != nullptr)
    *outInfo = translator->TranslatorInfo();
  if (outVersion != nullptr)
    *outVersion = translator->TranslatorVersion();
  return B_OK;
}

status_t BTranslatorRoster::GetInputFormats(translator_id id, const translation_format** outFormats,
                                            int32* outCount) {
  if (outFormats == nullptr || outCount == nullptr)
    return B_BAD_VALUE;
  BTranslator* translator = Find(id);
  if (translator == nullptr)
    return B_NO_TRANSLATOR;
  *outFormats = translator->InputFormats(outCount);
  return B_OK;
}

status_t BTranslatorRoster::GetOutputFormats(translator_id id, const translation_format** outFormats,
                                             int32* outCount) {
  if (outFormats == nullptr || outCount == nullptr)
    return B_BAD_VALUE;
  BTranslator* translator = Find(id);
  if (translator == nullptr)
    return B_NO_TRANSLATOR;
  *outFormats = translator->OutputFormats(outCount);
  return B_OK;
}
