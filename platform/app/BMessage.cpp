/*
 * Holds a message as a command code plus a list of named, typed fields, and turns it into a byte
 * stream and back. The typed Add and Replace methods encode a value and end in AddValue or
 * ReplaceValue; the Find methods go through FindValue, most of the fixed-size ones by way of
 * FindFixed, and decode. Flatten writes a header and then the stored bytes in field order. Both
 * forms of Unflatten end in UnflattenBody, which checks the input while building a separate
 * message, so a failed read leaves the target as it was. Nested messages are stored flattened and
 * parsed again when they are looked up. Nothing here locks, so threads that share a message must
 * coordinate outside it.
 */
#include "platform/app/BMessage.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

// Each value is kept as its own byte buffer in the flattened encoding, so
// Flatten copies bytes, Find decodes them, and a string's buffer (with its
// NUL) can be handed out by FindString. Values of one field live in one
// vector; adding a value moves the small buffer headers, never the bytes.
struct BMessage::Field {
  // Unique within a message and 1 to 255 bytes long. AddValue and UnflattenBody both keep to this,
  // and FindField relies on it by stopping at the first match.
  std::string name;
  type_code type;
  // When set, every value in the field has the size of the first one; AddValue and ReplaceValue
  // refuse any other size.
  bool fixedSize;
  // Not empty once the field is in a message: AddValue creates the field with a value, RemoveData
  // drops the field along with its last value, and UnflattenBody refuses a count of zero.
  std::vector<std::vector<char>> values;
};

