#pragma once

// Writing test pictures through the translators: finding the translator
// that writes a format, and encoding a bitmap into a file with it.

#include <string>

#include "platform/interface/BBitmap.h"
#include "platform/storage/BFile.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

namespace picturetest {

// The default roster's id of the translator that writes format; 0 when
// none does.
inline translator_id WriterFor(uint32 format)
{
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  translator_id* ids = nullptr;
  int32 count = 0;
  if (roster->GetAllTranslators(&ids, &count) != B_OK)
    return 0;
  translator_id found = 0;
  for (int32 i = 0; i < count && found == 0; i++) {
    const translation_format* formats = nullptr;
    int32 formatCount = 0;
    if (roster->GetOutputFormats(ids[i], &formats, &formatCount) != B_OK)
      continue;
    for (int32 f = 0; f < formatCount; f++)
      if (formats[f].type == format)
        found = ids[i];
  }
  delete[] ids;
  return found;
}

// Encodes bitmap (which stays the caller's) as format into out.
inline status_t WriteBitmap(BBitmap* bitmap, uint32 format, BPositionIO* out)
{
  const translator_id id = WriterFor(format);
  if (id == 0)
    return B_NO_TRANSLATOR;
  BBitmapStream stream(bitmap);
  const status_t status = BTranslatorRoster::Default()->Translate(id, &stream, nullptr, out, format);
  BBitmap* back = nullptr;
  stream.DetachBitmap(&back);
  return status;
}

// The same into a file at path, created or emptied.
inline bool WriteBitmapFile(BBitmap* bitmap, uint32 format, const std::string& path)
{
  BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
  return file.InitCheck() == B_OK && WriteBitmap(bitmap, format, &file) == B_OK;
}

}  // namespace picturetest
