#pragma once

// Read-only access to the resources an executable carries: typed, numbered
// and named blobs (icons, for example). They are stored as one resource
// archive in the ELF section ".ziv_rsrc", which survives strip and is never
// loaded into memory when the program runs. The archive is attached after
// linking with the CMake function ziv_add_resources (platform/storage); a
// file that is itself a bare archive is read the same way.
//
// Archive layout, all integers little-endian:
//   "ZRSC"  uint32 version (1)  uint32 count
//   count times:  uint32 type  int32 id  uint32 nameLength  uint32 dataLength
//                 name bytes (no NUL)  data bytes
// Every length is checked against the bytes that remain; a damaged archive
// is refused whole (B_BAD_DATA), never half read.

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class BFile;

class BResources {
public:
  BResources();
  explicit BResources(BFile* file);
  ~BResources() = default;

  status_t SetTo(BFile* file);
  // Reads an archive from memory (the bytes are copied).
  status_t SetTo(const void* archive, size_t size);
  void Unset();
  status_t InitCheck() const { return fStatus; }

  int32 CountResources() const { return static_cast<int32>(fItems.size()); }
  bool HasResource(type_code type, int32 id) const;
  bool HasResource(type_code type, const char* name) const;
  // The data stays owned by this object; NULL when there is no such
  // resource.
  const void* LoadResource(type_code type, int32 id, size_t* size) const;
  const void* LoadResource(type_code type, const char* name, size_t* size) const;
  // The resource with this type, id and name.
  const void* LoadResource(type_code type, int32 id, const char* name, size_t* size) const;
  bool GetResourceInfo(int32 index, type_code* type, int32* id, const char** name, size_t* size) const;

  // Builds an archive of the given items (used by the attaching tool).
  struct Item {
    type_code type;
    int32 id;
    std::string name;
    std::vector<uint8> data;
  };
  static std::vector<uint8> BuildArchive(const std::vector<Item>& items);
  // Parses an archive; B_BAD_DATA when it is damaged.
  static status_t ParseArchive(const uint8* data, size_t size, std::vector<Item>* items);

  // The section name and archive magic.
  static constexpr const char* kSectionName = ".ziv_rsrc";

private:
  const Item* Find(type_code type, int32 id) const;
  const Item* Find(type_code type, const char* name) const;

  std::vector<Item> fItems;
  status_t fStatus;
};
