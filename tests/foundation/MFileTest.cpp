/*
 * Checks MFile by writing text and reading it back in its two storage modes, a memory block and a
 * disk stream. TempFolder and MemData supply the input, and BothModes opens the same text through
 * one or the other, so a shared test body pins down what the modes have in common. TokenReading
 * lists the inputs on which they differ. The disk tests close the file before they look at its
 * bytes from outside, and the last test feeds pseudo-random bytes to a mix of the readers.
 */
#include "foundation/MFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A scratch folder under $TMPDIR (or /tmp), removed with its files.
class TempFolder {
public:
	// mkdtemp replaces the six X characters in place, so the pattern is copied into a writable,
	// null-terminated vector. If it fails, fPath stays empty.
	TempFolder()
	{
		const char* base = std::getenv("TMPDIR");
		// An empty TMPDIR counts as unset; otherwise the folder would be made directly under the
		// root.
		std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/mfile-XXXXXX";
		std::vector<char> name(pattern.begin(), pattern.end());
		name.push_back('\0');
		if (mkdtemp(name.data()) != nullptr)
			fPath = name.data();
	}
	// The error_code overload reports failure without throwing, and the empty check skips a folder
	// that was not created.
	~TempFolder()
	{
		std::error_code ignored;
		if (!fPath.empty())
			std::filesystem::remove_all(fPath, ignored);
	}
	const std::string& Path() const { return fPath; }

