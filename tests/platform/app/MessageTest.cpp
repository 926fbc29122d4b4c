// BMessage: typed fields, status codes, copies, and the flattened form with
// its defences against corrupt input.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/BMessage.h"

namespace {

// The buffer is exactly as large as FlattenedSize says, so a size reported too small makes Flatten
// fail here. Uses EXPECT, because the ASSERT macros cannot be used in a function that returns a
// value.
std::vector<char> Flat(const BMessage& message)
{
  std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
  EXPECT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
  return bytes;
}

// A growable in-memory stream, positioned like a file.
class MemoryIO : public BPositionIO {
public:
  std::vector<char> bytes;
  // Reads short at the end: with 10 bytes stored, a request for 4 at position 8 returns 2. At or
  // past the end it returns 0, which is how the truncated streams below run dry.
  ssize_t ReadAt(off_t pos, void* buffer, size_t size) override
  {
    if (pos < 0 || size_t(pos) >= bytes.size())
      return 0;
    size_t n = std::min(size, bytes.size() - size_t(pos));
    std::memcpy(buffer, bytes.data() + pos, n);
    return ssize_t(n);
  }
  // Grows the buffer to fit and fills any gap with zeros: 4 bytes written at position 10 of a
  // 6-byte buffer make it 14 long, with bytes 6 to 9 zero. Writing inside the existing data
  // overwrites it and leaves the length alone.
  ssize_t WriteAt(off_t pos, const void* buffer, size_t size) override
  {
    if (bytes.size() < size_t(pos) + size)
      bytes.resize(size_t(pos) + size);
    std::memcpy(bytes.data() + pos, buffer, size);
    return ssize_t(size);
  }
  // Each mode other than SEEK_CUR and SEEK_END counts from the start. The result is not limited to
  // the data, so a position past the end is possible and reads there return 0.
  off_t Seek(off_t position, uint32 mode) override
  {
    off_t base = mode == SEEK_CUR ? fPos : mode == SEEK_END ? off_t(bytes.size()) : 0;
    fPos = base + position;
    return fPos;
  }
  off_t Position() const override { return fPos; }

private:
  // Moved only by Seek in this class: ReadAt and WriteAt work at the position they are given.
  off_t fPos = 0;
};

// One row per field type: how to add two values, and a check that a
// message holds exactly them.
struct TypeCase {
  const char* name;
  type_code type;
  // Must add two values under the name "v", the name and count that the round-trip test looks up.
  std::function<void(BMessage&)> add;
  // Run on the original and on every copy of it, so it may depend only on the message passed in.
  std::function<void(const BMessage&)> check;
};

// The values favour the ends of each type's range and awkward content, such as the lowest
// integers, empty strings and null pointers, where a lossy conversion would show.
std::vector<TypeCase> TypeCases()
{
  // Static, so the lambdas can use it without a capture and its address is the same in add and
  // check, even across calls.
  static int anchor;
  return {
    {"bool", B_BOOL_TYPE, [](BMessage& m) { m.AddBool("v", true); m.AddBool("v", false); },
     [](const BMessage& m) {
       // Each starts as the opposite of what is expected, so a lookup that succeeds without
       // writing its result is caught.
       bool a = false, b = true;
       EXPECT_EQ(m.FindBool("v", 0, &a), B_OK); EXPECT_EQ(m.FindBool("v", 1, &b), B_OK);
       EXPECT_TRUE(a); EXPECT_FALSE(b);
     }},
    {"int8", B_INT8_TYPE, [](BMessage& m) { m.AddInt8("v", -128); m.AddInt8("v", 27); },
     [](const BMessage& m) {
       int8 a, b; m.FindInt8("v", 0, &a); m.FindInt8("v", 1, &b); EXPECT_EQ(a, -128); EXPECT_EQ(b, 27);
     }},
    {"int16", B_INT16_TYPE, [](BMessage& m) { m.AddInt16("v", -32768); m.AddInt16("v", 12345); },
     [](const BMessage& m) {
       int16 a, b; m.FindInt16("v", 0, &a); m.FindInt16("v", 1, &b); EXPECT_EQ(a, -32768); EXPECT_EQ(b, 12345);
     }},
    {"int32", B_INT32_TYPE, [](BMessage& m) { m.AddInt32("v", INT32_MIN); m.AddInt32("v", 0x30303133); },
     [](const BMessage& m) {
       int32 a, b; m.FindInt32("v", 0, &a); m.FindInt32("v", 1, &b);
       EXPECT_EQ(a, INT32_MIN); EXPECT_EQ(b, 0x30303133);
     }},
    {"int64", B_INT64_TYPE, [](BMessage& m) { m.AddInt64("v", INT64_MIN); m.AddInt64("v", 1ll << 50); },
     [](const BMessage& m) {
       int64 a, b; m.FindInt64("v", 0, &a); m.FindInt64("v", 1, &b);
       EXPECT_EQ(a, INT64_MIN); EXPECT_EQ(b, 1ll << 50);
     }},
    {"uint32", B_UINT32_TYPE, [](BMessage& m) { m.AddUInt32("v", 0xffffffffu); m.AddUInt32("v", 7); },
     [](const BMessage& m) {
       uint32 a, b; m.FindUInt32("v", 0, &a); m.FindUInt32("v", 1, &b); EXPECT_EQ(a, 0xffffffffu); EXPECT_EQ(b, 7u);
     }},
    {"float", B_FLOAT_TYPE, [](BMessage& m) { m.AddFloat("v", -0.5f); m.AddFloat("v", 3.25e20f); },
     [](const BMessage& m) {
       float a, b; m.FindFloat("v", 0, &a); m.FindFloat("v", 1, &b); EXPECT_EQ(a, -0.5f); EXPECT_EQ(b, 3.25e20f);
     }},
    {"double", B_DOUBLE_TYPE, [](BMessage& m) { m.AddDouble("v", 1.0 / 3); m.AddDouble("v", -1e300); },
     [](const BMessage& m) {
       double a, b; m.FindDouble("v", 0, &a); m.FindDouble("v", 1, &b); EXPECT_EQ(a, 1.0 / 3); EXPECT_EQ(b, -1e300);
     }},
    {"string", B_STRING_TYPE, [](BMessage& m) { m.AddString("v", ""); m.AddString("v", "caf\xc3\xa9 \"x\"\n"); },
     [](const BMessage& m) {
       // An empty string must be found as a value of its own. The second one has a two-byte UTF-8
       // character, quotes and a newline, which must come back unaltered.
       const char *a, *b; m.FindString("v", 0, &a); m.FindString("v", 1, &b);
       EXPECT_STREQ(a, ""); EXPECT_STREQ(b, "caf\xc3\xa9 \"x\"\n");
     }},
    {"point", B_POINT_TYPE, [](BMessage& m) { m.AddPoint("v", BPoint(1.5f, -2)); m.AddPoint("v", BPoint()); },
     [](const BMessage& m) {
       BPoint a, b; m.FindPoint("v", 0, &a); m.FindPoint("v", 1, &b);
       EXPECT_EQ(a, BPoint(1.5f, -2)); EXPECT_EQ(b, BPoint());
     }},
    {"rect", B_RECT_TYPE, [](BMessage& m) { m.AddRect("v", BRect(1, 2, 3, 4)); m.AddRect("v", BRect()); },
     [](const BMessage& m) {
       BRect a, b; m.FindRect("v", 0, &a); m.FindRect("v", 1, &b);
       EXPECT_EQ(a, BRect(1, 2, 3, 4)); EXPECT_EQ(b, BRect());
     }},
    {"pointer", B_POINTER_TYPE, [](BMessage& m) { m.AddPointer("v", &anchor); m.AddPointer("v", nullptr); },
     [](const BMessage& m) {
       void *a, *b; m.FindPointer("v", 0, &a); m.FindPointer("v", 1, &b);
       EXPECT_EQ(a, &anchor); EXPECT_EQ(b, nullptr);
     }},
    {"ref", B_REF_TYPE,
     [](BMessage& m) {
       // Quotes, a newline and bytes that are not valid UTF-8 are legal in file names, so they
       // must pass through byte for byte.
       entry_ref a("/home/u/My Pictures", "a \"b\"\nc.jpg"), b("/", "x\xff\xfe");
       m.AddRef("v", &a); m.AddRef("v", &b);
     },
     [](const BMessage& m) {
       entry_ref a, b; m.FindRef("v", 0, &a); m.FindRef("v", 1, &b);
       EXPECT_EQ(a, entry_ref("/home/u/My Pictures", "a \"b\"\nc.jpg")); EXPECT_EQ(b, entry_ref("/", "x\xff\xfe"));
     }},
    {"message", B_MESSAGE_TYPE,
     [](BMessage& m) {
       // The first value has a message inside a message and the second is the inner one alone, so
       // both nesting and order are tested.
       BMessage inner(four_char_code("in01")); inner.AddString("s", "deep");
       BMessage outer(four_char_code("in02")); outer.AddMessage("m", &inner);
       m.AddMessage("v", &outer); m.AddMessage("v", &inner);
     },
     [](const BMessage& m) {
       BMessage a, b, c; const char* s = nullptr;
       ASSERT_EQ(m.FindMessage("v", 0, &a), B_OK); ASSERT_EQ(m.FindMessage("v", 1, &b), B_OK);
       EXPECT_EQ(a.what, four_char_code("in02")); EXPECT_EQ(b.what, four_char_code("in01"));
       ASSERT_EQ(a.FindMessage("m", &c), B_OK); c.FindString("s", &s); EXPECT_STREQ(s, "deep");
     }},
    {"raw", B_RAW_TYPE,
     [](BMessage& m) {
       // Zero bytes inside the data show that its length is kept and not found by searching for a
       // terminator. The last argument says that values may differ in size, here 5 bytes and none.
       const char bytes[] = {0, 1, 2, '\0', 4};
       m.AddData("v", B_RAW_TYPE, bytes, 5, false); m.AddData("v", B_RAW_TYPE, bytes, 0, false);
     },
     [](const BMessage& m) {
       const void* d; ssize_t n;
       ASSERT_EQ(m.FindData("v", B_RAW_TYPE, 0, &d, &n), B_OK); EXPECT_EQ(n, 5);
       // Compares memory, since a string comparison would stop at the first byte, which is zero.
       EXPECT_EQ(std::memcmp(d, "\0\1\2\0\4", 5), 0);
       // For the empty value only the size counts. The pointer is not read.
       ASSERT_EQ(m.FindData("v", B_RAW_TYPE, 1, &d, &n), B_OK); EXPECT_EQ(n, 0);
     }},
  };
}

}  // namespace

