#pragma once

// MString: an owning, growable, zero-terminated byte string with value
// semantics. Bytes are single characters; there is no multi-byte encoding.
//
// Growth is exact and never geometric: a buffer is replaced only when it is
// too small, and then by one of exactly length + 1 bytes; it never shrinks.
// A default string starts with a 32-byte buffer, a string built from text or
// copied (and every string returned by value) owns exactly length + 1 bytes.
// Callers that watch allocation rely on these rules, so GetCapacity() shows
// them.
//
// Indices outside the text are absorbed rather than reported: GetAt gives
// the zero character, SetAt does nothing, extractions stop at the ends.

#include <cstdint>

class MString {
public:
	MString();
	MString(const char* text);
	MString(const MString& other);
	virtual ~MString();

	// Storage primitives; everything else is built on them.
	void Alloc(long n);    // room for n characters, content discarded
	void Realloc(long n);  // room for n characters, content kept
	void Free();

	MString& operator=(char c);
	MString& operator=(const char* text);
	MString& operator=(const MString& other);

	MString& operator+=(char c);
	MString& operator+=(const char* text);
	MString& operator+=(const MString& other);

	int Compare(const char* text) const;

	long GetLength() const { return fLength; }
	long GetCapacity() const { return fCapacity; }
	bool IsEmpty() const { return fLength == 0; }
	const char* GetBuffer() const { return fBuffer; }
	operator const char*() const { return fBuffer; }

	char GetAt(long i) const;
	void SetAt(long i, char c);
	void Print() const;

	long Find(char c) const;
	long ReverseFind(char c) const;

	MString Left(long n) const;
	MString Right(long n) const;
	MString LeftTo(char c) const;
	MString RightAfter(char c) const;
	MString Slice(long first, long end) const;
	MString Substring(long n) const;

	void TrimLeft();
	void TrimRight();
	void ToLower();
	void ToUpper();
	void ReverseCase();

private:
	void Append(const char* text, long count);
	static MString Extract(const char* text, long count);

	int32_t fLength;
	int32_t fCapacity;
	char* fBuffer;
};

MString operator+(const MString& left, const MString& right);
MString operator+(const MString& left, const char* right);
MString operator+(const MString& left, char right);
MString operator+(const char* left, const MString& right);
MString operator+(char left, const MString& right);

bool operator==(const MString& left, const MString& right);
bool operator==(const MString& left, const char* right);
bool operator==(const char* left, const MString& right);
bool operator!=(const MString& left, const MString& right);
bool operator!=(const MString& left, const char* right);
bool operator!=(const char* left, const MString& right);
bool operator<(const MString& left, const MString& right);
bool operator<(const MString& left, const char* right);
bool operator<(const char* left, const MString& right);
bool operator<=(const MString& left, const MString& right);
bool operator<=(const MString& left, const char* right);
bool operator<=(const char* left, const MString& right);
bool operator>(const MString& left, const MString& right);
bool operator>(const MString& left, const char* right);
bool operator>(const char* left, const MString& right);
bool operator>=(const MString& left, const MString& right);
bool operator>=(const MString& left, const char* right);
bool operator>=(const char* left, const MString& right);