namespace {

// The first four bytes of every flattened message. Both forms of Unflatten, and the check for
// nested messages, refuse anything else.
constexpr char kMagic[4] = {'Z', 'v', 'M', 's'};
// Compared for equality when reading, so raising it makes all data flattened with the earlier
// number unreadable.
constexpr uint16 kVersion = 1;
// Header layout: magic at 0, version at 4, a zero uint16 at 6, the what code at 8 and the body
// size at 12. The body size leaves out these 16 bytes.
constexpr size_t kHeaderSize = 16;
// Counted in bytes, without the terminating NUL.
constexpr size_t kMaxNameLength = 255;
// Bounds the recursion in UnflattenBody, so that deeply nested input cannot exhaust the stack. The
// outermost message is depth 0 and the deepest one accepted is depth 31.
constexpr int kMaxDepth = 32;
// What one field needs at least: type, name length, a 1-byte name, value
// count, and one value's size.
constexpr size_t kMinFieldSize = 4 + 4 + 1 + 4 + 4;

// Low byte first whatever the byte order of the machine, so that flattened messages can be
// exchanged between machines.
void PutU16(char* out, uint16 v)
{
  out[0] = char(v & 0xff);
  out[1] = char(v >> 8);
}

// Low byte first: 0x01020304 is written as 04 03 02 01.
void PutU32(char* out, uint32 v)
{
  for (int i = 0; i < 4; i++)
    out[i] = char((v >> (8 * i)) & 0xff);
}

// Each byte goes through uint8 first. Where char is signed, a byte of 0xff would otherwise widen
// to -1 and set the upper bits of the result.
uint16 GetU16(const char* in)
{
  return uint16(uint8(in[0]) | (uint8(in[1]) << 8));
}

uint32 GetU32(const char* in)
{
  uint32 v = 0;
  for (int i = 0; i < 4; i++)
    v |= uint32(uint8(in[i])) << (8 * i);
  return v;
}

uint64 GetU64(const char* in)
{
  uint64 v = 0;
  for (int i = 0; i < 8; i++)
    v |= uint64(uint8(in[i])) << (8 * i);
  return v;
}

void AppendU32(std::vector<char>& out, uint32 v)
{
  char b[4];
  PutU32(b, v);
  out.insert(out.end(), b, b + 4);
}

// Copying with memcpy keeps the exact bit pattern, including NaNs and negative zero, and avoids
// the undefined behaviour of reading a float through an integer pointer.
uint32 FloatBits(float f)
{
  uint32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

float BitsFloat(uint32 v)
{
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The size every value of a fixed-size type must have; 0 for types of
// variable size.
size_t FixedSizeOf(type_code type)
{
  switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
    case B_UINT8_TYPE:
    case B_CHAR_TYPE:
      return 1;
    case B_INT16_TYPE:
    case B_UINT16_TYPE:
      return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
    case B_RGB_COLOR_TYPE:
      return 4;
    case B_INT64_TYPE:
    case B_UINT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINTER_TYPE:
    case B_POINT_TYPE:
    case B_OFF_T_TYPE:
    case B_SIZE_T_TYPE:
    case B_SSIZE_T_TYPE:
    case B_TIME_TYPE:
      return 8;
    case B_RECT_TYPE:
      return 16;
    default:
      return 0;
  }
}

// Writes a length and the bytes for the directory, then the same for the name, with no NULs.
// Directory "/a" and name "b" give 4 + 2 + 4 + 1 = 11 bytes.
std::vector<char> EncodeRef(const entry_ref& ref)
{
  std::vector<char> out;
  out.reserve(8 + ref.directory.size() + ref.name.size());
  AppendU32(out, uint32(ref.directory.size()));
  out.insert(out.end(), ref.directory.begin(), ref.directory.end());
  AppendU32(out, uint32(ref.name.size()));
  out.insert(out.end(), ref.name.begin(), ref.name.end());
  return out;
}

// Reads what EncodeRef wrote and accepts it only when the two lengths account for every byte. For
// the 11 bytes of "/a" and "b", the directory length 2 must be at most 3, and the name length,
// found at offset 6, must be exactly 1. A null ref asks for the check alone. The ref is assigned
// only after both checks, so a failure leaves it unchanged.
bool DecodeRef(const std::vector<char>& in, entry_ref* ref)
{
  size_t size = in.size();
  // Both length words must fit; this also keeps size - 8 below from wrapping around.
  if (size < 8)
    return false;
  size_t dirLength = GetU32(in.data());
  // Subtracting from size, rather than adding to the length that was read, cannot overflow. Once
  // this passes, the second length word lies inside the buffer.
  if (dirLength > size - 8)
    return false;
  size_t nameLength = GetU32(in.data() + 4 + dirLength);
  if (nameLength != size - 8 - dirLength)
    return false;
  if (ref) {
    ref->directory.assign(in.data() + 4, dirLength);
    ref->name.assign(in.data() + 8 + dirLength, nameLength);
  }
  return true;
}

// Checks that a value read from outside has the form its type needs.
bool ValueIsWellFormed(type_code type, const char* data, size_t size)
{
  size_t fixed = FixedSizeOf(type);
  if (fixed != 0)
    return size == fixed;
  switch (type) {
    case B_STRING_TYPE:
      // FindString hands this buffer out as a C string, so the last byte has to be the NUL.
      return size >= 1 && data[size - 1] == '\0';
    case B_REF_TYPE:
      return DecodeRef(std::vector<char>(data, data + size), nullptr);
    default:
      return true;
  }
}

// The limit matches the one UnflattenBody applies, so a name accepted here can be read back after
// flattening.
bool NameIsValid(const char* name)
{
  return name != nullptr && name[0] != '\0' && std::strlen(name) <= kMaxNameLength;
}

// Reads as much as the stream gives, up to want bytes, growing the buffer
// as data actually arrives, so a header that lies about its size costs no
// more memory than the bytes really sent.
status_t ReadGrowing(BDataIO* stream, std::vector<char>& out, size_t want)
{
  constexpr size_t kChunk = 64 * 1024;
  size_t have = 0;
  while (have < want) {
    // For want = 150000 the buffer grows by 65536, 65536 and 18928 bytes when each read is filled.
    // A short read only moves have forward, and the next step is worked out from there.
    size_t step = want - have < kChunk ? want - have : kChunk;
    out.resize(have + step);
    ssize_t n = stream->Read(out.data() + have, step);
    if (n < 0)
      return status_t(n);
    // The stream ended before want bytes arrived; a truncated message is an error, not a shorter
    // message.
    if (n == 0)
      return B_IO_ERROR;
    have += size_t(n);
  }
  // Matters when want is 0: the loop has not run, and anything out held before is dropped.
  out.resize(have);
  return B_OK;
}

}  // namespace

// The constructors and the destructor are defined here because Field is complete only in this
// file, and the unique_ptrs in fFields need the complete type to delete it.
BMessage::BMessage() = default;

BMessage::BMessage(uint32 command) : what(command) {}

BMessage::BMessage(const BMessage& other)
{
  *this = other;
}

// Makes a deep copy: each Field is cloned, so the two messages share no buffers. Pointers that
// FindString or FindData gave out for the old contents become invalid.
BMessage& BMessage::operator=(const BMessage& other)
{
  // Spares a pointless copy, which would also invalidate pointers already handed out from this
  // message.
  if (this == &other)
    return *this;
  what = other.what;
  std::vector<std::unique_ptr<Field>> fields;
  fields.reserve(other.fFields.size());
  for (auto& field : other.fFields)
    fields.push_back(std::make_unique<Field>(*field));
  fFields = std::move(fields);
  fWasDropped = other.fWasDropped;
  fDropPoint = other.fDropPoint;
  fDropOffset = other.fDropOffset;
  return *this;
}

BMessage::~BMessage() = default;

// Searches linearly in the order the fields were added. The result stays valid while other fields
// are added, since fFields holds pointers to the fields, but not after this field is removed.
BMessage::Field* BMessage::FindField(const char* name)
{
  if (name == nullptr)
    return nullptr;
  for (auto& field : fFields)
    if (field->name == name)
      return field.get();
  return nullptr;
}

// Shares the search with the non-const version, which changes nothing; the result is const again
// for the caller.
const BMessage::Field* BMessage::FindField(const char* name) const
{
  return const_cast<BMessage*>(this)->FindField(name);
}

// Index counts only the fields of the requested type. With fields a (int32), b (string) and c
// (int32), index 1 of B_INT32_TYPE finds c, index 2 gives B_BAD_INDEX, and asking for floats gives
// B_BAD_TYPE. The name returned points into the message and lasts as long as the field does.
status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
  if (index < 0)
    return B_BAD_INDEX;
  int32 seen = 0;
  bool anyOfType = false;
  for (auto& field : fFields) {
    if (typeRequested != B_ANY_TYPE && field->type != typeRequested)
      continue;
    anyOfType = true;
    if (seen++ == index) {
      if (nameFound)
        *nameFound = field->name.c_str();
      if (typeFound)
        *typeFound = field->type;
      if (countFound)
        *countFound = int32(field->values.size());
      return B_OK;
    }
  }
  // Tells "not that many of this type" from "none of this type at all". An empty message gives
  // B_BAD_TYPE even for B_ANY_TYPE.
  return anyOfType ? B_BAD_INDEX : B_BAD_TYPE;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
  if (name == nullptr)
    return B_BAD_VALUE;
  const Field* field = FindField(name);
  if (!field)
    return B_NAME_NOT_FOUND;
  if (typeFound)
    *typeFound = field->type;
  if (countFound)
    *countFound = int32(field->values.size());
  return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
  if (name == nullptr)
    return B_BAD_VALUE;
  const Field* field = FindField(name);
  if (!field)
    return B_NAME_NOT_FOUND;
  if (typeFound)
    *typeFound = field->type;
  if (fixedSize)
    *fixedSize = field->fixedSize;
  return B_OK;
}

