// Decoding picture files into an MImage through the translators. The file's
// stored MIME type, when it has one, is only a hint that orders the
// translators' attempts; the content decides.

#include <cstring>

#include "imaging/MImage.h"
#include "imaging/MPalette.h"
#include "imaging/Reduce.h"
#include "platform/storage/BFile.h"
#include "platform/translation/BBitmapStream.h"
#include "platform/translation/BTranslatorRoster.h"

namespace {

// The stored type attribute (user.mime_type on Linux, as BNodeInfo keeps it).
constexpr const char* kTypeAttribute = "mime_type";
constexpr size_t kTypeBufferSize = 240;

// Decodes the file into a bitmap; null when it cannot be read or decoded.
BBitmap* DecodeFile(const char* path)
{
  BFile file(path, B_READ_ONLY);
  if (file.InitCheck() != B_OK)
    return nullptr;
  BTranslatorRoster* roster = BTranslatorRoster::Default();
  BBitmapStream stream;

  char type[kTypeBufferSize];
  const ssize_t typeLength = file.ReadAttr(kTypeAttribute, type, sizeof(type) - 1);
  const char* hint = nullptr;
  if (typeLength > 0) {
    type[typeLength] = '\0';
    hint = type;
  }

  translator_info info;
  status_t status = B_NO_TRANSLATOR;
  if (hint != nullptr)
    status = roster->Identify(&file, nullptr, &info, 0, hint, B_TRANSLATOR_BITMAP);
  if (status != B_OK)
    status = roster->Identify(&file, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
  if (status != B_OK)
    return nullptr;

  if (roster->Translate(&file, &info, nullptr, &stream, B_TRANSLATOR_BITMAP, 0, hint) != B_OK)
    return nullptr;
  BBitmap* bitmap = nullptr;
  if (stream.DetachBitmap(&bitmap) != B_OK)
    return nullptr;
  return bitmap;
}

}  // namespace

bool MImage::Initialize(const char* path, long pixelBytes)
{
  Release();
  if (path == nullptr)
    return false;
  if (pixelBytes == 4) {
    BBitmap* bitmap = DecodeFile(path);
    if (bitmap == nullptr)
      return false;
    return Initialize(bitmap);
  }

  MImage decoded;
  if (!decoded.Initialize(path, 4))
    return false;
  if (!Initialize(decoded.GetWidth(), decoded.GetHeight(), pixelBytes))
    return false;
  // A decode that is not 4 bytes per pixel is left alone by the reductions
  // (their own precondition); the image then keeps its new, unset pixels.
  if (pixelBytes == 2)
    Mr_Reduce32To16(false, decoded.GetImage(), GetImage());
  else
    Mr_Reduce32To8(true, decoded.GetImage(), GetImage(), MPalette::GetSystemPalette()->GetPalette());
  return true;
}
