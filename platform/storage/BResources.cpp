/*
 * Loads a resource archive into memory and answers lookups from that copy. SetTo for a file takes
 * the whole file when it starts with the archive magic, else looks for the section in its ELF
 * headers; either way the bytes end up in ParseArchive, which fills fItems. BuildArchive writes
 * the layout ParseArchive reads, so the two must change together. Pointers handed out by the
 * lookups point into fItems and end with the next SetTo, Unset or destruction.
 */
#include "platform/storage/BResources.h"

#include <cstring>
#include <elf.h>

#include "platform/storage/BFile.h"

// A limit far above any icon set, so a hostile header cannot make us
// allocate without bound.
static constexpr uint64 kMaxArchiveSize = 64 * 1024 * 1024;
// ParseArchive accepts exactly this number, so raising it makes archives built before unreadable.
static constexpr uint32 kArchiveVersion = 1;
// Four bytes without a closing NUL, so compare it with memcmp and a length of 4, not with string
// functions.
static const char kMagic[4] = {'Z', 'R', 'S', 'C'};

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 00
// 00 gives 513. The casts come before the shifts because a plain uint8 would be shifted as a
// signed int.
static uint32 get_u32(const uint8* p)
{
  return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 | static_cast<uint32>(p[2]) << 16
         | static_cast<uint32>(p[3]) << 24;
}

static void put_u32(std::vector<uint8>* out, uint32 value)
{
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8>(value >> (8 * i)));
}

// Names must not contain a NUL, as ParseArchive would refuse the archive. One item with a 2-byte
// name and 3 bytes of data makes 12 + 16 + 2 + 3 = 33 bytes.
std::vector<uint8> BResources::BuildArchive(const std::vector<Item>& items)
{
  std::vector<uint8> out(kMagic, kMagic + 4);
  put_u32(&out, kArchiveVersion);
  put_u32(&out, static_cast<uint32>(items.size()));
  for (const Item& item : items) {
    put_u32(&out, item.type);
    put_u32(&out, static_cast<uint32>(item.id));
    put_u32(&out, static_cast<uint32>(item.name.size()));
    put_u32(&out, static_cast<uint32>(item.data.size()));
    out.insert(out.end(), item.name.begin(), item.name.end());
    out.insert(out.end(), item.data.begin(), item.data.end());
  }
  return out;
}

status_t BResources::ParseArchive(const uint8* data, size_t size, std::vector<Item>* items)
{
  // The 12 bytes are magic, version and count. Testing the size before memcmp keeps short input
  // from being read past its end.
  if (data == nullptr || items == nullptr || size < 12 || memcmp(data, kMagic, 4) != 0)
    return B_BAD_DATA;
  if (get_u32(data + 4) != kArchiveVersion)
    return B_BAD_DATA;
  uint32 count = get_u32(data + 8);
  size_t pos = 12;
  // Every item needs at least its 16-byte header.
  if (count > (size - pos) / 16)
    return B_BAD_DATA;
  // Items are gathered here and handed over only after the last check, so a failure leaves the
  // caller's vector as it was.
  std::vector<Item> parsed;
  // count is already bounded by the bytes present: a 44-byte archive reserves at most (44 - 12) /
  // 16 = 2 items.
  parsed.reserve(count);
  for (uint32 i = 0; i < count; ++i) {
    // Needed again for each item, since earlier names and data have used up bytes that the check
    // on count had allowed for.
    if (size - pos < 16)
      return B_BAD_DATA;
    Item item;
    item.type = get_u32(data + pos);
    item.id = static_cast<int32>(get_u32(data + pos + 4));
    uint32 nameLength = get_u32(data + pos + 8);
    uint32 dataLength = get_u32(data + pos + 12);
    pos += 16;
    // pos never passes size, so the subtraction cannot wrap, while pos + nameLength could where
    // size_t has 32 bits.
    if (nameLength > size - pos)
      return B_BAD_DATA;
    item.name.assign(reinterpret_cast<const char*>(data + pos), nameLength);
    pos += nameLength;
    if (dataLength > size - pos)
      return B_BAD_DATA;
    item.data.assign(data + pos, data + pos + dataLength);
    pos += dataLength;
    // Names are looked up and handed out as C strings, which would end at an inner NUL.
    if (item.name.find('\0') != std::string::npos)
      return B_BAD_DATA;
    parsed.push_back(std::move(item));
  }
  // Leftover bytes count as damage, so the section must be exactly as long as the archive; one
  // with no items is 12 bytes.
  if (pos != size)
    return B_BAD_DATA;
  *items = std::move(parsed);
  return B_OK;
}