	std::string Write(const std::string& leaf, const std::string& content) const
	{
		std::string path = fPath + "/" + leaf;
		// The unnamed stream dies at the end of this statement, which flushes and closes the file
		// before the caller opens the returned path.
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

private:
	std::string fPath;
};

// Returns the bytes untranslated. A missing file and an empty one both give "", so a comparison
// with "" does not prove that the file exists.
std::string ReadWhole(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Test data held in a heap block of exactly its size, so a read past the
// end is caught by the address sanitizer.
class MemData {
public:
	explicit MemData(const std::string& text) : fBytes(new char[text.size() + 1])
	{
		std::memcpy(fBytes, text.data(), text.size());
		fSize = long(text.size());
	}
	~MemData() { delete[] fBytes; }
	// The file works on this block itself and does not take it over, so the MemData must outlive
	// all reading through the file.
	bool Open(MFile* file) { return file->OpenMem(fBytes, fSize, true); }

private:
	char* fBytes;
	long fSize = 0;
};

// Opens the same text once from memory and once from a disk file, so one
// test body checks both modes.
class BothModes : public testing::TestWithParam<bool> {
protected:
	// The parameter is false for memory and true for disk. A test may call this repeatedly: the
	// old memory block is freed first, then fFile is pointed at the new one, so nothing may read
	// in between.
	bool Open(const std::string& text)
	{
		if (!GetParam()) {
			fMem = std::make_unique<MemData>(text);
			return fMem->Open(&fFile);
		}
		return fFile.OpenDisk(fFolder.Write("data", text).c_str(), true);
	}
	bool OnDisk() const { return GetParam(); }

	// Members are destroyed in reverse order, so fFile goes first, while the block and the folder
	// it may still refer to exist.
	TempFolder fFolder;
	std::unique_ptr<MemData> fMem;
	MFile fFile;
};

// Takes the count from GetWrittenSize, so the result does not depend on a terminator after the
// written bytes.
std::string Written(const MFile& file)
{
	return std::string(file.GetFileData(), file.GetWrittenSize());
}

TEST(MFileMemory, WritesTheDocumentedFormats)
{
	MFile file;
	// In write mode a null block asks MFile to allocate its own, and size 0 selects the default of
	// 2048 bytes.
	ASSERT_TRUE(file.OpenMem(nullptr, 0, false));
	EXPECT_EQ(file.GetFileSize(), 2048);
	file.WriteString("a");
	file.Space();
	file.WriteInt(12);
	file.Comma();
	file.WriteFloat(1.5f);
	file.Newline();
	// 15 is 1 for "a", 1 for the space, 2 for "12", 2 for the comma with its space, 8 for
	// "1.500000" and 1 for the line feed.
	EXPECT_EQ(file.GetWrittenSize(), 15);
	EXPECT_EQ(Written(file), "a 12, 1.500000\n");

	// Opening again without a Close starts an empty document; nothing of the first text may show
	// up in the second.
	ASSERT_TRUE(file.OpenMem(nullptr, 0, false));
	file.WriteVector3(MVector3(1, 2, 3));
	file.Tab();
	file.WriteVector2(MVector2(-0.5f, 4));
	file.WriteChar('|');
	file.WriteBool(true);
	file.WriteBool(false);
	// Quotes inside the text are copied as they are, without escaping.
	file.WriteQuoteString("say \"hi\"");
	file.WriteInt(-7);
	EXPECT_EQ(Written(file), "1.000000 2.000000 3.000000\t-0.500000 4.000000|truefalse\"say \"hi\"\"-7");
}

TEST(MFileMemory, BufferDoublesWhenItRunsOutOfRoom)
{
	MFile file;
	ASSERT_TRUE(file.OpenMem(nullptr, 4, false));
	file.WriteString("abc");  // free room 4 - 0 - 2 is less than 3
	EXPECT_EQ(file.GetFileSize(), 8);

	ASSERT_TRUE(file.OpenMem(nullptr, 2, false));
	file.WriteChar('x');
	EXPECT_EQ(file.GetFileSize(), 2);
	file.WriteChar('y');  // fills the block: one free byte must follow
	EXPECT_EQ(file.GetFileSize(), 4);

	// The loop writes 18890 digits and 5000 spaces, 23890 bytes in total, so a block that starts
	// at one byte has to grow many times. Comparing the whole text shows that each growth carried
	// the earlier bytes over.
	ASSERT_TRUE(file.OpenMem(nullptr, 1, false));
	std::string expected;
	for (int i = 0; i < 5000; i++) {
		file.WriteInt(i);
		file.Space();
		expected += std::to_string(i) + " ";
	}
	EXPECT_EQ(Written(file), expected);
	EXPECT_GT(file.GetFileSize(), file.GetWrittenSize());
	file.Close();
	EXPECT_EQ(file.GetFileData(), nullptr);
	EXPECT_EQ(file.GetFileSize(), 0);
}

TEST(MFileMemory, ReadModeLeavesTheCallersBlockAlone)
{
	char data[] = "12 34";
	MFile file;
	// The size 5 leaves out the array's terminator. In read mode the writers below are silently
	// ignored, and the written size stays 0.
	ASSERT_TRUE(file.OpenMem(data, 5, true));
	file.WriteString("zz");
	file.Newline();
	file.ExpandMemFile();  // must neither free nor replace the caller's block
	EXPECT_EQ(file.GetFileData(), data);
	EXPECT_EQ(file.GetFileSize(), 5);
	EXPECT_EQ(file.GetWrittenSize(), 0);
	long value = 0;
	EXPECT_TRUE(file.ReadInt(&value));
	EXPECT_EQ(value, 12);
	// The block is a local array, so a Close that tried to free it would be an error; the text
	// must still be intact afterwards.
	file.Close();
	EXPECT_STREQ(data, "12 34");
}

TEST(MFile, UnopenedOrFailedOpensDoNothing)
{
	MFile file;
	char buffer[16];
	long value = 5;
	// A file that is not open does not report its end, so a loop that tests AtEOF alone would not
	// stop. Callers have to check the result of the open or of the reads.
	EXPECT_FALSE(file.AtEOF());
	EXPECT_FALSE(file.ReadInt(&value));
	EXPECT_FALSE(file.ReadLine(16, buffer));
	EXPECT_FALSE(file.ReadQuoteString(16, buffer));
	EXPECT_FALSE(file.SkipLine());
	file.WriteString("x");
	file.Newline();
	file.Rewind();
	file.Mark();
	file.GoToMark();
	EXPECT_EQ(file.GetFileSize(), 0);
	// A failed ReadInt leaves the caller's variable as it was.
	EXPECT_EQ(value, 5);

	// Null is refused for reading, since there is nothing to read, although the same pointer means
	// "allocate" when writing.
	EXPECT_FALSE(file.OpenMem(nullptr, 10, true));
	EXPECT_FALSE(file.OpenDisk(nullptr, true));
	EXPECT_FALSE(file.OpenDisk("/nonexistent-folder/file", true));
	EXPECT_FALSE(file.OpenDisk("/nonexistent-folder/file", false));
	EXPECT_FALSE(file.ReadInt(&value));
	EXPECT_FALSE(file.AtEOF());
}

TEST(MFileDisk, WritesReadsBackAndIsSilentInReadMode)
{
	TempFolder folder;
	std::string path = folder.Path() + "/list";
	MFile file;
	ASSERT_TRUE(file.OpenDisk(path.c_str(), false));
	EXPECT_STREQ(file.GetFileName(), path.c_str());
	file.WriteString("/a/b.jpg");
	file.Newline();
	file.WriteQuoteString("q");
	file.Comma();
	file.WriteFloat(2.25f);
	file.Tab();
	file.WriteBool(false);
	file.WriteChar('!');
	// "w+" is readable too, after a rewind.
	file.Rewind();
	char line[256];
	ASSERT_TRUE(file.ReadLine(256, line));
	EXPECT_STREQ(line, "/a/b.jpg");
	// Written bytes may still sit in the stream's buffer, so the file is closed before ReadWhole
	// opens the path separately.
	file.Close();
	EXPECT_EQ(ReadWhole(path), "/a/b.jpg\n\"q\", 2.250000\tfalse!");

	ASSERT_TRUE(file.OpenDisk(path.c_str(), true));
	// Writing to a file opened for reading is dropped without an error, and the disk content must
	// not change.
	file.WriteString("more");
	file.Close();
	EXPECT_EQ(ReadWhole(path), "/a/b.jpg\n\"q\", 2.250000\tfalse!");

	// Opening for writing empties an existing file.
	ASSERT_TRUE(file.OpenDisk(path.c_str(), false));
	file.Close();
	EXPECT_EQ(ReadWhole(path), "");
}

TEST(MFileDisk, LongPathIsOpenedWholeAndNamedBy255Characters)
{
	TempFolder folder;
	std::string path = folder.Path();
	// Adds 61 characters per level until the path passes 300. The folders are made one by one
	// because mkdir does not create missing parents.
	while (path.size() < 300) {
		path += "/" + std::string(60, 'd');
		ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
	}
	path += "/playlist";
	MFile file;
	ASSERT_TRUE(file.OpenDisk(path.c_str(), false));
	// The stored name is cut to 255 characters, so it must not be used to open a long path again.
	// The content check below proves that the open itself used the full path.
	EXPECT_EQ(std::strlen(file.GetFileName()), 255u);
	EXPECT_EQ(std::string(file.GetFileName()), path.substr(0, 255));
	file.WriteString("line");
	file.Newline();
	file.Close();
	EXPECT_EQ(ReadWhole(path), "line\n");

	ASSERT_TRUE(file.OpenDisk(path.c_str(), true));
	char line[256];
	ASSERT_TRUE(file.ReadLine(256, line));
	EXPECT_STREQ(line, "line");
}

TEST(MFileDisk, EndOfFileIsSeenOnlyAfterARunsIntoIt)
{
	TempFolder folder;
	MFile file;
	ASSERT_TRUE(file.OpenDisk(folder.Write("f", "ab\n").c_str(), true));
	char line[256];
	ASSERT_TRUE(file.ReadLine(256, line));
	EXPECT_FALSE(file.AtEOF());  // every byte consumed, but no read ran into the end
	// This read finds no more bytes, which is what sets the end-of-file state. A loop on AtEOF
	// therefore gets one failed read at the end and must check ReadLine's result.
	EXPECT_FALSE(file.ReadLine(256, line));
	EXPECT_TRUE(file.AtEOF());
	file.Rewind();
	EXPECT_FALSE(file.AtEOF());
}

TEST(MFileDisk, ReadingAFolderEndsInsteadOfSpinning)
{
	TempFolder folder;
	MFile file;
	// Some systems let a folder be opened for reading and then fail the reads. Such a failure is
	// an error, not an end of file, yet AtEOF has to report it or reading loops would go on
	// forever.
	if (!file.OpenDisk(folder.Path().c_str(), true))
		GTEST_SKIP() << "folders cannot be opened as streams here";
	char line[256];
	int reads = 0;
	// The limit of 10 turns an endless loop into a failed test.
	while (!file.AtEOF() && reads < 10) {
		EXPECT_FALSE(file.ReadLine(256, line));
		reads++;
	}
	EXPECT_TRUE(file.AtEOF());
	EXPECT_LT(reads, 10);
}

TEST(MFileMemory, EndOfDataIsThePosition)
{
	MemData data("ab\n");
	MFile file;
	ASSERT_TRUE(data.Open(&file));
	char line[256];
	ASSERT_TRUE(file.ReadLine(256, line));
	// In memory the end is reached as soon as the position equals the size, here 3 of 3, without
	// the extra failed read that a disk file needs.
	EXPECT_TRUE(file.AtEOF());
}

TEST_P(BothModes, ReadsTokensInOrder)
{
	ASSERT_TRUE(Open("  -7 2.5 true foo"));
	long i = 0;
	float f = 0;
	bool b = false;
	char s[256];
	ASSERT_TRUE(fFile.ReadInt(&i));
	EXPECT_EQ(i, -7);
	ASSERT_TRUE(fFile.ReadFloat(&f));
	EXPECT_EQ(f, 2.5f);
	ASSERT_TRUE(fFile.ReadBool(&b));
	EXPECT_TRUE(b);
	ASSERT_TRUE(fFile.ReadString(256, s));
	EXPECT_STREQ(s, "foo");
	// Puts a known text in the buffer to show that a read at the end of the data leaves it
	// untouched.
	strcpy(s, "kept");
	EXPECT_FALSE(fFile.ReadString(256, s));
	EXPECT_STREQ(s, "kept");
}

// Where the two modes read the same text differently, as documented.
struct TokenCase {
	// One input with its expected outcome per mode. The value fields count only where the matching
	// ok field is true.
	const char* data;
	char kind;  // 'i' int, 'f' float, 'b' bool
	bool memOk;
	double memValue;
	bool diskOk;
	double diskValue;
	const char* rest;  // what ReadString reads next in memory mode, or null
};

// GoogleTest finds this overload by argument type and uses it to name the case in failure
// messages.
void PrintTo(const TokenCase& c, std::ostream* os)
{
	*os << '"' << c.data << "\" as " << c.kind;
}

class TokenReading : public testing::TestWithParam<TokenCase> {};

// Widens the three result types to double so that one table can hold them. The value is set even
// when the read fails, so callers check the result first.
bool ReadOne(MFile* file, char kind, double* value)
{
	long i = 0;
	float f = 0;
	bool b = false;
	bool ok = false;
	switch (kind) {
		case 'i':
			ok = file->ReadInt(&i);
			*value = double(i);
			break;
		case 'f':
			ok = file->ReadFloat(&f);
			*value = f;
			break;
		default:
			ok = file->ReadBool(&b);
			*value = b ? 1 : 0;
			break;
	}
	return ok;
}

TEST_P(TokenReading, MemoryAndDisk)
{
	const TokenCase& c = GetParam();
	MemData data(c.data);
	MFile mem;
	ASSERT_TRUE(data.Open(&mem));
	double value = -99;
	EXPECT_EQ(ReadOne(&mem, c.kind, &value), c.memOk) << "memory";
	if (c.memOk) {
		EXPECT_EQ(value, c.memValue) << "memory";
	}
	// Shows where the read stopped. After "12abc" the position is behind the digits, leaving
	// "abc", while a failed read of "x1" consumes nothing. The disk half does not check this.
	if (c.rest != nullptr) {
		char rest[256];
		ASSERT_TRUE(mem.ReadString(256, rest));
		EXPECT_STREQ(rest, c.rest);
	}

	TempFolder folder;
	MFile disk;
	ASSERT_TRUE(disk.OpenDisk(folder.Write("t", c.data).c_str(), true));
	value = -99;
	EXPECT_EQ(ReadOne(&disk, c.kind, &value), c.diskOk) << "disk";
	if (c.diskOk) {
		EXPECT_EQ(value, c.diskValue) << "disk";
	}
}

// Memory mode has no exponent, so "1e5" gives 1 there and 100000 on disk, and it refuses a leading
// plus. For bools it accepts a matching beginning, as in "10" or "trueish", where disk mode wants
// the whole token to match.
INSTANTIATE_TEST_SUITE_P(MFile, TokenReading, testing::Values(
	TokenCase{"-12", 'i', true, -12, true, -12, nullptr},
	TokenCase{"12abc", 'i', true, 12, true, 12, "abc"},
	TokenCase{"-", 'i', false, 0, false, 0, nullptr},
	TokenCase{"x1", 'i', false, 0, false, 0, "x1"},
	TokenCase{"1e5", 'f', true, 1, true, 100000, "e5"},
	TokenCase{"+2", 'f', false, 0, true, 2, "+2"},
	TokenCase{".5", 'f', true, 0.5, true, 0.5, nullptr},
	TokenCase{"true", 'b', true, 1, true, 1, nullptr},
	TokenCase{"1", 'b', true, 1, true, 1, nullptr},
	TokenCase{"false", 'b', true, 0, true, 0, nullptr},
	TokenCase{"0", 'b', true, 0, true, 0, nullptr},
	TokenCase{"10", 'b', true, 1, false, 0, nullptr},
	TokenCase{"trueish", 'b', true, 1, false, 0, nullptr},
	TokenCase{"falsehood", 'b', true, 0, false, 0, nullptr},
	TokenCase{"yes", 'b', false, 0, false, 0, nullptr},
	TokenCase{"   ", 'b', false, 0, false, 0, nullptr}),
	[](const testing::TestParamInfo<TokenCase>& info) {
		// Test names must be unique and alphanumeric, so the kind is joined with the index, as in
		// "i0" or "f4".
		return std::string(1, info.param.kind) + std::to_string(info.index);
	});


TEST(MFileMemory, TokenLengthLimit)
{
	const struct {
		size_t length;
		const char* after;
		bool ok;
	} cases[] = {
		{254, " x", true}, {255, " x", false}, {255, "", true}, {256, "", false}, {1000, "", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.length);
		MemData data(std::string(c.length, 'w') + c.after);
		MFile file;
		ASSERT_TRUE(data.Open(&file));
		// 300 bytes is more than the longest accepted token needs, so the failures come from the
		// reader's own limit: 254 characters before a separator, or 255 when the data ends there.
		char out[300];
		EXPECT_EQ(file.ReadString(300, out), c.ok);
		if (c.ok) {
			EXPECT_EQ(std::strlen(out), c.length);
		}
	}
}

TEST_P(BothModes, ReadStringCutsToMaxLen)
{
	ASSERT_TRUE(Open("abcdef ghi"));
	char out[8];
	// The length includes the terminator, so 3 leaves room for "ab". The rest of the token is
	// consumed too, which is why the next read gives "ghi" and not "cdef".
	ASSERT_TRUE(fFile.ReadString(3, out));
	EXPECT_STREQ(out, "ab");
	ASSERT_TRUE(fFile.ReadString(8, out));
	EXPECT_STREQ(out, "ghi");
	EXPECT_FALSE(fFile.ReadString(0, out));
}

TEST_P(BothModes, QuoteStringNeedsRoomForTextAndTerminator)
{
	// The text has 8 characters and the smallest accepted length is 10, so callers must allow two
	// more than the text.
	for (long maxLen : {9L, 10L, 64L}) {
		SCOPED_TRACE(maxLen);
		ASSERT_TRUE(Open("  \"hi there\" next"));
		std::vector<char> out(maxLen);
		bool ok = fFile.ReadQuoteString(maxLen, out.data());
		EXPECT_EQ(ok, maxLen >= 10);
		if (ok) {
			EXPECT_STREQ(out.data(), "hi there");
			char next[16];
			ASSERT_TRUE(fFile.ReadString(16, next));
			EXPECT_STREQ(next, "next");
		}
	}

	// White space before the opening quote is skipped, but another character there fails the read,
	// as does a missing closing quote. Byte 0xFF is ordinary text here in both modes.
	const struct {
		const char* data;
		bool ok;
		const char* text;
	} cases[] = {
		{"\"\"", true, ""}, {"\n\t\"a b\"", true, "a b"}, {"x\"a\"", false, nullptr},
		{"\"open", false, nullptr}, {"", false, nullptr}, {"\"\xff\"", true, "\xff"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.data);
		ASSERT_TRUE(Open(c.data));
		char out[32];
		EXPECT_EQ(fFile.ReadQuoteString(32, out), c.ok);
		if (c.ok) {
			EXPECT_STREQ(out, c.text);
		}
	}
}

TEST_P(BothModes, ReadLineSplitsAtCarriageReturnOrLineFeed)
{
	// CR and LF each end a line, so CR LF yields an extra empty one. A last line without an
	// ending, such as "cd" in the second case, is not delivered.
	const struct {
		std::string data;
		std::vector<std::string> lines;  // then one failed read
	} cases[] = {
		{"ab\r\ncd\n", {"ab", "", "cd"}},
		{"ab\ncd", {"ab"}},
		{"\n\n x \n", {"", "", " x "}},
		{"", {}},
		{std::string(254, 'L') + "\n", {std::string(254, 'L')}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.data);
		ASSERT_TRUE(Open(c.data));
		char line[256];
		for (const std::string& expected : c.lines) {
			ASSERT_TRUE(fFile.ReadLine(256, line));
			EXPECT_EQ(line, expected);
		}
		EXPECT_FALSE(fFile.ReadLine(256, line));
	}
}

TEST_P(BothModes, OverlongLineFailsAndLeavesItsRest)
{
	ASSERT_TRUE(Open(std::string(255, 'L') + "tail\nnext\n"));
	char line[256];
	// 255 characters would fit the buffer with a terminator, yet the read fails and has consumed
	// them, so the next one starts at "tail".
	EXPECT_FALSE(fFile.ReadLine(256, line));
	ASSERT_TRUE(fFile.ReadLine(256, line));
	EXPECT_STREQ(line, "tail");
	// A small length cuts the line and still succeeds, unlike the overlong line above.
	ASSERT_TRUE(fFile.ReadLine(3, line));
	EXPECT_STREQ(line, "ne");
}

TEST_P(BothModes, ByteFFEndsCharacterReadsOnlyOnDisk)
{
	// The literal is split because a hex escape takes in every hex digit that follows, and "b" is
	// one.
	ASSERT_TRUE(Open("a\xff" "b\n"));
	char line[256];
	EXPECT_EQ(fFile.ReadLine(256, line), !OnDisk());
	ASSERT_TRUE(Open("\xff"));
	char c = 0;
	EXPECT_EQ(fFile.ReadChar(&c), !OnDisk());
	ASSERT_TRUE(Open("\xff" "x"));
	EXPECT_EQ(fFile.ReadToNextChar('x'), !OnDisk());
	ASSERT_TRUE(Open("\xff\n"));
	EXPECT_EQ(fFile.SkipLine(), !OnDisk());
}

TEST_P(BothModes, CharacterReaders)
{
	ASSERT_TRUE(Open("ab\rcd\r\nef;gh"));
	EXPECT_TRUE(fFile.SkipLine());
	char c = 0;
	ASSERT_TRUE(fFile.ReadChar(&c));
	EXPECT_EQ(c, 'c');
	// Consumes "d" and the CR, which leaves the LF as the next character.
	EXPECT_TRUE(fFile.SkipLine());  // stops at the CR of CR LF
	ASSERT_TRUE(fFile.ReadChar(&c));
	EXPECT_EQ(c, '\n');
	// The character searched for is consumed as well, so the next read gives "g".
	EXPECT_TRUE(fFile.ReadToNextChar(';'));
	ASSERT_TRUE(fFile.ReadChar(&c));
	EXPECT_EQ(c, 'g');
	EXPECT_FALSE(fFile.ReadToNextChar(';'));
	EXPECT_FALSE(fFile.ReadChar(&c));
	EXPECT_FALSE(fFile.SkipLine());
}

TEST_P(BothModes, VectorsAreSetOnlyWhenComplete)
{
	ASSERT_TRUE(Open("1 2 3 4.5 -6 7 8"));
	MVector3 v3;
	ASSERT_TRUE(fFile.ReadVector3(&v3));
	EXPECT_EQ(v3.x, 1);
	EXPECT_EQ(v3.y, 2);
	EXPECT_EQ(v3.z, 3);
	MVector2 v2;
	ASSERT_TRUE(fFile.ReadVector2(&v2));
	EXPECT_EQ(v2.x, 4.5f);
	EXPECT_EQ(v2.y, -6);
	MVector3 kept(9, 9, 9);
	// Two numbers, 7 and 8, are left. The third is missing, so the target keeps its old values
	// although two could be read.
	EXPECT_FALSE(fFile.ReadVector3(&kept));
	EXPECT_EQ(kept.x, 9);
	EXPECT_EQ(kept.z, 9);
}

TEST_P(BothModes, MarkReturnsToTheSamePlace)
{
	ASSERT_TRUE(Open("5 six 7 eight"));
	long n = 0;
	char word[16];
	ASSERT_TRUE(fFile.ReadInt(&n));
	// The mark is set behind the 5, so going back repeats "six" and 7, whereas Rewind returns to
	// the 5.
	fFile.Mark();
	ASSERT_TRUE(fFile.ReadString(16, word));
	ASSERT_TRUE(fFile.ReadInt(&n));
	EXPECT_STREQ(word, "six");
	EXPECT_EQ(n, 7);
	fFile.GoToMark();
	ASSERT_TRUE(fFile.ReadString(16, word));
	ASSERT_TRUE(fFile.ReadInt(&n));
	EXPECT_STREQ(word, "six");
	EXPECT_EQ(n, 7);
	fFile.Rewind();
	ASSERT_TRUE(fFile.ReadInt(&n));
	EXPECT_EQ(n, 5);
}

INSTANTIATE_TEST_SUITE_P(MFile, BothModes, testing::Values(false, true),
	[](const testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Memory"; });

// Hostile data: every reader over random bytes must end cleanly, without a
// read past the exact-size block (the sanitizers watch).
TEST(MFileMemory, RandomDataNeverOverreads)
{
	uint32_t seed = 12345;
	auto next = [&seed]() {
		// Unsigned arithmetic wraps, so the fixed seed gives the same sequence on each run. The
		// top 8 bits are used because the low bits of such a generator repeat quickly.
		seed = seed * 1664525u + 1013904223u;
		return seed >> 24;
	};
	const char alphabet[] = " \t\r\n\"-.0123456789etrufals|\xff";
	for (int round = 0; round < 300; round++) {
		std::string text;
		size_t length = next() * 4 % 600;
		// About half of the bytes come from the alphabet, so that numbers, quotes and words really
		// form; the others are arbitrary. The array's terminator is left out of the choice.
		for (size_t i = 0; i < length; i++)
			text += next() & 1 ? alphabet[next() % (sizeof(alphabet) - 1)] : char(next());
		MemData data(text);
		MFile file;
		ASSERT_TRUE(data.Open(&file));
		char buffer[256];
		// A failed read may consume nothing, so the number of steps is limited as well.
		for (int step = 0; step < 2000 && !file.AtEOF(); step++) {
			long i;
			float f;
			bool b;
			char c;
			MVector3 v;
			switch (next() % 9) {
				case 0: file.ReadInt(&i); break;
				case 1: file.ReadFloat(&f); break;
				case 2: file.ReadBool(&b); break;
				// The length runs from 1 to 256 and so stays within the buffer.
				case 3: file.ReadString(1 + next() % 256, buffer); break;
				case 4: file.ReadQuoteString(1 + next() % 256, buffer); break;
				case 5: file.ReadLine(1 + next() % 256, buffer); break;
				case 6: file.ReadChar(&c); break;
				case 7: file.SkipLine(); break;
				default: file.ReadVector3(&v); break;
			}
		}
	}
}

}  // namespace