// Gives the range of the indexed GetInfo: for the same type, indexes from 0 up to this count minus
// 1 succeed.
int32 BMessage::CountNames(type_code type) const
{
  int32 count = 0;
  for (auto& field : fFields)
    if (type == B_ANY_TYPE || field->type == type)
      count++;
  return count;
}

bool BMessage::IsEmpty() const
{
  return fFields.empty();
}

// Removes the fields only; the what code and the drop information stay.
status_t BMessage::MakeEmpty()
{
  fFields.clear();
  return B_OK;
}

// The fields behind the removed one move up, so a loop that removes names while it walks GetInfo
// by index must not advance the index after a removal.
status_t BMessage::RemoveName(const char* name)
{
  if (name == nullptr)
    return B_BAD_VALUE;
  for (auto it = fFields.begin(); it != fFields.end(); ++it)
    if ((*it)->name == name) {
      fFields.erase(it);
      return B_OK;
    }
  return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
  if (name == nullptr)
    return B_BAD_VALUE;
  Field* field = FindField(name);
  if (!field)
    return B_NAME_NOT_FOUND;
  if (index < 0 || size_t(index) >= field->values.size())
    return B_BAD_INDEX;
  // Removing the last value removes the field too, so its name can afterwards be added again with
  // another type.
  if (field->values.size() == 1)
    return RemoveName(name);
  field->values.erase(field->values.begin() + index);
  return B_OK;
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
  const std::vector<char>* value;
  return FindValue(name, type, index, &value) == B_OK;
}

// The common lookup behind the Find methods and HasData. Checks run from name to type to index, so
// the status names the first thing that did not match. The result points into the message and is
// valid until that value is replaced or removed.
status_t BMessage::FindValue(const char* name, type_code type, int32 index,
                             const std::vector<char>** value) const
{
  if (name == nullptr)
    return B_BAD_VALUE;
  const Field* field = FindField(name);
  if (!field)
    return B_NAME_NOT_FOUND;
  if (type != B_ANY_TYPE && field->type != type)
    return B_BAD_TYPE;
  if (index < 0 || size_t(index) >= field->values.size())
    return B_BAD_INDEX;
  *value = &field->values[size_t(index)];
  return B_OK;
}

// The common end of the Add methods. The first value of a name fixes the field's type and its
// fixed-size flag; for later values the type must match and the fixedSize argument is ignored. The
// bytes are copied, so the caller keeps its buffer.
status_t BMessage::AddValue(const char* name, type_code type, const void* data, size_t size, bool fixedSize)
{
  if (!NameIsValid(name) || type == B_ANY_TYPE || (data == nullptr && size > 0))
    return B_BAD_VALUE;
  // The flattened form stores each value's size in 32 bits.
  if (size > UINT32_MAX)
    return B_BAD_VALUE;
  const char* bytes = static_cast<const char*>(data);
  Field* field = FindField(name);
  if (field) {
    if (field->type != type)
      return B_BAD_TYPE;
    if (field->fixedSize && !field->values.empty() && field->values[0].size() != size)
      return B_BAD_VALUE;
    field->values.emplace_back(bytes, bytes + size);
    return B_OK;
  }
  auto added = std::make_unique<Field>();
  added->name = name;
  added->type = type;
  added->fixedSize = fixedSize;
  added->values.emplace_back(bytes, bytes + size);
  fFields.push_back(std::move(added));
  return B_OK;
}

// Overwrites one value in place; the index must exist already, and the field keeps its type and
// position. Pointers handed out earlier for this value become invalid, since assign may move the
// buffer.
status_t BMessage::ReplaceValue(const char* name, type_code type, int32 index, const void* data, size_t size)
{
  if (name == nullptr || (data == nullptr && size > 0) || size > UINT32_MAX)
    return B_BAD_VALUE;
  Field* field = FindField(name);
  if (!field)
    return B_NAME_NOT_FOUND;
  if (field->type != type)
    return B_BAD_TYPE;
  if (index < 0 || size_t(index) >= field->values.size())
    return B_BAD_INDEX;
  if (field->fixedSize && field->values[size_t(index)].size() != size)
    return B_BAD_VALUE;
  const char* bytes = static_cast<const char*>(data);
  field->values[size_t(index)].assign(bytes, bytes + size);
  return B_OK;
}

// Copies a value out only when its stored size is exactly what the caller decodes. On any failure
// out is left untouched, and the typed Find methods pass that on to their callers.
status_t BMessage::FindFixed(const char* name, type_code type, int32 index, void* out, size_t size) const
{
  const std::vector<char>* value;
  status_t status = FindValue(name, type, index, &value);
  if (status != B_OK)
    return status;
  if (out == nullptr)
    return B_BAD_VALUE;
  if (value->size() != size)
    return B_BAD_DATA;
  std::memcpy(out, value->data(), size);
  return B_OK;
}