BResources::BResources() : fStatus(B_NO_INIT) {}

BResources::BResources(BFile* file) : fStatus(B_NO_INIT)
{
  SetTo(file);
}

void BResources::Unset()
{
  fItems.clear();
  fStatus = B_NO_INIT;
}

status_t BResources::SetTo(const void* archive, size_t size)
{
  Unset();
  if (archive == nullptr)
    return fStatus = B_BAD_VALUE;
  return fStatus = ParseArchive(static_cast<const uint8*>(archive), size, &fItems);
}

// A short read counts as a failure, so callers never work on a partly filled buffer.
static bool read_at(BFile* file, uint64 offset, void* buffer, size_t size)
{
  return file->ReadAt(static_cast<off_t>(offset), buffer, size) == static_cast<ssize_t>(size);
}

// Finds the resource section of a 64-bit little-endian ELF file. Every
// offset and size of the headers is checked against the file's size.
static status_t find_section(BFile* file, uint64 fileSize, uint64* offset, uint64* size)
{
  Elf64_Ehdr header;
  if (fileSize < sizeof(header) || !read_at(file, 0, &header, sizeof(header)))
    return B_BAD_DATA;
  // The structs are filled straight from the file, so only files with this class, byte order and
  // header size match their layout.
  if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
      || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
    return B_BAD_DATA;
  uint64 count = header.e_shnum;
  uint64 namesIndex = header.e_shstrndx;
  // No section table means no resources, not damage. The upper bound also keeps the subtraction
  // from fileSize below from wrapping.
  if (header.e_shoff == 0 || header.e_shoff > fileSize)
    return B_ENTRY_NOT_FOUND;
  Elf64_Shdr first;
  if (!read_at(file, header.e_shoff, &first, sizeof(first)))
    return B_BAD_DATA;
  // Very many sections, or a names index past the small field, are kept in
  // the first section header.
  if (count == 0)
    count = first.sh_size;
  if (namesIndex == SHN_XINDEX)
    namesIndex = first.sh_link;
  // Dividing avoids a product that could wrap, as count may be a 64-bit value from the file. With
  // 640 bytes left, at most 10 headers of 64 bytes fit. The index test also rejects a count of 0.
  if (count > (fileSize - header.e_shoff) / sizeof(Elf64_Shdr) || namesIndex >= count)
    return B_BAD_DATA;

  std::vector<Elf64_Shdr> sections(count);
  if (!read_at(file, header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)))
    return B_BAD_DATA;
  const Elf64_Shdr& names = sections[namesIndex];
  if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset || names.sh_size > kMaxArchiveSize)
    return B_BAD_DATA;
  std::vector<char> table(names.sh_size);
  if (!table.empty() && !read_at(file, names.sh_offset, table.data(), table.size()))
    return B_BAD_DATA;

  // The closing NUL is part of the comparison, 10 bytes in all, so a longer name that merely
  // starts the same does not match.
  const size_t wanted = strlen(BResources::kSectionName) + 1;
  for (const Elf64_Shdr& section : sections) {
    // A name offset outside the table only skips that section; the search goes on.
    if (section.sh_name >= table.size() || table.size() - section.sh_name < wanted)
      continue;
    if (memcmp(table.data() + section.sh_name, BResources::kSectionName, wanted) != 0)
      continue;
    // A SHT_NOBITS section takes up no bytes in the file, so there is nothing to read. The first
    // section with the name decides: if it is unusable, no later one is tried.
    if (section.sh_type == SHT_NOBITS || section.sh_offset > fileSize
        || section.sh_size > fileSize - section.sh_offset || section.sh_size > kMaxArchiveSize)
      return B_BAD_DATA;
    *offset = section.sh_offset;
    *size = section.sh_size;
    return B_OK;
  }
  return B_ENTRY_NOT_FOUND;
}

