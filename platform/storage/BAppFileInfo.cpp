#include "platform/storage/BAppFileInfo.h"

#include "platform/storage/BFile.h"
#include "platform/storage/IconData.h"

BAppFileInfo::BAppFileInfo() : fStatus(B_NO_INIT) {}

BAppFileInfo::BAppFileInfo(BFile* file) : fStatus(B_NO_INIT)
{
  SetTo(file);
}

status_t BAppFileInfo::SetTo(BFile* file)
{
  if (file == nullptr)
    return fStatus = B_BAD_VALUE;
  if (file->InitCheck() != B_OK)
    return fStatus = file->InitCheck();
  // An executable without resources is still a valid file to ask; it
  // simply has no icons.
  status_t status = fResources.SetTo(file);
  if (status != B_OK && status != B_ENTRY_NOT_FOUND)
    return fStatus = status;
  return fStatus = B_OK;
}

status_t BAppFileInfo::GetIconForType(const char* type, BBitmap* icon, icon_size which) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (type == nullptr || icon == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON))
    return B_BAD_VALUE;
  size_t size = 0;
  const void* png = fResources.LoadResource(B_PNG_ICON_TYPE, which, type, &size);
  if (png == nullptr)
    return B_ENTRY_NOT_FOUND;
  return decode_icon_png(png, size, which, icon);
}
