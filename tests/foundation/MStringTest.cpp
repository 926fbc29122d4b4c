/*
 * Checks MString's storage, operators, searching, extraction and in-place edits, largely with
 * tables of inputs and expected texts. The string converts to a C string, which lets the tests
 * hand it straight to EXPECT_STREQ. Capacity is checked next to content, because it shows when a
 * buffer is kept and when it is replaced. Out-of-range arguments, null text, a freed string and
 * text taken from the string's own buffer are covered too.
 */
#include "foundation/MString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The numbers are a count for Left and Right, a start and an end for Slice, and a field index for
// Substring. Where b has no use it is 0.
struct ExtractCase {
	const char* text;
	long a;
	long b;
	const char* expected;
};

TEST(MString, DefaultStringIsEmptyWith32Bytes)
{
	MString s;
	EXPECT_TRUE(s.IsEmpty());
	EXPECT_EQ(s.GetLength(), 0);
	EXPECT_EQ(s.GetCapacity(), 32);
	ASSERT_NE(s.GetBuffer(), nullptr);
	EXPECT_EQ(s.GetBuffer()[0], '\0');
}

TEST(MString, CapacityGrowsExactlyAndNeverShrinks)
{
	MString s;
	s = "abc";
	EXPECT_EQ(s.GetCapacity(), 32);
	s = std::string(40, 'x').c_str();
	// Capacity counts the terminator, so 40 characters take 41 bytes. The shorter texts assigned
	// next keep that buffer.
	EXPECT_EQ(s.GetCapacity(), 41);
	s = "y";
	EXPECT_EQ(s.GetCapacity(), 41);
	EXPECT_STREQ(s, "y");
	s = 'z';
	EXPECT_EQ(s.GetCapacity(), 41);

	MString fromText("hello");
	EXPECT_EQ(fromText.GetCapacity(), 6);
	MString copy(s);
	// A copy is sized by the text and not by the source's buffer: s holds one character in 41
	// bytes, and its copy takes 2.
	EXPECT_EQ(copy.GetCapacity(), 2);
	MString other("12345678");
	copy = other;
	EXPECT_EQ(copy.GetCapacity(), 9);
	EXPECT_STREQ(copy, "12345678");

	// Appends that fit keep the buffer; one that does not takes exactly
	// length + 1 bytes.
	MString grown;
	grown += "abc";
	grown += 'd';
	EXPECT_EQ(grown.GetCapacity(), 32);
	grown += std::string(30, 'e').c_str();
	// 3 + 1 + 30 characters no longer fit in 32 bytes, so the buffer becomes 35.
	EXPECT_EQ(grown.GetLength(), 34);
	EXPECT_EQ(grown.GetCapacity(), 35);
}

TEST(MString, ResultsByValueOwnExactlyTheirLength)
{
	MString s("abcdef");
	EXPECT_EQ((s + "gh").GetCapacity(), 9);
	EXPECT_EQ(('x' + s).GetCapacity(), 8);
	EXPECT_EQ(s.Left(2).GetCapacity(), 3);
	// The count is limited to the 6 characters present, which gives 7 bytes. The empty results
	// below still own one byte for their terminator.
	EXPECT_EQ(s.Right(10).GetCapacity(), 7);
	EXPECT_EQ(s.Slice(1, 1).GetCapacity(), 1);
	EXPECT_EQ(s.Substring(3).GetCapacity(), 1);
}

