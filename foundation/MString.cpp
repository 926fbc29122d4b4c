/*
 * Implements a growable, zero-terminated string that owns its heap buffer, with operators for
 * joining and comparing. Assignment goes through Alloc, which may discard the old text, while
 * appending goes through Realloc, which keeps it; both count the terminator in fCapacity.
 * Extraction and joining build new strings and leave their operands unchanged, whereas trimming
 * and case changes work in place. Plain text is measured with strlen, so copying stops at the
 * first zero byte. After Free the buffer is null and the length zero, and assigning or appending
 * allocates again.
 */
#include "foundation/MString.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr long kDefaultCapacity = 32;

// A null text is read as the empty text, so no operation dereferences it.
const char* TextOf(const char* text)
{
	return text != nullptr ? text : "";
}

bool IsSpace(char c)
{
	// The cast matters where char is signed: isspace is undefined for negative values other than
	// EOF.
	return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

MString::MString()
	:
	fLength(0),
	fCapacity(0),
	fBuffer(nullptr)
{
	// Asking for 31 characters gives a capacity of 32 once the terminator is counted.
	Alloc(kDefaultCapacity - 1);
	fBuffer[0] = '\0';
}

// The members are nulled first because the assignment reaches Alloc, which tests fBuffer and may
// delete it.
MString::MString(const char* text)
	:
	fLength(0),
	fCapacity(0),
	fBuffer(nullptr)
{
	*this = text;
}

MString::MString(const MString& other)
	:
	fLength(0),
	fCapacity(0),
	fBuffer(nullptr)
{
	*this = other.fBuffer;
}

MString::~MString()
{
	Free();
}

// Makes room for n characters and the terminator without promising to keep the text. A new buffer
// is uninitialised, so the caller must write the text, its terminator and fLength.
void MString::Alloc(long n)
{
	if (n < 0)
		n = 0;
	// Strictly greater, because n characters need n + 1 bytes: a capacity of 32 serves n = 31 but
	// not n = 32.
	if (fBuffer != nullptr && fCapacity > n)
		return;
	delete[] fBuffer;
	fLength = 0;
	fCapacity = static_cast<int32_t>(n + 1);
	fBuffer = new char[n + 1];
}

// Grows to exactly the size asked for, so each append beyond the capacity copies the whole text
// again. fLength is left for the caller to update.
void MString::Realloc(long n)
{
	if (n < 0)
		n = 0;
	if (fBuffer != nullptr && fCapacity > n)
		return;
	char* buffer = new char[n + 1];
	if (fBuffer != nullptr)
		std::memcpy(buffer, fBuffer, fLength + 1);
	else
		buffer[0] = '\0';
	delete[] fBuffer;
	fBuffer = buffer;
	fCapacity = static_cast<int32_t>(n + 1);
}

void MString::Free()
{
	delete[] fBuffer;
	fBuffer = nullptr;
	fLength = 0;
	fCapacity = 0;
}

MString& MString::operator=(char c)
{
	Alloc(1);
	fBuffer[0] = c;
	fBuffer[1] = '\0';
	fLength = 1;
	return *this;
}

MString& MString::operator=(const char* text)
{
	text = TextOf(text);
	long length = static_cast<long>(std::strlen(text));
	// The text may lie inside our own buffer; Alloc keeps the buffer then,
	// because the capacity already exceeds its length, and memmove copes
	// with the overlap.
	Alloc(length);
	std::memmove(fBuffer, text, length + 1);
	fLength = static_cast<int32_t>(length);
	return *this;
}

MString& MString::operator=(const MString& other)
{
	if (&other != this)
		*this = other.fBuffer;
	return *this;
}

// Works by count and needs no terminator in the source, which lets operator+= pass the address of
// a single char.
void MString::Append(const char* text, long count)
{
	// Appending a part of ourselves: remember where it sits, since Realloc
	// may release the buffer it points into.
	long offset = -1;
	if (fBuffer != nullptr && text >= fBuffer && text < fBuffer + fCapacity)
		offset = text - fBuffer;
	Realloc(fLength + count);
	if (offset >= 0)
		text = fBuffer + offset;
	if (count > 0)
		std::memmove(fBuffer + fLength, text, count);
	fLength = static_cast<int32_t>(fLength + count);
	// The added bytes have overwritten the old terminator, so a new one follows them.
	fBuffer[fLength] = '\0';
}

MString& MString::operator+=(char c)
{
	Append(&c, 1);
	return *this;
}

MString& MString::operator+=(const char* text)
{
	text = TextOf(text);
	Append(text, static_cast<long>(std::strlen(text)));
	return *this;
}

MString& MString::operator+=(const MString& other)
{
	Append(other.fBuffer, other.fLength);
	return *this;
}

int MString::Compare(const char* text) const
{
	return std::strcmp(TextOf(fBuffer), TextOf(text));
}

// Since fLength is zero after Free, the range check also prevents reading a null buffer.
char MString::GetAt(long i) const
{
	if (i < 0 || i >= fLength)
		return '\0';
	return fBuffer[i];
}

// An index outside the text is ignored, the terminator's position included, so this cannot
// lengthen the string.
void MString::SetAt(long i, char c)
{
	if (i >= 0 && i < fLength)
		fBuffer[i] = c;
}

void MString::Print() const
{
	if (fLength <= 0)
		std::printf("\n");
	else
		std::printf("%s\n", fBuffer);
}

long MString::Find(char c) const
{
	for (long i = 0; i < fLength; i++) {
		if (fBuffer[i] == c)
			return i;
	}
	return -1;
}

long MString::ReverseFind(char c) const
{
	for (long i = fLength - 1; i >= 0; i--) {
		if (fBuffer[i] == c)
			return i;
	}
	return -1;
}

// Extractions are built in a default working string and then returned as a
// fresh copy, so the result owns exactly length + 1 bytes.
MString MString::Extract(const char* text, long count)
{
	MString work;
	work.Alloc(count);
	// With a count of zero the source may be the null buffer of a freed string, so it is not
	// touched.
	if (count > 0)
		std::memcpy(work.fBuffer, text, count);
	work.fBuffer[count] = '\0';
	work.fLength = static_cast<int32_t>(count);
	return MString(work.fBuffer);
}

// A count outside the text, negative ones included, gives the whole text; LeftTo relies on this
// when Find returns -1.
MString MString::Left(long n) const
{
	if (n < 0 || n >= fLength)
		return MString(fBuffer);
	return Extract(fBuffer, n);
}

MString MString::Right(long n) const
{
	// A negative count asks for nothing sensible; it gives the empty text
	// rather than a read before the buffer.
	if (n < 0)
		return Extract(fBuffer, 0);
	if (n >= fLength)
		return MString(fBuffer);
	return Extract(fBuffer + fLength - n, n);
}

MString MString::LeftTo(char c) const
{
	return Left(Find(c));
}

// Takes what follows the last c: in "a.b.c" with '.', ReverseFind gives 3 and Right(5 - 3 - 1)
// gives "c". Without a match the -1 makes the count equal fLength, so the whole text comes back.
MString MString::RightAfter(char c) const
{
	return Right(fLength - ReverseFind(c) - 1);
}

// The range is half-open: on "hello", Slice(1, 3) gives "el", and Slice(3, 99) is clamped to 5 and
// gives "lo".
MString MString::Slice(long first, long end) const
{
	if (end > fLength)
		end = fLength;
	// Out-of-range or reversed bounds give the empty text.
	if (first < 0 || first >= end)
		return Extract(fBuffer, 0);
	return Extract(fBuffer + first, end - first);
}

// Picks the nth field, counted from zero, of a text divided by '|': for "a|b|c", n = 1 stops at
// the first bar and gives "b". A negative n or one past the last field gives the empty text.
MString MString::Substring(long n) const
{
	const char* field = nullptr;
	if (n == 0) {
		field = fBuffer;
	} else if (n > 0) {
		long bars = 0;
		for (long i = 0; i < fLength; i++) {
			if (fBuffer[i] == '|' && ++bars == n) {
				field = fBuffer + i + 1;
				break;
			}
		}
	}
	if (field == nullptr)
		return Extract(fBuffer, 0);
	const char* bar = std::strchr(field, '|');
	long count = bar != nullptr ? bar - field : static_cast<long>(std::strlen(field));
	return Extract(field, count);
}

void MString::TrimLeft()
{
	long skip = 0;
	while (skip < fLength && IsSpace(fBuffer[skip]))
		skip++;
	if (skip == 0)
		return;
	// The extra byte moves the terminator along with the text, and memmove is needed because the
	// ranges can overlap.
	std::memmove(fBuffer, fBuffer + skip, fLength - skip + 1);
	fLength = static_cast<int32_t>(fLength - skip);
}

void MString::TrimRight()
{
	while (fLength > 0 && IsSpace(fBuffer[fLength - 1]))
		fLength--;
	// A freed string has no buffer to terminate.
	if (fBuffer != nullptr)
		fBuffer[fLength] = '\0';
}

void MString::ToLower()
{
	for (long i = 0; i < fLength; i++)
		fBuffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(fBuffer[i])));
}

