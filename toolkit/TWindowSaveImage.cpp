// The save-image command: writing a window's image through a translator
// into the file the save panel named, with the format's MIME type.

#include <cstring>

#include "imaging/MImage.h"
#include "platform/app/BMessage.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"
#include "toolkit/TWindow.h"

namespace {

// The name must be one entry of the folder: a name with a slash, or "."
// or "..", would write somewhere else than the folder the user chose.
bool IsPlainName(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

}  // namespace

bool TWindow::SaveImage(BMessage* saveRequest, MImage* image) {
  if (saveRequest == nullptr || image == nullptr)
    return false;
  entry_ref dirRef;
  const char* name = nullptr;
  int32 translator = 0, type = 0;
  if (saveRequest->FindRef("directory", &dirRef) != B_OK || saveRequest->FindString("name", &name) != B_OK ||
      name == nullptr || saveRequest->FindInt32("be:translator", &translator) != B_OK ||
      saveRequest->FindInt32("be:type", &type) != B_OK)
    return false;
  if (!IsPlainName(name))
    return false;
  BEntry dirEntry(&dirRef, false);
  BPath path;
  if (dirEntry.GetPath(&path) != B_OK || path.Append(name) != B_OK)
    return false;
  BDirectory dir(&dirRef);
  if (dir.InitCheck() != B_OK)
    return false;
  BBitmap* bitmap = image->GetBitmap();
  if (bitmap == nullptr)
    return false;
  BFile file;
  if (dir.CreateFile(path.Path(), &file, false) != B_OK)
    return false;
  BBitmapStream stream(bitmap);
  status_t status = BTranslatorRoster::Default()->Translate(translator, &stream, nullptr, &file,
                                                            static_cast<uint32>(type));
  // The image keeps its bitmap, whatever the translator did.
  BBitmap* detached = nullptr;
  stream.DetachBitmap(&detached);
  if (status != B_OK)
    return false;
  SetFileType(&file, translator, static_cast<uint32>(type));
  return true;
}

void TWindow::SetFileType(BFile* file, long translator, uint32 type) {
  if (file == nullptr)
    return;
  const translation_format* formats = nullptr;
  int32 count = 0;
  if (BTranslatorRoster::Default()->GetOutputFormats(static_cast<translator_id>(translator), &formats, &count) !=
      B_OK)
    return;
  for (int32 i = 0; i < count; i++) {
    if (formats[i].type == type) {
      BNodeInfo info(file);
      info.SetType(formats[i].MIME);
      return;
    }
  }
}
