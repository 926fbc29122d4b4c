#pragma once

// A message: a 32-bit command code (`what`) and named fields. Each field has
// one type and one or more values; the values of a field are reached by
// index. Adding a value to an existing name of another type fails with
// B_BAD_TYPE, as does finding a name with the wrong type (B_ANY_TYPE finds
// any). Values are copied in and out, except FindString and FindData, which
// point into the message's own storage: such a pointer stays valid until
// that field is changed (a value added, replaced or removed) or the message
// is emptied or destroyed.
//
// Flattened form (all numbers little-endian), written by Flatten and read
// back by Unflatten:
//
//   header  "ZvMs"  magic, 4 bytes
//           u16     format version (1)
//           u16     flags (0)
//           u32     what
//           u32     body size: bytes that follow the header
//   body    u32     field count
//           fields, each:
//             u32   type code
//             u32   name length, then the name's bytes (no NUL; 1..255)
//             u32   value count (at least 1)
//             values, each: u32 size, then the value's bytes
//
// Value encodings: bool and int8 1 byte; int16, int32, int64, float, double
// in their width (IEEE 754 for the floats); a point two floats (x, y); a
// rect four floats (left, top, right, bottom); a pointer 8 bytes (meaningful
// only within the process that wrote it); a string its bytes and a closing
// NUL; an entry_ref u32 folder length, folder bytes, u32 leaf length, leaf
// bytes; a message its own flattened form; other types raw bytes. Unflatten
// checks every count and length against the bytes that remain, checks each
// known type's size and form, nests messages at most 32 deep, and refuses
// trailing bytes, so corrupt input gives B_BAD_DATA (or B_IO_ERROR for a
// short stream) and leaves the message as it was.

#include <memory>
#include <string>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/interface/BPoint.h"
#include "platform/interface/BRect.h"
#include "platform/storage/entry_ref.h"
#include "platform/support/BDataIO.h"
#include "platform/support/SupportDefs.h"
#include "platform/support/TypeConstants.h"

class BMessage {
public:
  uint32 what = 0;

  BMessage();
  explicit BMessage(uint32 what);
  BMessage(const BMessage& other);
  BMessage& operator=(const BMessage& other);
  virtual ~BMessage();