void MString::ToUpper()
{
	for (long i = 0; i < fLength; i++)
		fBuffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(fBuffer[i])));
}

void MString::ReverseCase()
{
	for (long i = 0; i < fLength; i++) {
		unsigned char c = static_cast<unsigned char>(fBuffer[i]);
		fBuffer[i] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
	}
}

namespace {

// Concatenation works like extraction: a default working string takes the
// left text and the right one, and the result is a fresh exact copy.
MString Concat(const char* left, const char* right)
{
	MString work;
	work = left;
	work += right;
	return MString(work.GetBuffer());
}

// The comparison operators below all rest on this, so they agree with each other: bytes compare as
// unsigned values, case counts ("Z" sorts before "a"), and null equals the empty text.
int Order(const char* left, const char* right)
{
	return std::strcmp(TextOf(left), TextOf(right));
}

}  // namespace

MString operator+(const MString& left, const MString& right) { return Concat(left, right); }
MString operator+(const MString& left, const char* right) { return Concat(left, right); }
MString operator+(const char* left, const MString& right) { return Concat(left, right); }

MString operator+(const MString& left, char right)
{
	// Concat expects terminated text, so the character is given a terminator; the array need only
	// last until Concat returns its copy.
	const char text[2] = {right, '\0'};
	return Concat(left, text);
}

