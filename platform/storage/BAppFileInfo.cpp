/*
 * Reads what an executable says about itself out of its resources, and builds the same resources
 * for a tool to attach. SetTo loads the resources and leaves its result in fStatus, which the
 * getters test before they look anything up. A getter finds its item by type, id and name, then
 * checks the stored bytes before it reports B_OK. The static builders need no object; their ids,
 * names and byte layout must stay in step with the getters, or items written by one side are not
 * found or are refused by the other.
 */
#include "platform/storage/BAppFileInfo.h"

#include <cstring>

#include "platform/app/BMessage.h"
#include "platform/storage/BFile.h"
#include "platform/storage/IconData.h"

namespace {

// Adds up the stored fields, 20 + 64 + 256 = 340 bytes, so the record's size does not hang on how
// the compiler lays out version_info.
constexpr size_t kVersionSize = 5 * 4 + sizeof(version_info::short_info) + sizeof(version_info::long_info);

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutUint32(std::vector<uint8>* out, uint32 value)
{
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8>(value >> (8 * i)));
}

// Reverses PutUint32 and needs four readable bytes at in, so callers check the item's size first.
// Reading by bytes also spares the data any alignment.
uint32 GetUint32(const uint8* in)
{
  // Each byte is widened before its shift; a plain uint8 would be promoted to a signed int, which
  // a shift by 24 can overflow.
  return static_cast<uint32>(in[0]) | static_cast<uint32>(in[1]) << 8 | static_cast<uint32>(in[2]) << 16
         | static_cast<uint32>(in[3]) << 24;
}

// A text field of the version record must end within its bytes.
bool CopyText(const uint8* in, size_t size, char* out)
{
  // Without a NUL inside the field, a later strlen on the copied text would run past its end.
  if (memchr(in, '\0', size) == nullptr)
    return false;
  memcpy(out, in, size);
  return true;
}

}  // namespace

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

status_t BAppFileInfo::GetSignature(char* signature) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (signature == nullptr)
    return B_BAD_VALUE;
  size_t size = 0;
  const void* data = fResources.LoadResource(B_APP_SIGNATURE_TYPE, 1, "signature", &size);
  if (data == nullptr)
    return B_ENTRY_NOT_FOUND;
  // The longest signature accepted is B_MIME_TYPE_LENGTH - 1 bytes, which leaves room for the NUL
  // added below. A NUL among the stored bytes would silently shorten the string, so it counts as
  // damage.
  if (size >= static_cast<size_t>(B_MIME_TYPE_LENGTH) || memchr(data, '\0', size) != nullptr)
    return B_BAD_DATA;
  memcpy(signature, data, size);
  signature[size] = '\0';
  // The buffer is already filled when this check fails, so callers must go by the status and not
  // by the text.
  return BMimeType::IsValid(signature) ? B_OK : B_BAD_DATA;
}

status_t BAppFileInfo::GetAppFlags(uint32* flags) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (flags == nullptr)
    return B_BAD_VALUE;
  size_t size = 0;
  const void* data = fResources.LoadResource(B_APP_FLAGS_TYPE, 1, "flags", &size);
  if (data == nullptr)
    return B_ENTRY_NOT_FOUND;
  if (size != 4)
    return B_BAD_DATA;
  *flags = GetUint32(static_cast<const uint8*>(data));
  return B_OK;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (info == nullptr || (kind != B_APP_VERSION_KIND && kind != B_SYSTEM_VERSION_KIND))
    return B_BAD_VALUE;
  // The system kind is a legal argument with nothing stored for it, hence "not found" and not "bad
  // value".
  if (kind != B_APP_VERSION_KIND)
    return B_ENTRY_NOT_FOUND;
  size_t size = 0;
  const uint8* data = static_cast<const uint8*>(fResources.LoadResource(B_VERSION_INFO_TYPE, 1, "version", &size));
  if (data == nullptr)
    return B_ENTRY_NOT_FOUND;
  if (size != kVersionSize)
    return B_BAD_DATA;
  // Filled locally first, so a record with an unterminated text leaves the caller's info
  // untouched.
  version_info read;
  read.major = GetUint32(data);
  read.middle = GetUint32(data + 4);
  read.minor = GetUint32(data + 8);
  read.variety = GetUint32(data + 12);
  read.internal = GetUint32(data + 16);
  // The texts follow the five numbers: short_info at byte 20, long_info at byte 84.
  const uint8* text = data + 20;
  if (!CopyText(text, sizeof(read.short_info), read.short_info)
      || !CopyText(text + sizeof(read.short_info), sizeof(read.long_info), read.long_info))
    return B_BAD_DATA;
  *info = read;
  return B_OK;
}