// Raw data ---------------------------------------------------------------

namespace {

// Values given raw pass the same checks as flattened ones, so that a
// message never holds a value that Find cannot decode or that Unflatten
// refuses. NULL with no bytes is the empty value, checked like any other:
// fine for raw data, wrong for a type whose values have a size or a form.
bool RawValueIsWellFormed(type_code type, const void* data, ssize_t numBytes)
{
  if (numBytes < 0 || (data == nullptr && numBytes > 0))
    return false;
  const char* bytes = data != nullptr ? static_cast<const char*>(data) : "";
  if (!ValueIsWellFormed(type, bytes, size_t(numBytes)))
    return false;
  // The nested bytes are parsed in full and the result thrown away; only the status matters.
  if (type == B_MESSAGE_TYPE) {
    BMessage probe;
    return probe.Unflatten(bytes, numBytes) == B_OK;
  }
  return true;
}

}  // namespace

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 /*count*/)
{
  if (!RawValueIsWellFormed(type, data, numBytes))
    return B_BAD_VALUE;
  // A type with a size of its own is always fixed, whatever the caller says. The flag counts only
  // for other types, where the first value then sets the size.
  return AddValue(name, type, data, size_t(numBytes), isFixedSize || FixedSizeOf(type) != 0);
}

status_t BMessage::FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const
{
  return FindData(name, type, 0, data, numBytes);
}

// Hands out the stored bytes without a copy; they belong to the message and are in the flattened,
// little-endian form, not the machine's own. Either output may be null.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
  const std::vector<char>* value;
  status_t status = FindValue(name, type, index, &value);
  if (status != B_OK)
    return status;
  if (data)
    *data = value->data();
  if (numBytes)
    *numBytes = ssize_t(value->size());
  return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
  return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
  if (!RawValueIsWellFormed(type, data, numBytes))
    return B_BAD_VALUE;
  return ReplaceValue(name, type, index, data, size_t(numBytes));
}

// Typed values -----------------------------------------------------------
//
// Integers of every width and the floats are stored little-endian; the
// encoders below produce the exact bytes the flattened form holds.

