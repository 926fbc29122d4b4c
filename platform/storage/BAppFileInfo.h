#pragma once

// What an executable says about itself, read from its resources
// (BResources): its signature, launch flags, version, the document types it
// opens, and icons. ziv_add_resources attaches them after linking
// (platform/storage/CMakeLists.txt); the *Resource builders below make the
// items in the form this class reads, for the tool that generates them.
//
// Resources, all with id 1 unless said otherwise (numbers little-endian):
//   'MIMS' "signature"        the signature's bytes, without a NUL
//   'APPF' "flags"            uint32 launch flags (B_SINGLE_LAUNCH, ...)
//   'APPV' "version"          uint32 major, middle, minor, variety, internal,
//                             then short_info (64 bytes) and long_info (256
//                             bytes), each NUL-terminated and NUL-padded
//   'MSGG' "supported types"  a flattened message, string field "types"
//   'PNG ' <type>, id 32/16   the 32 by 32 and 16 by 16 icons for a MIME
//                             type, as PNG; the application's own icons are
//                             those named after its signature

#include <vector>

#include "platform/storage/BMimeType.h"
#include "platform/storage/BResources.h"

class BFile;
class BBitmap;
class BMessage;

inline constexpr type_code B_PNG_ICON_TYPE = 0x504E4720;        // 'PNG '
inline constexpr type_code B_APP_SIGNATURE_TYPE = 0x4D494D53;   // 'MIMS'
inline constexpr type_code B_APP_FLAGS_TYPE = 0x41505046;       // 'APPF'
inline constexpr type_code B_VERSION_INFO_TYPE = 0x41505056;    // 'APPV'
inline constexpr type_code B_MESSAGE_TYPE_CODE = 0x4D534747;    // 'MSGG'

enum version_kind {
  B_APP_VERSION_KIND = 0,
  B_SYSTEM_VERSION_KIND = 1,
};

// The variety of a version: how far it is from a release.
enum {
  B_APPV_DEVELOPMENT = 0,
  B_APPV_ALPHA = 1,
  B_APPV_BETA = 2,
  B_APPV_GAMMA = 3,
  B_APPV_GOLDEN_MASTER = 4,
  B_APPV_FINAL = 5,
};

struct version_info {
  uint32 major;
  uint32 middle;
  uint32 minor;
  uint32 variety;
  uint32 internal;
  char short_info[64];
  char long_info[256];
};

class BAppFileInfo {
public:
  BAppFileInfo();
  explicit BAppFileInfo(BFile* file);
  ~BAppFileInfo() = default;

  status_t SetTo(BFile* file);
  status_t InitCheck() const { return fStatus; }

  // B_ENTRY_NOT_FOUND when the executable does not carry the item,
  // B_BAD_DATA when it carries a damaged one.
  // signature holds B_MIME_TYPE_LENGTH bytes.
  status_t GetSignature(char* signature) const;
  status_t GetAppFlags(uint32* flags) const;
  // Only the application's version is kept (B_APP_VERSION_KIND).
  status_t GetVersionInfo(version_info* info, version_kind kind) const;
  // Replaces types's content with the stored message.
  status_t GetSupportedTypes(BMessage* types) const;

  // Fills icon (a square bitmap of the icon's size in B_CMAP8, B_RGB32 or
  // B_RGBA32) with the executable's icon for type. B_ENTRY_NOT_FOUND when
  // the executable carries none of that size.
  status_t GetIconForType(const char* type, BBitmap* icon, icon_size which) const;
  // The application's own icon: the one for its signature.
  status_t GetIcon(BBitmap* icon, icon_size which) const;

  // The resources above, built for attaching.
  static BResources::Item SignatureResource(const char* signature);
  static BResources::Item AppFlagsResource(uint32 flags);
  static BResources::Item VersionResource(const version_info& info);
  static BResources::Item SupportedTypesResource(const BMessage& types);
  static BResources::Item IconResource(const char* type, icon_size which, std::vector<uint8> png);

private:
  BResources fResources;
  status_t fStatus;
};