// The file is used only during this call, since the items are copied out of it.
status_t BResources::SetTo(BFile* file)
{
  Unset();
  if (file == nullptr)
    return fStatus = B_BAD_VALUE;
  if (file->InitCheck() != B_OK)
    return fStatus = file->InitCheck();
  off_t fileSize = 0;
  status_t status = file->GetSize(&fileSize);
  if (status != B_OK)
    return fStatus = status;

  uint8 magic[4] = {};
  uint64 offset = 0, size = 0;
  if (fileSize >= 4 && read_at(file, 0, magic, 4) && memcmp(magic, kMagic, 4) == 0) {
    // find_section applies the same limit, so the buffer below is bounded on both routes.
    if (static_cast<uint64>(fileSize) > kMaxArchiveSize)
      return fStatus = B_BAD_DATA;
    size = static_cast<uint64>(fileSize);
  } else {
    status = find_section(file, static_cast<uint64>(fileSize), &offset, &size);
    if (status != B_OK)
      return fStatus = status;
  }
  std::vector<uint8> archive(size);
  // An empty section skips the read and is then refused by ParseArchive as too short.
  if (size > 0 && !read_at(file, offset, archive.data(), archive.size()))
    return fStatus = B_IO_ERROR;
  return fStatus = ParseArchive(archive.data(), archive.size(), &fItems);
}

// Searches in archive order, so among items with the same type and id the first one wins.
const BResources::Item* BResources::Find(type_code type, int32 id) const
{
  for (const Item& item : fItems) {
    if (item.type == type && item.id == id)
      return &item;
  }
  return nullptr;
}

const BResources::Item* BResources::Find(type_code type, const char* name) const
{
  if (name == nullptr)
    return nullptr;
  for (const Item& item : fItems) {
    if (item.type == type && item.name == name)
      return &item;
  }
  return nullptr;
}

bool BResources::HasResource(type_code type, int32 id) const
{
  return Find(type, id) != nullptr;
}

bool BResources::HasResource(type_code type, const char* name) const
{
  return Find(type, name) != nullptr;
}

// When nothing matches, *size is left untouched. An item without bytes may also give NULL, as an
// empty vector's data() can, so use HasResource to tell empty from missing.
const void* BResources::LoadResource(type_code type, int32 id, size_t* size) const
{
  const Item* item = Find(type, id);
  if (item == nullptr)
    return nullptr;
  if (size != nullptr)
    *size = item->data.size();
  return item->data.data();
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* size) const
{
  const Item* item = Find(type, name);
  if (item == nullptr)
    return nullptr;
  if (size != nullptr)
    *size = item->data.size();
  return item->data.data();
}

// Reaches items that share type and id but differ in name, which the id lookup cannot tell apart.
// A null name matches nothing; it does not stand for any name.
const void* BResources::LoadResource(type_code type, int32 id, const char* name, size_t* size) const
{
  if (name == nullptr)
    return nullptr;
  for (const Item& item : fItems) {
    if (item.type == type && item.id == id && item.name == name) {
      if (size != nullptr)
        *size = item.data.size();
      return item.data.data();
    }
  }
  return nullptr;
}

// Indexes follow archive order, so counting up from 0 until false visits each item. Null output
// pointers are skipped, and on false none is written.
bool BResources::GetResourceInfo(int32 index, type_code* type, int32* id, const char** name, size_t* size) const
{
  if (index < 0 || index >= CountResources())
    return false;
  const Item& item = fItems[static_cast<size_t>(index)];
  if (type != nullptr)
    *type = item.type;
  if (id != nullptr)
    *id = item.id;
  if (name != nullptr)
    *name = item.name.c_str();
  if (size != nullptr)
    *size = item.data.size();
  return true;
}