namespace {

// Widening to uint64 carries the sign along, and only sizeof(T) bytes are kept: an int16 of -2
// becomes fe ff.
template <typename T>
std::vector<char> EncodeInt(T value)
{
  std::vector<char> out(sizeof(T));
  uint64 v = uint64(value);
  for (size_t i = 0; i < sizeof(T); i++)
    out[i] = char((v >> (8 * i)) & 0xff);
  return out;
}

// The narrowing cast brings the sign back: fe ff reads as 0xfffe, which as an int16 is -2.
template <typename T>
T DecodeInt(const char* in)
{
  uint64 v = 0;
  for (size_t i = 0; i < sizeof(T); i++)
    v |= uint64(uint8(in[i])) << (8 * i);
  return T(v);
}

// Floats are packed in the order given, 4 bytes each with no padding; points and rects depend on
// that order when they are read back.
std::vector<char> EncodeFloats(std::initializer_list<float> values)
{
  std::vector<char> out;
  for (float f : values)
    AppendU32(out, FloatBits(f));
  return out;
}

std::vector<char> EncodeDouble(double d)
{
  uint64 v;
  std::memcpy(&v, &d, 8);
  return EncodeInt<uint64>(v);
}

double DecodeDouble(const char* in)
{
  uint64 v = GetU64(in);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

}  // namespace

// Generates Add, Find and Replace for one integer type. Find decodes from a local buffer and
// writes *value only on success, so a caller's preset default survives a missing field; value
// itself must not be null.
#define ZIV_INTEGER_ACCESSORS(Name, Type, Code)                                         \
  status_t BMessage::Add##Name(const char* name, Type value)                            \
  {                                                                                     \
    auto bytes = EncodeInt<Type>(value);                                                \
    return AddValue(name, Code, bytes.data(), bytes.size(), true);                      \
  }                                                                                     \
  status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const       \
  {                                                                                     \
    char bytes[sizeof(Type)];                                                           \
    status_t status = FindFixed(name, Code, index, bytes, sizeof(Type));                \
    if (status == B_OK)                                                                 \
      *value = DecodeInt<Type>(bytes);                                                  \
    return status;                                                                      \
  }                                                                                     \
  status_t BMessage::Replace##Name(const char* name, int32 index, Type value)           \
  {                                                                                     \
    auto bytes = EncodeInt<Type>(value);                                                \
    return ReplaceValue(name, Code, index, bytes.data(), bytes.size());                 \
  }

// In each line sizeof the C++ type must equal FixedSizeOf the type code. Otherwise Flatten would
// write values that Unflatten refuses.
ZIV_INTEGER_ACCESSORS(Int8, int8, B_INT8_TYPE)
ZIV_INTEGER_ACCESSORS(UInt8, uint8, B_UINT8_TYPE)
ZIV_INTEGER_ACCESSORS(Int16, int16, B_INT16_TYPE)
ZIV_INTEGER_ACCESSORS(UInt16, uint16, B_UINT16_TYPE)
ZIV_INTEGER_ACCESSORS(Int32, int32, B_INT32_TYPE)
ZIV_INTEGER_ACCESSORS(UInt32, uint32, B_UINT32_TYPE)
ZIV_INTEGER_ACCESSORS(Int64, int64, B_INT64_TYPE)
ZIV_INTEGER_ACCESSORS(UInt64, uint64, B_UINT64_TYPE)

#undef ZIV_INTEGER_ACCESSORS

status_t BMessage::AddBool(const char* name, bool value)
{
  char byte = value ? 1 : 0;
  return AddValue(name, B_BOOL_TYPE, &byte, 1, true);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
  char byte;
  status_t status = FindFixed(name, B_BOOL_TYPE, index, &byte, 1);
  // Any nonzero byte counts as true, since AddData can store values other than 0 and 1.
  if (status == B_OK)
    *value = byte != 0;
  return status;
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
  char byte = value ? 1 : 0;
  return ReplaceValue(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::AddFloat(const char* name, float value)
{
  auto bytes = EncodeFloats({value});
  return AddValue(name, B_FLOAT_TYPE, bytes.data(), bytes.size(), true);
}

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
  char bytes[4];
  status_t status = FindFixed(name, B_FLOAT_TYPE, index, bytes, 4);
  if (status == B_OK)
    *value = BitsFloat(GetU32(bytes));
  return status;
}

status_t BMessage::ReplaceFloat(const char* name, int32 index, float value)
{
  auto bytes = EncodeFloats({value});
  return ReplaceValue(name, B_FLOAT_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::AddDouble(const char* name, double value)
{
  auto bytes = EncodeDouble(value);
  return AddValue(name, B_DOUBLE_TYPE, bytes.data(), bytes.size(), true);
}

status_t BMessage::FindDouble(const char* name, int32 index, double* value) const
{
  char bytes[8];
  status_t status = FindFixed(name, B_DOUBLE_TYPE, index, bytes, 8);
  if (status == B_OK)
    *value = DecodeDouble(bytes);
  return status;
}

status_t BMessage::ReplaceDouble(const char* name, int32 index, double value)
{
  auto bytes = EncodeDouble(value);
  return ReplaceValue(name, B_DOUBLE_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::AddString(const char* name, const char* string)
{
  if (string == nullptr)
    return B_BAD_VALUE;
  // The NUL is stored with the text, so "hi" takes 3 bytes and an empty string takes 1. The field
  // is of variable size because strings differ in length.
  return AddValue(name, B_STRING_TYPE, string, std::strlen(string) + 1, false);
}

status_t BMessage::AddString(const char* name, const std::string& string)
{
  // The stored form ends at the first NUL, as FindString's C string does.
  return AddString(name, string.c_str());
}

// Returns a pointer into the message, which the caller must not free and must not use after the
// value is replaced or removed or the message is gone.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
  const std::vector<char>* value;
  status_t status = FindValue(name, B_STRING_TYPE, index, &value);
  if (status != B_OK)
    return status;
  if (string == nullptr)
    return B_BAD_VALUE;
  *string = value->data();
  return B_OK;
}

// Gives the caller a copy that outlives the message. Unlike the C string version, a null string is
// accepted here and only tests that the value exists.
status_t BMessage::FindString(const char* name, int32 index, std::string* string) const
{
  const char* text;
  status_t status = FindString(name, index, &text);
  if (status == B_OK && string)
    *string = text;
  return status;
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
  if (string == nullptr)
    return B_BAD_VALUE;
  return ReplaceValue(name, B_STRING_TYPE, index, string, std::strlen(string) + 1);
}

// Stored as x in bytes 0 to 3 and y in bytes 4 to 7; FindPoint reads them at the same offsets.
status_t BMessage::AddPoint(const char* name, BPoint point)
{
  auto bytes = EncodeFloats({point.x, point.y});
  return AddValue(name, B_POINT_TYPE, bytes.data(), bytes.size(), true);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
  char bytes[8];
  status_t status = FindFixed(name, B_POINT_TYPE, index, bytes, 8);
  if (status == B_OK)
    *point = BPoint(BitsFloat(GetU32(bytes)), BitsFloat(GetU32(bytes + 4)));
  return status;
}

status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
  auto bytes = EncodeFloats({point.x, point.y});
  return ReplaceValue(name, B_POINT_TYPE, index, bytes.data(), bytes.size());
}

// The order left, top, right, bottom is part of the flattened form; FindRect and PrintIndented
// read by these offsets.
status_t BMessage::AddRect(const char* name, BRect rect)
{
  auto bytes = EncodeFloats({rect.left, rect.top, rect.right, rect.bottom});
  return AddValue(name, B_RECT_TYPE, bytes.data(), bytes.size(), true);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
  char bytes[16];
  status_t status = FindFixed(name, B_RECT_TYPE, index, bytes, 16);
  if (status == B_OK)
    *rect = BRect(BitsFloat(GetU32(bytes)), BitsFloat(GetU32(bytes + 4)), BitsFloat(GetU32(bytes + 8)),
                  BitsFloat(GetU32(bytes + 12)));
  return status;
}

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
  auto bytes = EncodeFloats({rect.left, rect.top, rect.right, rect.bottom});
  return ReplaceValue(name, B_RECT_TYPE, index, bytes.data(), bytes.size());
}

// Stores the address alone, widened to 64 bits. The message does not own or copy what it points
// to, so the address means something only in the same process and while the object lives.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
  auto bytes = EncodeInt<uint64>(uint64(reinterpret_cast<uintptr_t>(pointer)));
  return AddValue(name, B_POINTER_TYPE, bytes.data(), bytes.size(), true);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
  char bytes[8];
  status_t status = FindFixed(name, B_POINTER_TYPE, index, bytes, 8);
  if (status == B_OK)
    *pointer = reinterpret_cast<void*>(uintptr_t(GetU64(bytes)));
  return status;
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
  auto bytes = EncodeInt<uint64>(uint64(reinterpret_cast<uintptr_t>(pointer)));
  return ReplaceValue(name, B_POINTER_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
  // Keeps the lengths within the 32-bit words of EncodeRef, and the whole value, at most about 2
  // GB plus 8 bytes, within the limit of AddValue.
  if (ref == nullptr || ref->directory.size() > UINT32_MAX / 4 || ref->name.size() > UINT32_MAX / 4)
    return B_BAD_VALUE;
  auto bytes = EncodeRef(*ref);
  return AddValue(name, B_REF_TYPE, bytes.data(), bytes.size(), false);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
  const std::vector<char>* value;
  status_t status = FindValue(name, B_REF_TYPE, index, &value);
  if (status != B_OK)
    return status;
  if (ref == nullptr)
    return B_BAD_VALUE;
  return DecodeRef(*value, ref) ? B_OK : B_BAD_DATA;
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
  if (ref == nullptr)
    return B_BAD_VALUE;
  auto bytes = EncodeRef(*ref);
  return ReplaceValue(name, B_REF_TYPE, index, bytes.data(), bytes.size());
}

// Stores a flattened snapshot, so later changes to the given message do not show up here. The
// snapshot does not carry the drop information.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
  if (message == nullptr || message == this)
    return B_BAD_VALUE;
  ssize_t size = message->FlattenedSize();
  // FlattenedSize reports an error as a negative status in place of a size; it has to be caught
  // before the value is used as an allocation size.
  if (size < 0)
    return status_t(size);
  std::vector<char> bytes(static_cast<size_t>(size));
  status_t status = message->Flatten(bytes.data(), size);
  if (status != B_OK)
    return status;
  return AddValue(name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false);
}

// Parses the stored bytes anew on each call, so the caller gets an independent message; changing
// it does not change this one until it is put back with ReplaceMessage.
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
  const std::vector<char>* value;
  status_t status = FindValue(name, B_MESSAGE_TYPE, index, &value);
  if (status != B_OK)
    return status;
  if (message == nullptr)
    return B_BAD_VALUE;
  return message->Unflatten(value->data(), ssize_t(value->size()));
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
  if (message == nullptr || message == this)
    return B_BAD_VALUE;
  ssize_t size = message->FlattenedSize();
  if (size < 0)
    return status_t(size);
  std::vector<char> bytes(static_cast<size_t>(size));
  status_t status = message->Flatten(bytes.data(), size);
  if (status != B_OK)
    return status;
  return ReplaceValue(name, B_MESSAGE_TYPE, index, bytes.data(), bytes.size());
}

// Falls back to the default for any failure, so a field of the wrong type looks the same as a
// missing one. GetInt32 and GetString do likewise.
bool BMessage::GetBool(const char* name, bool defaultValue) const
{
  bool value;
  return FindBool(name, &value) == B_OK ? value : defaultValue;
}

int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
  int32 value;
  return FindInt32(name, &value) == B_OK ? value : defaultValue;
}

