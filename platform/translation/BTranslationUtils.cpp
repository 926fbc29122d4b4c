/*
 * Builds a menu of conversions by asking the roster for its translators, keeping those that list
 * fromType among their inputs, and adding an item for each of their other output formats. The
 * chosen translator and format travel in the item's message, so whoever receives it can start the
 * translation without another search.
 */
#include "platform/translation/BTranslationUtils.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BMenu.h"
#include "platform/interface/BMenuItem.h"
#include "platform/translation/BTranslatorRoster.h"

status_t BTranslationUtils::AddTranslationItems(BMenu* intoMenu, uint32 fromType, const BMessage* model,
                                                const char* translatorIdName, const char* translatorTypeName,
                                                BTranslatorRoster* roster) {
  if (intoMenu == nullptr)
    return B_BAD_VALUE;
  if (roster == nullptr)
    roster = BTranslatorRoster::Default();
  if (translatorIdName == nullptr)
    translatorIdName = "be:translator";
  if (translatorTypeName == nullptr)
    translatorTypeName = "be:type";
  translator_id* ids = nullptr;
  int32 count = 0;
  status_t status = roster->GetAllTranslators(&ids, &count);
  if (status != B_OK)
    return status;
  for (int32 i = 0; i < count; i++) {
    const translation_format* inputs = nullptr;
    int32 inputCount = 0;
    // A translator whose formats cannot be fetched is skipped, and the rest are still offered.
    if (roster->GetInputFormats(ids[i], &inputs, &inputCount) != B_OK)
      continue;
    bool reads = false;
    for (int32 k = 0; k < inputCount && !reads; k++)
      reads = inputs[k].type == fromType;
    if (!reads)
      continue;
    const translation_format* outputs = nullptr;
    int32 outputCount = 0;
    if (roster->GetOutputFormats(ids[i], &outputs, &outputCount) != B_OK)
      continue;
    for (int32 k = 0; k < outputCount; k++) {
      // Converting a format to itself is not offered, so a translator that writes only fromType
      // adds nothing.
      if (outputs[k].type == fromType)
        continue;
      // Each item needs its own message, because the id and type added below differ from item to
      // item.
      BMessage* message = model != nullptr ? new BMessage(*model) : new BMessage(B_TRANSLATION_MENU);
      message->AddInt32(translatorIdName, ids[i]);
      message->AddInt32(translatorTypeName, static_cast<int32>(outputs[k].type));
      intoMenu->AddItem(new BMenuItem(outputs[k].name, message));
    }
  }
  delete[] ids;
  return B_OK;
}
