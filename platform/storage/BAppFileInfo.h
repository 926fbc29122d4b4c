#pragma once

// What an executable says about itself, read from its resources
// (BResources). Icons for a MIME type are PNG resources of type 'PNG '
// named after the type, with the icon size as the id: the type's 32 by 32
// icon is ('PNG ', 32, "application/x-..."). ziv_add_resources attaches
// them (platform/storage/CMakeLists.txt).

#include "platform/storage/BMimeType.h"
#include "platform/storage/BResources.h"

class BFile;
class BBitmap;

inline constexpr type_code B_PNG_ICON_TYPE = 0x504E4720;  // 'PNG '

class BAppFileInfo {
public:
  BAppFileInfo();
  explicit BAppFileInfo(BFile* file);
  ~BAppFileInfo() = default;

  status_t SetTo(BFile* file);
  status_t InitCheck() const { return fStatus; }

  // Fills icon (a square bitmap of the icon's size in B_CMAP8, B_RGB32 or
  // B_RGBA32) with the executable's icon for type. B_ENTRY_NOT_FOUND when
  // the executable carries none of that size.
  status_t GetIconForType(const char* type, BBitmap* icon, icon_size which) const;

private:
  BResources fResources;
  status_t fStatus;
};