// The result is either a pointer into the message or defaultValue itself, so it lives only as long
// as whichever of the two was returned.
const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
  const char* value;
  return FindString(name, &value) == B_OK ? value : defaultValue;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
  if (offset)
    *offset = fDropOffset;
  return fDropPoint;
}

// This state lives beside the fields: copying a message keeps it, flattening leaves it out.
void BMessage::SetDropPoint(BPoint screenPoint, BPoint offset)
{
  fWasDropped = true;
  fDropPoint = screenPoint;
  fDropOffset = offset;
}

// Flattening -------------------------------------------------------------

ssize_t BMessage::FlattenedSize() const
{
  // Summed in 64 bits so that the test against the 32-bit limit below also works where size_t is
  // narrower.
  uint64 size = kHeaderSize + 4;
  for (auto& field : fFields) {
    size += 4 + 4 + field->name.size() + 4;
    for (auto& value : field->values)
      size += 4 + value.size();
  }
  // The header stores the body size in 32 bits, so a larger body has no valid form.
  if (size - kHeaderSize > UINT32_MAX)
    return B_BAD_VALUE;
  return ssize_t(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
  ssize_t needed = FlattenedSize();
  if (needed < 0)
    return status_t(needed);
  // Tested before the first write, so a buffer that is too small is left untouched. A larger one
  // is fine; only the needed bytes are written.
  if (buffer == nullptr || size < needed)
    return B_BUFFER_OVERFLOW;
  char* out = buffer;
  std::memcpy(out, kMagic, 4);
  PutU16(out + 4, kVersion);
  PutU16(out + 6, 0);
  PutU32(out + 8, what);
  // The body size excludes the header: the 41-byte message with one int32 named "x" stores 25
  // here.
  PutU32(out + 12, uint32(size_t(needed) - kHeaderSize));
  out += kHeaderSize;
  PutU32(out, uint32(fFields.size()));
  out += 4;
  for (auto& field : fFields) {
    PutU32(out, field->type);
    PutU32(out + 4, uint32(field->name.size()));
    out += 8;
    std::memcpy(out, field->name.data(), field->name.size());
    out += field->name.size();
    PutU32(out, uint32(field->values.size()));
    out += 4;
    for (auto& value : field->values) {
      PutU32(out, uint32(value.size()));
      out += 4;
      // An empty vector may return a null data pointer, which memcpy must not be given even for
      // zero bytes.
      if (!value.empty())
        std::memcpy(out, value.data(), value.size());
      out += value.size();
    }
  }
  return B_OK;
}

// Flattens into memory first, so the stream sees nothing of a message that cannot be flattened.
// The size is reported only when the whole write succeeded.
status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
  if (stream == nullptr)
    return B_BAD_VALUE;
  ssize_t needed = FlattenedSize();
  if (needed < 0)
    return status_t(needed);
  std::vector<char> bytes(static_cast<size_t>(needed));
  status_t status = Flatten(bytes.data(), needed);
  if (status != B_OK)
    return status;
  status = stream->WriteExactly(bytes.data(), bytes.size());
  if (status == B_OK && size)
    *size = needed;
  return status;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
  if (buffer == nullptr || size < 0)
    return B_BAD_VALUE;
  if (size_t(size) < kHeaderSize)
    return B_BAD_DATA;
  if (std::memcmp(buffer, kMagic, 4) != 0 || GetU16(buffer + 4) != kVersion || GetU16(buffer + 6) != 0)
    return B_BAD_DATA;
  size_t bodySize = GetU32(buffer + 12);
  // The buffer must hold exactly one message; bytes missing or left over at the end are both
  // errors.
  if (bodySize != size_t(size) - kHeaderSize)
    return B_BAD_DATA;
  BMessage parsed(GetU32(buffer + 8));
  status_t status = parsed.UnflattenBody(buffer + kHeaderSize, bodySize, 0);
  if (status != B_OK)
    return status;
  // Only a complete, valid message replaces this one.
  what = parsed.what;
  // The fields move in only after parsing is over and the buffer is no longer read, so the buffer
  // may even lie in one of this message's own values.
  fFields = std::move(parsed.fFields);
  // The bytes carry no drop information, so a message that was read in does not count as dropped.
  fWasDropped = false;
  return B_OK;
}