  // Information about the fields. The first form walks the fields of one
  // type (B_ANY_TYPE: all) by index, in the order they were added.
  status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound, type_code* typeFound,
                   int32* countFound = nullptr) const;
  status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
  status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
  int32 CountNames(type_code type) const;
  bool IsEmpty() const;
  status_t MakeEmpty();
  status_t RemoveName(const char* name);
  status_t RemoveData(const char* name, int32 index = 0);
  bool HasData(const char* name, type_code type, int32 index = 0) const;
  void PrintToStream() const;

  // Flattening (format above). FlattenedSize is the exact byte count.
  ssize_t FlattenedSize() const;
  // B_BUFFER_OVERFLOW when size is smaller than FlattenedSize().
  status_t Flatten(char* buffer, ssize_t size) const;
  status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
  // Replaces this message's code and fields with the flattened ones.
  status_t Unflatten(const char* buffer, ssize_t size);
  status_t Unflatten(BDataIO* stream);

  // Raw values of any type. numBytes is the size of one value. A value of
  // a known type must have its form (B_BAD_VALUE otherwise); NULL with 0
  // bytes is the empty value, fine only where the type allows one.
  status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                   bool isFixedSize = true, int32 count = 1);
  status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
  status_t FindData(const char* name, type_code type, int32 index, const void** data,
                    ssize_t* numBytes) const;
  status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
  status_t ReplaceData(const char* name, type_code type, int32 index, const void* data, ssize_t numBytes);

  status_t AddBool(const char* name, bool value);
  status_t AddInt8(const char* name, int8 value);
  status_t AddUInt8(const char* name, uint8 value);
  status_t AddInt16(const char* name, int16 value);
  status_t AddUInt16(const char* name, uint16 value);
  status_t AddInt32(const char* name, int32 value);
  status_t AddUInt32(const char* name, uint32 value);
  status_t AddInt64(const char* name, int64 value);
  status_t AddUInt64(const char* name, uint64 value);
  status_t AddFloat(const char* name, float value);
  status_t AddDouble(const char* name, double value);
  status_t AddString(const char* name, const char* string);
  status_t AddString(const char* name, const std::string& string);
  status_t AddPoint(const char* name, BPoint point);
  status_t AddRect(const char* name, BRect rect);
  status_t AddPointer(const char* name, const void* pointer);
  status_t AddRef(const char* name, const entry_ref* ref);
  status_t AddMessage(const char* name, const BMessage* message);

  status_t FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
  status_t FindBool(const char* name, int32 index, bool* value) const;
  status_t FindInt8(const char* name, int8* value) const { return FindInt8(name, 0, value); }
  status_t FindInt8(const char* name, int32 index, int8* value) const;
  status_t FindUInt8(const char* name, uint8* value) const { return FindUInt8(name, 0, value); }
  status_t FindUInt8(const char* name, int32 index, uint8* value) const;
  status_t FindInt16(const char* name, int16* value) const { return FindInt16(name, 0, value); }
  status_t FindInt16(const char* name, int32 index, int16* value) const;
  status_t FindUInt16(const char* name, uint16* value) const { return FindUInt16(name, 0, value); }
  status_t FindUInt16(const char* name, int32 index, uint16* value) const;
  status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
  status_t FindInt32(const char* name, int32 index, int32* value) const;
  status_t FindUInt32(const char* name, uint32* value) const { return FindUInt32(name, 0, value); }
  status_t FindUInt32(const char* name, int32 index, uint32* value) const;
  status_t FindInt64(const char* name, int64* value) const { return FindInt64(name, 0, value); }
  status_t FindInt64(const char* name, int32 index, int64* value) const;
  status_t FindUInt64(const char* name, uint64* value) const { return FindUInt64(name, 0, value); }
  status_t FindUInt64(const char* name, int32 index, uint64* value) const;
  status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
  status_t FindFloat(const char* name, int32 index, float* value) const;
  status_t FindDouble(const char* name, double* value) const { return FindDouble(name, 0, value); }
  status_t FindDouble(const char* name, int32 index, double* value) const;
  status_t FindString(const char* name, const char** string) const { return FindString(name, 0, string); }
  status_t FindString(const char* name, int32 index, const char** string) const;
  status_t FindString(const char* name, std::string* string) const { return FindString(name, 0, string); }
  status_t FindString(const char* name, int32 index, std::string* string) const;
  status_t FindPoint(const char* name, BPoint* point) const { return FindPoint(name, 0, point); }
  status_t FindPoint(const char* name, int32 index, BPoint* point) const;
  status_t FindRect(const char* name, BRect* rect) const { return FindRect(name, 0, rect); }
  status_t FindRect(const char* name, int32 index, BRect* rect) const;
  status_t FindPointer(const char* name, void** pointer) const { return FindPointer(name, 0, pointer); }
  status_t FindPointer(const char* name, int32 index, void** pointer) const;
  status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
  status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
  status_t FindMessage(const char* name, BMessage* message) const { return FindMessage(name, 0, message); }
  status_t FindMessage(const char* name, int32 index, BMessage* message) const;

  status_t ReplaceBool(const char* name, bool value) { return ReplaceBool(name, 0, value); }
  status_t ReplaceBool(const char* name, int32 index, bool value);
  status_t ReplaceInt8(const char* name, int8 value) { return ReplaceInt8(name, 0, value); }
  status_t ReplaceInt8(const char* name, int32 index, int8 value);
  status_t ReplaceUInt8(const char* name, uint8 value) { return ReplaceUInt8(name, 0, value); }
  status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
  status_t ReplaceInt16(const char* name, int16 value) { return ReplaceInt16(name, 0, value); }
  status_t ReplaceInt16(const char* name, int32 index, int16 value);
  status_t ReplaceUInt16(const char* name, uint16 value) { return ReplaceUInt16(name, 0, value); }
  status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
  status_t ReplaceInt32(const char* name, int32 value) { return ReplaceInt32(name, 0, value); }
  status_t ReplaceInt32(const char* name, int32 index, int32 value);
  status_t ReplaceUInt32(const char* name, uint32 value) { return ReplaceUInt32(name, 0, value); }
  status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
  status_t ReplaceInt64(const char* name, int64 value) { return ReplaceInt64(name, 0, value); }
  status_t ReplaceInt64(const char* name, int32 index, int64 value);
  status_t ReplaceUInt64(const char* name, uint64 value) { return ReplaceUInt64(name, 0, value); }
  status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
  status_t ReplaceFloat(const char* name, float value) { return ReplaceFloat(name, 0, value); }
  status_t ReplaceFloat(const char* name, int32 index, float value);
  status_t ReplaceDouble(const char* name, double value) { return ReplaceDouble(name, 0, value); }
  status_t ReplaceDouble(const char* name, int32 index, double value);
  status_t ReplaceString(const char* name, const char* string) { return ReplaceString(name, 0, string); }
  status_t ReplaceString(const char* name, int32 index, const char* string);
  status_t ReplacePoint(const char* name, BPoint point) { return ReplacePoint(name, 0, point); }
  status_t ReplacePoint(const char* name, int32 index, BPoint point);
  status_t ReplaceRect(const char* name, BRect rect) { return ReplaceRect(name, 0, rect); }
  status_t ReplaceRect(const char* name, int32 index, BRect rect);
  status_t ReplacePointer(const char* name, const void* pointer) { return ReplacePointer(name, 0, pointer); }
  status_t ReplacePointer(const char* name, int32 index, const void* pointer);
  status_t ReplaceRef(const char* name, const entry_ref* ref) { return ReplaceRef(name, 0, ref); }
  status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
  status_t ReplaceMessage(const char* name, const BMessage* message) { return ReplaceMessage(name, 0, message); }
  status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);

  bool HasBool(const char* name, int32 index = 0) const { return HasData(name, B_BOOL_TYPE, index); }
  bool HasInt8(const char* name, int32 index = 0) const { return HasData(name, B_INT8_TYPE, index); }
  bool HasUInt8(const char* name, int32 index = 0) const { return HasData(name, B_UINT8_TYPE, index); }
  bool HasInt16(const char* name, int32 index = 0) const { return HasData(name, B_INT16_TYPE, index); }
  bool HasUInt16(const char* name, int32 index = 0) const { return HasData(name, B_UINT16_TYPE, index); }
  bool HasInt32(const char* name, int32 index = 0) const { return HasData(name, B_INT32_TYPE, index); }
  bool HasUInt32(const char* name, int32 index = 0) const { return HasData(name, B_UINT32_TYPE, index); }
  bool HasInt64(const char* name, int32 index = 0) const { return HasData(name, B_INT64_TYPE, index); }
  bool HasUInt64(const char* name, int32 index = 0) const { return HasData(name, B_UINT64_TYPE, index); }
  bool HasFloat(const char* name, int32 index = 0) const { return HasData(name, B_FLOAT_TYPE, index); }
  bool HasDouble(const char* name, int32 index = 0) const { return HasData(name, B_DOUBLE_TYPE, index); }
  bool HasString(const char* name, int32 index = 0) const { return HasData(name, B_STRING_TYPE, index); }
  bool HasPoint(const char* name, int32 index = 0) const { return HasData(name, B_POINT_TYPE, index); }
  bool HasRect(const char* name, int32 index = 0) const { return HasData(name, B_RECT_TYPE, index); }
  bool HasPointer(const char* name, int32 index = 0) const { return HasData(name, B_POINTER_TYPE, index); }
  bool HasRef(const char* name, int32 index = 0) const { return HasData(name, B_REF_TYPE, index); }
  bool HasMessage(const char* name, int32 index = 0) const { return HasData(name, B_MESSAGE_TYPE, index); }

  // Value shortcuts: the value at index 0, or the given default when the
  // field is missing or of another type.
  bool GetBool(const char* name, bool defaultValue = false) const;
  int32 GetInt32(const char* name, int32 defaultValue) const;
  const char* GetString(const char* name, const char* defaultValue = nullptr) const;

  // Set by the drag-and-drop machinery on a message that was dropped.
  bool WasDropped() const { return fWasDropped; }
  BPoint DropPoint(BPoint* offset = nullptr) const;
  void SetDropPoint(BPoint screenPoint, BPoint offset);

  struct Field;

private:
  Field* FindField(const char* name);
  const Field* FindField(const char* name) const;
  status_t FindValue(const char* name, type_code type, int32 index, const std::vector<char>** value) const;
  status_t AddValue(const char* name, type_code type, const void* data, size_t size, bool fixedSize);
  status_t ReplaceValue(const char* name, type_code type, int32 index, const void* data, size_t size);
  status_t FindFixed(const char* name, type_code type, int32 index, void* out, size_t size) const;
  status_t UnflattenBody(const char* data, size_t size, int depth);
  void PrintIndented(int depth) const;

  std::vector<std::unique_ptr<Field>> fFields;
  bool fWasDropped = false;
  BPoint fDropPoint;
  BPoint fDropOffset;
};