TEST(MString, StoragePrimitives)
{
	MString s("abcdef");
	// Alloc and Realloc take a text length and add the terminator themselves. When they have to
	// grow, Realloc keeps the text and Alloc drops it, as the calls with 20 and 30 show.
	s.Alloc(3);  // fits: nothing changes
	EXPECT_STREQ(s, "abcdef");
	EXPECT_EQ(s.GetCapacity(), 7);
	s.Realloc(20);
	EXPECT_STREQ(s, "abcdef");
	EXPECT_EQ(s.GetLength(), 6);
	EXPECT_EQ(s.GetCapacity(), 21);
	s.Alloc(30);
	EXPECT_EQ(s.GetLength(), 0);
	EXPECT_EQ(s.GetCapacity(), 31);

	// Free leaves a null buffer, so methods called afterwards have to cope without one.
	s.Free();
	EXPECT_EQ(s.GetBuffer(), nullptr);
	EXPECT_EQ(s.GetCapacity(), 0);
	EXPECT_EQ(s.GetLength(), 0);
	// A freed string still answers and can be filled again.
	EXPECT_EQ(s.Find('a'), -1);
	// EXPECT_STREQ tells null from "", so this also shows that the result has a real buffer.
	EXPECT_STREQ(s.Left(3), "");
	s += "again";
	EXPECT_STREQ(s, "again");
}

TEST(MString, AssigningOrAppendingItselfOrAPartOfItself)
{
	MString s("ab");
	// Source and target are the same buffer, so the source's length has to be taken before the
	// target changes.
	s += s;
	EXPECT_STREQ(s, "abab");
	const MString& same = s;
	s = same;
	EXPECT_STREQ(s, "abab");

	// The appended text lives in the buffer that the append replaces.
	MString t("0123456789");
	t += t.GetBuffer() + 5;
	EXPECT_STREQ(t, "012345678956789");
	// The new text starts at offset 10 of the buffer being assigned to. Emptying or freeing that
	// buffer before the copy would lose it.
	t = t.GetBuffer() + 10;
	EXPECT_STREQ(t, "56789");
}

TEST(MString, NullTextIsEmpty)
{
	MString s(static_cast<const char*>(nullptr));
	EXPECT_TRUE(s.IsEmpty());
	s = "x";
	// Appending null changes nothing, just as constructing from null gives the empty text.
	s += static_cast<const char*>(nullptr);
	EXPECT_STREQ(s, "x");
	EXPECT_TRUE(s == "x");
}

TEST(MString, Concatenation)
{
	MString a("ab");
	MString b("cd");
	EXPECT_STREQ(a + b, "abcd");
	EXPECT_STREQ(a + "x", "abx");
	EXPECT_STREQ(a + 'y', "aby");
	EXPECT_STREQ("x" + a, "xab");
	EXPECT_STREQ('y' + a, "yab");
	EXPECT_STREQ(a, "ab");
	EXPECT_STREQ(b, "cd");
}