status_t BMessage::Unflatten(BDataIO* stream)
{
  if (stream == nullptr)
    return B_BAD_VALUE;
  char header[kHeaderSize];
  status_t status = stream->ReadExactly(header, kHeaderSize);
  if (status != B_OK)
    return status;
  // Checked before the body is read, so that foreign data is refused after 16 bytes and its size
  // word is not trusted.
  if (std::memcmp(header, kMagic, 4) != 0 || GetU16(header + 4) != kVersion || GetU16(header + 6) != 0)
    return B_BAD_DATA;
  size_t bodySize = GetU32(header + 12);
  std::vector<char> bytes(header, header + kHeaderSize);
  std::vector<char> body;
  status = ReadGrowing(stream, body, bodySize);
  if (status != B_OK)
    return status;
  // Header and body are joined again because the buffer version expects both and does the real
  // parsing. Only this message's bytes are requested from the stream, so another message may
  // follow.
  bytes.insert(bytes.end(), body.begin(), body.end());
  return Unflatten(bytes.data(), ssize_t(bytes.size()));
}

// Parses the part after the header into this object, which must start out without fields. On
// failure some fields may already have been added, so both callers use a temporary message and
// discard it.
status_t BMessage::UnflattenBody(const char* data, size_t size, int depth)
{
  // Every read below first checks that the bytes are there; counts are
  // bounded by what the remaining bytes could hold, so no allocation is
  // larger than the input.
  size_t pos = 0;
  auto left = [&] { return size - pos; };
  if (left() < 4)
    return B_BAD_DATA;
  size_t fieldCount = GetU32(data);
  pos += 4;
  // Dividing avoids the overflow that multiplying the count could cause. A 25-byte body has 21
  // bytes left after the count, and 21 / 17 allows one field.
  if (fieldCount > left() / kMinFieldSize)
    return B_BAD_DATA;
  fFields.reserve(fieldCount);
  // The views point into the input, which outlives this loop. The set finds repeated names without
  // comparing each new name with all earlier fields.
  std::unordered_set<std::string_view> names;
  for (size_t f = 0; f < fieldCount; f++) {
    if (left() < 8)
      return B_BAD_DATA;
    type_code type = GetU32(data + pos);
    size_t nameLength = GetU32(data + pos + 4);
    pos += 8;
    if (nameLength == 0 || nameLength > kMaxNameLength || nameLength > left())
      return B_BAD_DATA;
    std::string_view name(data + pos, nameLength);
    pos += nameLength;
    // A NUL inside would cut the name short for callers that pass C strings, and of two fields
    // with the same name FindField would reach only the first.
    if (name.find('\0') != std::string_view::npos || !names.insert(name).second || type == B_ANY_TYPE)
      return B_BAD_DATA;
    if (left() < 4)
      return B_BAD_DATA;
    size_t valueCount = GetU32(data + pos);
    pos += 4;
    // Each value needs at least its 4-byte size word, even when it is empty.
    if (valueCount == 0 || valueCount > left() / 4)
      return B_BAD_DATA;
    auto field = std::make_unique<Field>();
    field->name = std::string(name);
    field->type = type;
    // The flattened form has no flag for this; it follows from the type alone, so types without a
    // size of their own come back as variable.
    field->fixedSize = FixedSizeOf(type) != 0;
    field->values.reserve(valueCount);
    for (size_t v = 0; v < valueCount; v++) {
      if (left() < 4)
        return B_BAD_DATA;
      size_t valueSize = GetU32(data + pos);
      pos += 4;
      if (valueSize > left())
        return B_BAD_DATA;
      const char* value = data + pos;
      if (!ValueIsWellFormed(type, value, valueSize))
        return B_BAD_DATA;
      // Nested messages are checked now, so that a bad one fails the whole read rather than a
      // later FindMessage. The parsed result is dropped and the raw bytes are what gets stored.
      if (type == B_MESSAGE_TYPE) {
        if (depth + 1 >= kMaxDepth || valueSize < kHeaderSize)
          return B_BAD_DATA;
        // The same header checks as in Unflatten, repeated because the recursion goes straight to
        // the body in order to pass the depth on.
        if (std::memcmp(value, kMagic, 4) != 0 || GetU16(value + 4) != kVersion || GetU16(value + 6) != 0 ||
            GetU32(value + 12) != valueSize - kHeaderSize)
          return B_BAD_DATA;
        BMessage nested;
        status_t status = nested.UnflattenBody(value + kHeaderSize, valueSize - kHeaderSize, depth + 1);
        if (status != B_OK)
          return status;
      }
      field->values.emplace_back(value, value + valueSize);
      pos += valueSize;
    }
    fFields.push_back(std::move(field));
  }
  // Bytes left over after the last field mean that the counts and the body size disagree.
  return pos == size ? B_OK : B_BAD_DATA;
}