TEST(Message, EveryTypeSurvivesCopyAndFlatteningThroughMemoryAndStreams)
{
  for (auto& row : TypeCases()) {
    SCOPED_TRACE(row.name);
    BMessage original(four_char_code("rtrp"));
    row.add(original);
    type_code type;
    int32 count;
    ASSERT_EQ(original.GetInfo("v", &type, &count), B_OK);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(count, 2);
    // Checks the untouched original first, so a later failure points to the copy or the flattened
    // form and not to adding.
    row.check(original);

    BMessage copy(original);
    row.check(copy);
    BMessage assigned;
    // Assignment to an existing message is a separate path from the copy constructor above.
    assigned = original;
    row.check(assigned);

    std::vector<char> bytes = Flat(original);
    BMessage fromMemory;
    ASSERT_EQ(fromMemory.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    EXPECT_EQ(fromMemory.what, four_char_code("rtrp"));
    row.check(fromMemory);
    // Comparing bytes also catches differences that the field checks would miss, such as a changed
    // field order.
    EXPECT_EQ(Flat(fromMemory), bytes) << "flattening is not stable";

    MemoryIO io;
    ssize_t written = 0;
    ASSERT_EQ(original.Flatten(&io, &written), B_OK);
    EXPECT_EQ(written, ssize_t(bytes.size()));
    // The memory and stream forms must agree byte for byte, so that data written one way can be
    // read the other.
    EXPECT_EQ(io.bytes, bytes);
    // Writing left the position at the end, and reading from there would find nothing.
    io.Seek(0, SEEK_SET);
    BMessage fromStream;
    ASSERT_EQ(fromStream.Unflatten(&io), B_OK);
    row.check(fromStream);
  }
}

TEST(Message, StatusCodesOfLookupsAndChanges)
{
  BMessage m(four_char_code("stat"));
  ASSERT_EQ(m.AddInt32("n", 1), B_OK);
  ASSERT_EQ(m.AddString("s", "text"), B_OK);
  int32 i;
  const char* s;
  BRect r;
  // The calls run while the array is being filled, from top to bottom, as braces fix the order of
  // evaluation. A row can therefore depend on those above it, and the last row changes "n" only
  // after all the failing ones have run.
  struct Row {
    const char* what;
    status_t got;
    status_t want;
  } rows[] = {
    {"find missing name", m.FindInt32("missing", &i), B_NAME_NOT_FOUND},
    {"find with wrong type", m.FindString("n", &s), B_BAD_TYPE},
    {"find rect as int", m.FindRect("n", &r), B_BAD_TYPE},
    {"find past the last index", m.FindInt32("n", 1, &i), B_BAD_INDEX},
    {"find negative index", m.FindInt32("n", -1, &i), B_BAD_INDEX},
    {"find NULL name", m.FindInt32(nullptr, &i), B_BAD_VALUE},
    {"add other type to a name", m.AddString("n", "x"), B_BAD_TYPE},
    {"add NULL string", m.AddString("t", static_cast<const char*>(nullptr)), B_BAD_VALUE},
    {"add empty name", m.AddInt32("", 1), B_BAD_VALUE},
    {"add NULL name", m.AddInt32(nullptr, 1), B_BAD_VALUE},
    {"replace missing", m.ReplaceInt32("missing", 3), B_NAME_NOT_FOUND},
    {"replace with wrong type", m.ReplaceString("n", "x"), B_BAD_TYPE},
    {"replace bad index", m.ReplaceInt32("n", 5, 3), B_BAD_INDEX},
    {"remove missing", m.RemoveName("missing"), B_NAME_NOT_FOUND},
    {"remove data bad index", m.RemoveData("n", 3), B_BAD_INDEX},
    {"replace existing", m.ReplaceInt32("n", 9), B_OK},
  };
  for (auto& row : rows)
    EXPECT_EQ(row.got, row.want) << row.what;
  EXPECT_EQ(m.FindInt32("n", &i), B_OK);
  // The 9 comes from the last row. The refused changes before it left no trace that would alter
  // this.
  EXPECT_EQ(i, 9);
  EXPECT_TRUE(m.HasInt32("n"));
  // There is a single value, at index 0, so index 1 does not exist.
  EXPECT_FALSE(m.HasInt32("n", 1));
  EXPECT_FALSE(m.HasString("n"));
  // The refused NULL string must not leave an empty field behind.
  EXPECT_FALSE(m.HasString("t"));
}

TEST(Message, InfoCountsRemovalAndEmptying)
{
  BMessage m;
  EXPECT_TRUE(m.IsEmpty());
  m.AddInt32("a", 1);
  m.AddString("b", "x");
  m.AddString("b", "y");
  m.AddInt32("c", 2);
  // Counts names, not values: "b" holds two strings but counts once. The int32 count below is 2,
  // for "a" and "c".
  EXPECT_EQ(m.CountNames(B_ANY_TYPE), 3);
  EXPECT_EQ(m.CountNames(B_INT32_TYPE), 2);
  const char* name;
  type_code type;
  int32 count;
  // The index runs over the names of the requested type only. Index 1 among the int32 fields is
  // "c", although "c" is third overall, while index 1 over all types is "b".
  ASSERT_EQ(m.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
  EXPECT_STREQ(name, "c");
  ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(type, B_STRING_TYPE);
  EXPECT_EQ(count, 2);
  // Past the last field the index is at fault. In the next call no field of that type exists at
  // all, so the type is reported instead.
  EXPECT_EQ(m.GetInfo(B_ANY_TYPE, 3, &name, &type, &count), B_BAD_INDEX);
  EXPECT_EQ(m.GetInfo(B_RECT_TYPE, 0, &name, &type, &count), B_BAD_TYPE);

  // Later values move down, so "y" is now at index 0, where the lookup without an index finds it.
  EXPECT_EQ(m.RemoveData("b", 0), B_OK);
  const char* s;
  ASSERT_EQ(m.FindString("b", &s), B_OK);
  EXPECT_STREQ(s, "y");
  EXPECT_EQ(m.RemoveData("b", 0), B_OK);
  EXPECT_FALSE(m.HasString("b")) << "removing the last value removes the name";
  EXPECT_EQ(m.RemoveName("a"), B_OK);
  EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
  m.MakeEmpty();
  EXPECT_TRUE(m.IsEmpty());
  // Capturing has to be on before PrintToStream and is ended by fetching the text. Only the field
  // name is looked for, which leaves the print format free to change.
  testing::internal::CaptureStdout();
  m.AddRect("frame", BRect(0, 0, 9, 9));
  m.PrintToStream();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("frame"), std::string::npos);
}

TEST(Message, FoundStringPointsIntoTheMessageUntilThatFieldChanges)
{
  BMessage m(four_char_code("pref"));
  m.AddString("language", "English");
  const char* language = nullptr;
  ASSERT_EQ(m.FindString("language", &language), B_OK);
  // Other fields may come and go without moving the string.
  for (int i = 0; i < 200; i++)
    m.AddInt32(("k" + std::to_string(i)).c_str(), i);
  // Removing a field that was added later covers the other way in which storage could shift.
  m.RemoveName("k0");
  EXPECT_STREQ(language, "English");
  const char* again;
  m.FindString("language", &again);
  // Compares addresses, not text: equal text at a new address would mean that the first pointer
  // had gone stale.
  EXPECT_EQ(again, language);
  // From here the first pointer may no longer be used, so the string is looked up again.
  ASSERT_EQ(m.ReplaceString("language", "Deutsch"), B_OK);
  m.FindString("language", &again);
  EXPECT_STREQ(again, "Deutsch");
}

TEST(Message, UnflattenRejectsEveryTruncationAndKeepsTheOldContent)
{
  BMessage source(four_char_code("trnc"));
  for (auto& row : TypeCases())
    row.add(source);  // every row uses the name "v"; only the first type sticks
  // Adds a string, a ref and a nested message, so that cuts fall inside several kinds of field and
  // not just inside the bools of "v".
  source.AddString("name", "value");
  entry_ref ref("/tmp", "file");
  source.AddRef("refs", &ref);
  BMessage nested(four_char_code("nest"));
  nested.AddInt32("x", 1);
  source.AddMessage("nested", &nested);
  std::vector<char> bytes = Flat(source);

  // Covers each length from 0 to one byte short of the whole, so the cut falls at every boundary
  // and inside every value.
  for (size_t length = 0; length < bytes.size(); length++) {
    // Known content makes a half-finished read visible: a failed Unflatten must leave both the
    // code and the fields as they were.
    BMessage target(four_char_code("keep"));
    target.AddInt32("old", 7);
    EXPECT_NE(target.Unflatten(bytes.data(), ssize_t(length)), B_OK) << "length " << length;
    EXPECT_EQ(target.what, four_char_code("keep"));
    EXPECT_TRUE(target.HasInt32("old"));

    MemoryIO io;
    // The stream simply ends early, so here the loss is noticed through short reads and not
    // through a given length.
    io.bytes.assign(bytes.begin(), bytes.begin() + long(length));
    EXPECT_NE(target.Unflatten(&io), B_OK) << "stream length " << length;
    EXPECT_TRUE(target.HasInt32("old"));
  }
  std::vector<char> longer = bytes;
  // One byte too many is an error as well: the given length must match the message exactly.
  longer.push_back(0);
  BMessage target;
  EXPECT_EQ(target.Unflatten(longer.data(), ssize_t(longer.size())), B_BAD_DATA) << "trailing bytes";
}

TEST(Message, UnflattenSurvivesEveryFlippedByte)
{
  BMessage source(four_char_code("flip"));
  source.AddString("s", "abc");
  source.AddRect("r", BRect(1, 2, 3, 4));
  entry_ref ref("/dir", "leaf");
  source.AddRef("refs", &ref);
  BMessage nested;
  nested.AddBool("b", true);
  source.AddMessage("m", &nested);
  std::vector<char> bytes = Flat(source);
  // Three changes for each byte: the lowest bit, the highest bit and all bits. A byte 0x61 becomes
  // 0x60, 0xe1 and 0x9e in turn. This reaches lengths, counts, types and content alike.
  for (size_t i = 0; i < bytes.size(); i++)
    for (int mask : {0x01, 0x80, 0xff}) {
      std::vector<char> bad = bytes;
      bad[i] = char(bad[i] ^ mask);
      BMessage target;
      // Both outcomes are allowed. A flip in the text of "abc" still gives a valid message, while
      // one in a length usually does not. Broken input that is accepted must be kept exactly, not
      // silently repaired.
      if (target.Unflatten(bad.data(), ssize_t(bad.size())) == B_OK) {
        // What parses must be self-consistent: it flattens to the same bytes.
        EXPECT_EQ(Flat(target), bad) << "byte " << i;
      }
    }
}

TEST(Message, UnflattenRejectsAbsurdCountsLengthsAndForms)
{
  // Builds the 16 bytes in front of the body: twelve fixed ones, then the body size with its
  // lowest byte first. The last two rows alter byte 0 and byte 4 of this part to test the magic
  // and the version.
  auto header = [](uint32 bodySize) {
    std::vector<char> b = {'Z', 'v', 'M', 's', 1, 0, 0, 0, 'a', 'b', 'c', 'd'};
    for (int i = 0; i < 4; i++)
      b.push_back(char((bodySize >> (8 * i)) & 0xff));
    return b;
  };
  // Appends the lowest byte first whatever the machine's own byte order, so 0x01020304 is stored
  // as 04 03 02 01.
  auto u32 = [](std::vector<char>& b, uint32 v) {
    for (int i = 0; i < 4; i++)
      b.push_back(char((v >> (8 * i)) & 0xff));
  };
  // Lays out type, name length, name, value count, and then each value behind its own length. The
  // count is a separate argument, so a row can claim more values than it supplies. The valid field
  // "n" takes 4 + 4 + 1 + 4 + 4 + 4 = 21 bytes.
  auto field = [&](uint32 type, const std::string& name, uint32 count, std::vector<std::string> values) {
    std::vector<char> f;
    u32(f, type);
    u32(f, uint32(name.size()));
    f.insert(f.end(), name.begin(), name.end());
    u32(f, count);
    for (auto& v : values) {
      u32(f, uint32(v.size()));
      f.insert(f.end(), v.begin(), v.end());
    }
    return f;
  };
  // Both the field count and the size in the header can be made to lie. One valid field gives a
  // body of 4 + 21 = 25 bytes, so a sizeDelta of -1 declares 24 and 1000000 declares 1000025.
  auto message = [&](uint32 fieldCount, std::vector<std::vector<char>> fields, int64 sizeDelta = 0) {
    std::vector<char> body;
    u32(body, fieldCount);
    for (auto& f : fields)
      body.insert(body.end(), f.begin(), f.end());
    std::vector<char> all = header(uint32(int64(body.size()) + sizeDelta));
    all.insert(all.end(), body.begin(), body.end());
    return all;
  };
  // The explicit length is needed, as the string would otherwise end at its first zero byte. As an
  // int32 with the lowest byte first it reads as 1.
  std::string four("\1\0\0\0", 4);
  struct Row {
    const char* what;
    std::vector<char> bytes;
    bool ok;
  } rows[] = {
    {"valid int32", message(1, {field(B_INT32_TYPE, "n", 1, {four})}), true},
    {"field count far beyond the bytes", message(0x7fffffff, {field(B_INT32_TYPE, "n", 1, {four})}), false},
    {"value count far beyond the bytes", message(1, {field(B_INT32_TYPE, "n", 0xffffffff, {four})}), false},
    {"no values", message(1, {field(B_INT32_TYPE, "n", 0, {})}), false},
    {"body size larger than the data", message(1, {field(B_INT32_TYPE, "n", 1, {four})}, 1000000), false},
    {"body size smaller than the data", message(1, {field(B_INT32_TYPE, "n", 1, {four})}, -1), false},
    {"int32 of 3 bytes", message(1, {field(B_INT32_TYPE, "n", 1, {"abc"})}), false},
    {"string without NUL", message(1, {field(B_STRING_TYPE, "s", 1, {"abc"})}), false},
    {"empty string value", message(1, {field(B_STRING_TYPE, "s", 1, {""})}), false},
    {"ref with lying length", message(1, {field(B_REF_TYPE, "r", 1, {std::string("\xff\xff\0\0", 4) + "abcd"})}), false},
    {"empty name", message(1, {field(B_INT32_TYPE, "", 1, {four})}), false},
    {"name with NUL", message(1, {field(B_INT32_TYPE, std::string("a\0b", 3), 1, {four})}), false},
    {"duplicate names", message(2, {field(B_INT32_TYPE, "n", 1, {four}), field(B_INT32_TYPE, "n", 1, {four})}), false},
    {"nested garbage", message(1, {field(B_MESSAGE_TYPE, "m", 1, {"not a message at all"})}), false},
    {"wrong magic", [&] { auto b = message(0, {}); b[0] = 'X'; return b; }(), false},
    {"future version", [&] { auto b = message(0, {}); b[4] = 2; return b; }(), false},
  };
  // Each row goes through memory and through a stream, and both readers must give the same
  // verdict.
  for (auto& row : rows) {
    BMessage target;
    status_t status = target.Unflatten(row.bytes.data(), ssize_t(row.bytes.size()));
    EXPECT_EQ(status == B_OK, row.ok) << row.what << ": " << status;
    MemoryIO io;
    io.bytes = row.bytes;
    EXPECT_EQ(target.Unflatten(&io) == B_OK, row.ok) << row.what << " (stream)";
  }
}

TEST(Message, NestingIsLimitedOnUnflatten)
{
  // Wraps the leaf once per step, so a depth of 20 makes 21 messages in all.
  auto nestedTo = [](int depth) {
    BMessage m(four_char_code("leaf"));
    for (int i = 0; i < depth; i++) {
      BMessage outer(four_char_code("wrap"));
      outer.AddMessage("m", &m);
      m = outer;
    }
    return m;
  };
  // The limit lies somewhere from 20 up to below 40 levels. The test fixes no exact number, only
  // that ordinary nesting passes and excessive nesting is refused.
  BMessage ok = nestedTo(20);
  std::vector<char> bytes = Flat(ok);
  BMessage target;
  EXPECT_EQ(target.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
  BMessage deep = nestedTo(40);
  // Flattening has no such limit at this depth, since Flat expects success. The refusal belongs to
  // Unflatten alone.
  bytes = Flat(deep);
  EXPECT_EQ(target.Unflatten(bytes.data(), ssize_t(bytes.size())), B_BAD_DATA);
}

TEST(Message, FlattenIntoTooSmallBufferFails)
{
  BMessage m(four_char_code("smal"));
  m.AddString("s", "text");
  // A single byte too few must already be refused.
  std::vector<char> buffer(static_cast<size_t>(m.FlattenedSize() - 1));
  EXPECT_EQ(m.Flatten(buffer.data(), ssize_t(buffer.size())), B_BUFFER_OVERFLOW);
  // A NULL buffer is a bad argument, reported differently from bad data.
  EXPECT_EQ(m.Unflatten(nullptr, 10), B_BAD_VALUE);
}

TEST(Message, AddDataAndReplaceDataTakeOnlyValuesThatSurviveFlattening)
{
  // A message must never hold a value that Flatten writes and Unflatten
  // refuses. A NULL pointer with size 0 is an empty value: right for raw
  // data, wrong for every type whose values have a size or form.
  const int32 number = 7;
  struct Row {
    const char* what;
    type_code type;
    const void* data;
    ssize_t size;
    // Whether the value is accepted. Otherwise both AddData and ReplaceData must answer
    // B_BAD_VALUE.
    bool taken;
  } rows[] = {
    {"empty raw value", B_RAW_TYPE, nullptr, 0, true},
    {"empty value of the caller's type", four_char_code("mine"), nullptr, 0, true},
    {"NULL with a size", B_RAW_TYPE, nullptr, 4, false},
    {"int32 from NULL", B_INT32_TYPE, nullptr, 0, false},
    {"bool from NULL", B_BOOL_TYPE, nullptr, 0, false},
    {"rect from NULL", B_RECT_TYPE, nullptr, 0, false},
    {"string from NULL", B_STRING_TYPE, nullptr, 0, false},
    {"ref from NULL", B_REF_TYPE, nullptr, 0, false},
    {"message from NULL", B_MESSAGE_TYPE, nullptr, 0, false},
    {"int32 of the wrong size", B_INT32_TYPE, &number, 2, false},
    {"string without its NUL", B_STRING_TYPE, "abc", 3, false},
    {"int32", B_INT32_TYPE, &number, 4, true},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.what);
    BMessage added(four_char_code("data"));
    EXPECT_EQ(added.AddData("v", row.type, row.data, row.size), row.taken ? B_OK : B_BAD_VALUE);
    // Collects the messages to flatten at the end. The second one joins only if it could be given
    // a first value.
    std::vector<BMessage*> messages{&added};
    // Replacing a value of the same type must keep to the same rule.
    BMessage replaced(four_char_code("data"));
    // Only these types among the rows can start out from the four bytes of number. The others
    // would refuse them as a first value, so there would be nothing to replace.
    if (row.type == B_RAW_TYPE || row.type == B_INT32_TYPE || row.type == four_char_code("mine")) {
      // Marked as not of fixed size, so that the empty values in the accepted rows can take the
      // place of four bytes.
      ASSERT_EQ(replaced.AddData("v", row.type, &number, 4, false), B_OK);
      EXPECT_EQ(replaced.ReplaceData("v", row.type, row.data, row.size), row.taken ? B_OK : B_BAD_VALUE);
      messages.push_back(&replaced);
    }
    // Refused rows are checked too: a rejected add or replace must leave a message that still
    // makes the round trip, with no half-stored value in it.
    for (BMessage* m : messages) {
      std::vector<char> bytes = Flat(*m);
      BMessage back;
      EXPECT_EQ(back.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK)
        << (m == &added ? "after AddData" : "after ReplaceData");
    }
  }
}