// Every comparison operator in all three operand forms, against strcmp.
TEST(MString, ComparisonsFollowByteOrder)
{
	const struct {
		const char* left;
		const char* right;
	} cases[] = {
		{"abc", "abd"}, {"abd", "abc"}, {"B", "a"}, {"same", "same"}, {"", "a"}, {"ab", "abc"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
		// strcmp compares bytes as unsigned values, so "B" (66) comes before "a" (97). Only the
		// sign of its result is defined, hence the tests against zero.
		int order = std::strcmp(c.left, c.right);
		MString l(c.left);
		MString r(c.right);
		EXPECT_EQ(l.Compare(c.right) < 0, order < 0);
		EXPECT_EQ(l.Compare(c.right) == 0, order == 0);
		// The four arrays list the operators in the same order, so the index in a failure message
		// identifies one: 0 is ==, 1 is !=, and so on up to 5 for >=.
		const bool expected[] = {order == 0, order != 0, order < 0, order <= 0, order > 0, order >= 0};
		const bool mm[] = {l == r, l != r, l < r, l <= r, l > r, l >= r};
		const bool mc[] = {l == c.right, l != c.right, l < c.right, l <= c.right, l > c.right,
			l >= c.right};
		const bool cm[] = {c.left == r, c.left != r, c.left < r, c.left <= r, c.left > r,
			c.left >= r};
		for (int i = 0; i < 6; i++) {
			EXPECT_EQ(mm[i], expected[i]) << "operator " << i;
			EXPECT_EQ(mc[i], expected[i]) << "operator " << i;
			EXPECT_EQ(cm[i], expected[i]) << "operator " << i;
		}
	}
}

TEST(MString, GetAtAndSetAtStayInsideTheText)
{
	MString s("abc");
	EXPECT_EQ(s.GetAt(0), 'a');
	EXPECT_EQ(s.GetAt(2), 'c');
	EXPECT_EQ(s.GetAt(-1), '\0');
	EXPECT_EQ(s.GetAt(3), '\0');
	s.SetAt(1, 'X');
	// Index 3 is the terminator. Writing there is ignored, so the text stays terminated and its
	// length stays right.
	s.SetAt(3, 'Y');
	s.SetAt(-1, 'Z');
	EXPECT_STREQ(s, "aXc");
	EXPECT_EQ(s.GetLength(), 3);
}

TEST(MString, FindAndReverseFind)
{
	// A search for the null character gives -1 and not the terminator's position, unlike strchr.
	const struct {
		const char* text;
		char c;
		long first;
		long last;
	} cases[] = {
		{"axbx", 'x', 1, 3}, {"", 'x', -1, -1}, {"", '\0', -1, -1}, {"abc", 'z', -1, -1},
		{"abc", '\0', -1, -1}, {"q", 'q', 0, 0},
	};
	for (const auto& c : cases) {
		MString s(c.text);
		EXPECT_EQ(s.Find(c.c), c.first) << c.text;
		EXPECT_EQ(s.ReverseFind(c.c), c.last) << c.text;
	}
}

TEST(MString, LeftAndRight)
{
	// A negative count returns the whole text here, while Right returns the empty text for it.
	const ExtractCase lefts[] = {
		{"abcde", 2, 0, "ab"}, {"abcde", 0, 0, ""}, {"abcde", -1, 0, "abcde"},
		{"abcde", 5, 0, "abcde"}, {"abcde", 10, 0, "abcde"}, {"", 3, 0, ""},
	};
	for (const auto& c : lefts)
		EXPECT_STREQ(MString(c.text).Left(c.a), c.expected) << c.text << " " << c.a;

	// A negative count gives the empty text rather than reading before the
	// buffer.
	const ExtractCase rights[] = {
		{"abcde", 2, 0, "de"}, {"abcde", 0, 0, ""}, {"abcde", 5, 0, "abcde"},
		{"abcde", 9, 0, "abcde"}, {"abcde", -1, 0, ""}, {"abcde", -100, 0, ""}, {"", -1, 0, ""},
	};
	for (const auto& c : rights)
		EXPECT_STREQ(MString(c.text).Right(c.a), c.expected) << c.text << " " << c.a;
}

TEST(MString, LeftToAndRightAfter)
{
	// LeftTo cuts at the first separator and RightAfter at the last, so "a/b/c" gives "a" and "c"
	// and the middle is in neither. Without a separator both return the whole text.
	const struct {
		const char* text;
		const char* leftTo;
		const char* rightAfter;
	} cases[] = {
		{"a/b/c", "a", "c"}, {"abc", "abc", "abc"}, {"dir/", "dir", ""}, {"/dir", "", "dir"},
		{"/home/me/pic.jpg", "", "pic.jpg"}, {"", "", ""},
	};
	for (const auto& c : cases) {
		MString s(c.text);
		EXPECT_STREQ(s.LeftTo('/'), c.leftTo) << c.text;
		EXPECT_STREQ(s.RightAfter('/'), c.rightAfter) << c.text;
	}
}

TEST(MString, SliceStaysInsideTheBuffer)
{
	// The end is exclusive and is cut back to the length, so 2 to 99 of "abcde" gives "cde". A
	// negative start is not moved up to 0 but gives the empty text.
	const ExtractCase cases[] = {
		{"abcde", 1, 3, "bc"}, {"abcde", 0, 99, "abcde"}, {"abcde", 2, 99, "cde"},
		{"abcde", 0, 5, "abcde"}, {"abcde", 4, 5, "e"}, {"abcde", 2, 2, ""},
		// Outside the contract: these give the empty text.
		{"abcde", -1, 3, ""}, {"abcde", -5, -2, ""}, {"abcde", 5, 9, ""}, {"abcde", 7, 99, ""},
		{"abcde", 3, 1, ""}, {"abcde", 0, -1, ""}, {"", 0, 5, ""},
	};
	for (const auto& c : cases)
		EXPECT_STREQ(MString(c.text).Slice(c.a, c.b), c.expected) << c.a << ".." << c.b;
}

TEST(MString, SubstringSplitsAtBars)
{
	// Empty fields count, so "a||b" has "b" at index 2. An index out of range also gives the empty
	// text, so the result alone does not tell a missing field from an empty one.
	const ExtractCase cases[] = {
		{"Slideshow|GoG|ManualM|ThumbnailsT", 0, 0, "Slideshow"},
		{"Slideshow|GoG|ManualM|ThumbnailsT", 1, 0, "GoG"},
		{"Slideshow|GoG|ManualM|ThumbnailsT", 2, 0, "ManualM"},
		{"Slideshow|GoG|ManualM|ThumbnailsT", 3, 0, "ThumbnailsT"},
		{"Slideshow|GoG|ManualM|ThumbnailsT", 4, 0, ""},
		{"abc", 0, 0, "abc"}, {"abc", 1, 0, ""}, {"a||b", 1, 0, ""}, {"a||b", 2, 0, "b"},
		{"abc", -1, 0, ""}, {"a|", 1, 0, ""}, {"|a", 0, 0, ""}, {"", 0, 0, ""},
	};
	for (const auto& c : cases)
		EXPECT_STREQ(MString(c.text).Substring(c.a), c.expected) << c.text << " " << c.a;
}

TEST(MString, TrimKeepsTheBuffer)
{
	const struct {
		const char* text;
		const char* left;
		const char* right;
	} cases[] = {
		{" \t\nab c ", "ab c ", " \t\nab c"}, {"   ", "", ""}, {"", "", ""}, {"x", "x", "x"},
		{"\v\f\rq\r", "q\r", "\v\f\rq"}, {"\xa0z\xa0", "\xa0z\xa0", "\xa0z\xa0"},
	};
	for (const auto& c : cases) {
		MString l(c.text);
		// Trimming works in place: the length must follow the text while the capacity stays. Byte
		// 0xA0, a no-break space in Latin-1, is not trimmed.
		long capacity = l.GetCapacity();
		l.TrimLeft();
		EXPECT_STREQ(l, c.left);
		EXPECT_EQ(l.GetLength(), long(std::strlen(c.left)));
		EXPECT_EQ(l.GetCapacity(), capacity);
		MString r(c.text);
		r.TrimRight();
		EXPECT_STREQ(r, c.right);
		EXPECT_EQ(r.GetLength(), long(std::strlen(c.right)));
	}
}

TEST(MString, CaseMappingsTouchOnlyAsciiLetters)
{
	const struct {
		const char* text;
		const char* lower;
		const char* upper;
		const char* reversed;
	} cases[] = {
		{"aB1z", "ab1z", "AB1Z", "Ab1Z"},
		{"Hello, World!", "hello, world!", "HELLO, WORLD!", "hELLO, wORLD!"},
		{"\xc4\xe4-\xff", "\xc4\xe4-\xff", "\xc4\xe4-\xff", "\xc4\xe4-\xff"},
		{"", "", "", ""},
	};
	for (const auto& c : cases) {
		MString s(c.text);
		s.ToLower();
		EXPECT_STREQ(s, c.lower);
		// The mappings change the string itself, so the original text is assigned again before the
		// next one.
		s = c.text;
		s.ToUpper();
		EXPECT_STREQ(s, c.upper);
		s = c.text;
		s.ReverseCase();
		EXPECT_STREQ(s, c.reversed);
	}
}

TEST(MString, PrintWritesTheTextAndALineFeed)
{
	// Capturing has to start before the first Print. The empty string still writes its line feed,
	// hence the leading one in the expected output.
	testing::internal::CaptureStdout();
	MString().Print();
	MString("abc").Print();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nabc\n");
}

}  // namespace