// Printing ---------------------------------------------------------------

namespace {

// Shows a code as four characters, highest byte first, when all are printable ASCII: 0x41424344
// prints as 'ABCD'. Otherwise it prints eight hex digits.
void PrintCode(uint32 code)
{
  char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  bool printable = true;
  for (char c : chars)
    printable = printable && c >= 0x20 && c < 0x7f;
  if (printable)
    std::printf("'%.4s'", chars);
  else
    std::printf("0x%08" PRIx32, code);
}

}  // namespace

// Flushes once at the end, after the nested messages have been printed too.
void BMessage::PrintToStream() const
{
  PrintIndented(0);
  std::fflush(stdout);
}

void BMessage::PrintIndented(int depth) const
{
  std::printf("BMessage(");
  PrintCode(what);
  std::printf(") {\n");
  for (auto& field : fFields) {
    for (size_t i = 0; i < field->values.size(); i++) {
      const std::vector<char>& value = field->values[i];
      // The cases below read fixed offsets without checking the size. They depend on the typed Add
      // methods, RawValueIsWellFormed and UnflattenBody to let in only values of the right size
      // and form.
      const char* d = value.data();
      // The width argument pads an empty string to four spaces per level, so values of the
      // outermost message are indented by 4 and those of a message inside it by 8.
      std::printf("%*s%s[%zu] ", (depth + 1) * 4, "", field->name.c_str(), i);
      switch (field->type) {
        case B_BOOL_TYPE: std::printf("bool(%s)\n", d[0] ? "true" : "false"); break;
        case B_INT8_TYPE: std::printf("int8(%d)\n", int(int8(d[0]))); break;
        case B_UINT8_TYPE: std::printf("uint8(%u)\n", unsigned(uint8(d[0]))); break;
        case B_INT16_TYPE: std::printf("int16(%d)\n", int(int16(GetU16(d)))); break;
        case B_UINT16_TYPE: std::printf("uint16(%u)\n", unsigned(GetU16(d))); break;
        case B_INT32_TYPE: std::printf("int32(%" PRId32 ")\n", int32(GetU32(d))); break;
        case B_UINT32_TYPE: std::printf("uint32(%" PRIu32 ")\n", GetU32(d)); break;
        case B_INT64_TYPE: std::printf("int64(%" PRId64 ")\n", int64(GetU64(d))); break;
        case B_UINT64_TYPE: std::printf("uint64(%" PRIu64 ")\n", GetU64(d)); break;
        case B_FLOAT_TYPE: std::printf("float(%g)\n", double(BitsFloat(GetU32(d)))); break;
        case B_DOUBLE_TYPE: std::printf("double(%g)\n", DecodeDouble(d)); break;
        case B_STRING_TYPE: std::printf("string(\"%s\")\n", d); break;
        case B_POINTER_TYPE: std::printf("pointer(0x%" PRIx64 ")\n", GetU64(d)); break;
        case B_POINT_TYPE:
          std::printf("BPoint(x:%g, y:%g)\n", double(BitsFloat(GetU32(d))), double(BitsFloat(GetU32(d + 4))));
          break;
        case B_RECT_TYPE:
          std::printf("BRect(l:%g, t:%g, r:%g, b:%g)\n", double(BitsFloat(GetU32(d))),
                      double(BitsFloat(GetU32(d + 4))), double(BitsFloat(GetU32(d + 8))),
                      double(BitsFloat(GetU32(d + 12))));
          break;
        case B_REF_TYPE: {
          entry_ref ref;
          DecodeRef(value, &ref);
          std::printf("entry_ref(\"%s\", \"%s\")\n", ref.directory.c_str(), ref.name.c_str());
          break;
        }
        case B_MESSAGE_TYPE: {
          BMessage nested;
          if (nested.Unflatten(d, ssize_t(value.size())) == B_OK)
            nested.PrintIndented(depth + 1);
          else
            std::printf("message(unreadable)\n");
          break;
        }
        // Types without a case here, such as raw data or colors, show their type code and length
        // but not their contents.
        default:
          PrintCode(field->type);
          std::printf(" %zu bytes\n", value.size());
          break;
      }
    }
  }
  std::printf("%*s}\n", depth * 4, "");
}
