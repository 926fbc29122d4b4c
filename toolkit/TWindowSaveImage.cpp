// The save-image command: a submenu of every format the translators write,
// a save panel that remembers the format picked, and writing the window's
// image through that translator into the file named, with the format's
// MIME type.

#include <cstring>
#include <string>

#include "imaging/MImage.h"
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BMenu.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslationUtils.h"
#include "platform/translation/BTranslatorRoster.h"
#include "toolkit/PanelFolder.h"
#include "toolkit/TWindow.h"

namespace {

// The name must be one entry of the folder: a name with a slash, or "."
// or "..", would write somewhere else than the folder the user chose.
bool IsPlainName(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

}  // namespace

bool TWindow::AddSaveImageMenu(long menu, long position, const char* title) {
  BMenu* formats = new BMenu(title, B_ITEMS_IN_COLUMN);
  BTranslationUtils::AddTranslationItems(formats, B_TRANSLATOR_BITMAP);
  if (AddSubMenu(menu, position, formats))
    return true;
  // Not inserted: the submenu is still ours.
  delete formats;
  return false;
}

void TWindow::ShowSaveImagePanel(BMessage* formatItem) {
  int32 translator = 0, type = 0;
  if (formatItem == nullptr || formatItem->FindInt32("be:translator", &translator) != B_OK ||
      formatItem->FindInt32("be:type", &type) != B_OK)
    return;
  BMessage request('SAVE');
  request.AddInt32("be:translator", translator);
  request.AddInt32("be:type", type);
  if (fSaveImagePanel == nullptr) {
    BMessenger target(this);
    fSaveImagePanel = new BFilePanel(B_SAVE_PANEL, &target, nullptr, 0, false, nullptr, nullptr, false, true);
  }
  OpenAtRememberedFolder(fSaveImagePanel);
  // The panel keeps a copy: the format picked last is the one saved.
  fSaveImagePanel->SetMessage(&request);
  fSaveImagePanel->Show();
}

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