MString operator+(char left, const MString& right)
{
	const char text[2] = {left, '\0'};
	return Concat(text, right);
}

bool operator==(const MString& l, const MString& r) { return Order(l, r) == 0; }
bool operator==(const MString& l, const char* r) { return Order(l, r) == 0; }
bool operator==(const char* l, const MString& r) { return Order(l, r) == 0; }
bool operator!=(const MString& l, const MString& r) { return Order(l, r) != 0; }
bool operator!=(const MString& l, const char* r) { return Order(l, r) != 0; }
bool operator!=(const char* l, const MString& r) { return Order(l, r) != 0; }
bool operator<(const MString& l, const MString& r) { return Order(l, r) < 0; }
bool operator<(const MString& l, const char* r) { return Order(l, r) < 0; }
bool operator<(const char* l, const MString& r) { return Order(l, r) < 0; }
bool operator<=(const MString& l, const MString& r) { return Order(l, r) <= 0; }
bool operator<=(const MString& l, const char* r) { return Order(l, r) <= 0; }
bool operator<=(const char* l, const MString& r) { return Order(l, r) <= 0; }
bool operator>(const MString& l, const MString& r) { return Order(l, r) > 0; }
bool operator>(const MString& l, const char* r) { return Order(l, r) > 0; }
bool operator>(const char* l, const MString& r) { return Order(l, r) > 0; }
bool operator>=(const MString& l, const MString& r) { return Order(l, r) >= 0; }
bool operator>=(const MString& l, const char* r) { return Order(l, r) >= 0; }
bool operator>=(const char* l, const MString& r) { return Order(l, r) >= 0; }