status_t BAppFileInfo::GetSupportedTypes(BMessage* types) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (types == nullptr)
    return B_BAD_VALUE;
  size_t size = 0;
  const void* data = fResources.LoadResource(B_MESSAGE_TYPE_CODE, 1, "supported types", &size);
  if (data == nullptr)
    return B_ENTRY_NOT_FOUND;
  // Unflattened into a local message, so damaged data does not disturb what types held.
  BMessage read;
  if (read.Unflatten(static_cast<const char*>(data), static_cast<ssize_t>(size)) != B_OK)
    return B_BAD_DATA;
  *types = read;
  return B_OK;
}

status_t BAppFileInfo::GetIconForType(const char* type, BBitmap* icon, icon_size which) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (type == nullptr || icon == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON))
    return B_BAD_VALUE;
  size_t size = 0;
  // The icon size serves as the resource id and the MIME type as its name, so one type can carry
  // an icon of each size.
  const void* png = fResources.LoadResource(B_PNG_ICON_TYPE, which, type, &size);
  if (png == nullptr)
    return B_ENTRY_NOT_FOUND;
  return decode_icon_png(png, size, which, icon);
}

// Any failure to get the signature is returned as it is: an executable without one has no icon of
// its own here, even if it carries icons for other types.
status_t BAppFileInfo::GetIcon(BBitmap* icon, icon_size which) const
{
  char signature[B_MIME_TYPE_LENGTH];
  status_t status = GetSignature(signature);
  if (status != B_OK)
    return status;
  return GetIconForType(signature, icon, which);
}

BResources::Item BAppFileInfo::SignatureResource(const char* signature)
{
  // The NUL is left out on purpose, because GetSignature refuses a stored one.
  std::vector<uint8> bytes(signature, signature + strlen(signature));
  return {B_APP_SIGNATURE_TYPE, 1, "signature", std::move(bytes)};
}

BResources::Item BAppFileInfo::AppFlagsResource(uint32 flags)
{
  std::vector<uint8> bytes;
  PutUint32(&bytes, flags);
  return {B_APP_FLAGS_TYPE, 1, "flags", std::move(bytes)};
}

BResources::Item BAppFileInfo::VersionResource(const version_info& info)
{
  std::vector<uint8> bytes;
  for (uint32 value : {info.major, info.middle, info.minor, info.variety, info.internal})
    PutUint32(&bytes, value);
  // Padded with NULs whatever the caller left behind the texts.
  char shortInfo[sizeof(info.short_info)] = {};
  char longInfo[sizeof(info.long_info)] = {};
  // At most 63 and 255 characters are copied, so the last byte of each field stays zero from the
  // initialiser. Longer texts are cut, and CopyText finds its NUL.
  strncpy(shortInfo, info.short_info, sizeof(shortInfo) - 1);
  strncpy(longInfo, info.long_info, sizeof(longInfo) - 1);
  bytes.insert(bytes.end(), shortInfo, shortInfo + sizeof(shortInfo));
  bytes.insert(bytes.end(), longInfo, longInfo + sizeof(longInfo));
  return {B_VERSION_INFO_TYPE, 1, "version", std::move(bytes)};
}

BResources::Item BAppFileInfo::SupportedTypesResource(const BMessage& types)
{
  std::vector<uint8> bytes(static_cast<size_t>(types.FlattenedSize()));
  types.Flatten(reinterpret_cast<char*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
  return {B_MESSAGE_TYPE_CODE, 1, "supported types", std::move(bytes)};
}

BResources::Item BAppFileInfo::IconResource(const char* type, icon_size which, std::vector<uint8> png)
{
  return {B_PNG_ICON_TYPE, static_cast<int32>(which), type, std::move(png)};
}
