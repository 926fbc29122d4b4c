#include "foundation/MFile.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr long kDefaultMemSize = 2048;
// Longest line or token fBuffer takes, leaving room for the terminator.
constexpr long kMaxLine = 255;

bool IsSpace(int c)
{
	return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

MFile::MFile()
	:
	fReadMode(true),
	fFile(nullptr),
	fData(nullptr),
	fPos(0),
	fSize(0),
	fMark(0),
	fDiskMark()
{
	fFileName[0] = '\0';
	fBuffer[0] = '\0';
}

MFile::~MFile()
{
	Close();
}

bool MFile::OpenDisk(const char* path, bool read)
{
	Close();
	fFileName[0] = '\0';
	fReadMode = read;
	if (path == nullptr)
		return false;
	// The name member keeps at most 255 characters; the file itself is
	// opened by its full path.
	std::strncpy(fFileName, path, sizeof(fFileName) - 1);
	fFileName[sizeof(fFileName) - 1] = '\0';
	fFile = std::fopen(path, read ? "r" : "w+");
	if (fFile == nullptr)
		return false;
	std::fgetpos(fFile, &fDiskMark);
	return true;
}

bool MFile::OpenMem(char* data, long len, bool read)
{
	Close();
	fFileName[0] = '\0';
	fReadMode = read;
	if (len > INT32_MAX)
		return false;
	if (read) {
		if (data == nullptr)
			return false;
		fData = data;
		fSize = static_cast<int32_t>(len);
	} else {
		long size = len > 0 ? len : kDefaultMemSize;
		// Zeroed, so that reading back past the written bytes gives zeros
		// rather than whatever the heap held.
		fData = new (std::nothrow) char[size]();
		if (fData == nullptr)
			return false;
		fSize = static_cast<int32_t>(size);
	}
	fPos = 0;
	fMark = 0;
	return true;
}

void MFile::Close()
{
	if (fFile != nullptr)
		std::fclose(fFile);
	fFile = nullptr;
	if (fData != nullptr && !fReadMode)
		delete[] fData;
	fData = nullptr;
}

long MFile::GetWrittenSize() const
{
	return IsMemory() && !fReadMode ? fPos : 0;
}

void MFile::ExpandMemFile()
{
	// Only a block we own can be replaced; a caller's block stays as it is.
	if (!IsMemory() || fReadMode || fSize > INT32_MAX / 2)
		return;
	int32_t size = fSize * 2;
	char* data = new (std::nothrow) char[size]();
	if (data == nullptr)
		return;
	std::memcpy(data, fData, fPos);
	delete[] fData;
	fData = data;
	fSize = size;
}

bool MFile::AtEOF() const
{
	// A stream in error never reaches its end; it counts as ended, or a
	// loop reading until the end would spin forever.
	if (fFile != nullptr)
		return std::feof(fFile) != 0 || std::ferror(fFile) != 0;
	if (fData != nullptr)
		return fPos >= fSize;
	return false;
}

void MFile::Rewind()
{
	if (fFile != nullptr)
		std::fseek(fFile, 0, SEEK_SET);
	else if (fData != nullptr)
		fPos = 0;
}

void MFile::Mark()
{
	if (fFile != nullptr)
		std::fgetpos(fFile, &fDiskMark);
	else if (fData != nullptr)
		fMark = fPos;
}

void MFile::GoToMark()
{
	if (fFile != nullptr)
		std::fsetpos(fFile, &fDiskMark);
	else if (fData != nullptr)
		fPos = fMark;
}

// The next byte (0 to 255), or -1 at the end or when unopened. On disk the
// byte 0xFF also reads as -1, as it does for every character-wise reader
// built on this.
int MFile::GetByte()
{
	if (fFile != nullptr) {
		int c = std::fgetc(fFile);
		return c == 0xFF ? -1 : c;
	}
	if (fData == nullptr || fPos >= fSize)
		return -1;
	return static_cast<unsigned char>(fData[fPos++]);
}

// Memory mode: reads the next whitespace-delimited token of the class into
// fBuffer. A token may hold at most 254 characters, or 255 when it ends
// exactly at the end of the data.
bool MFile::ReadToken(TokenClass tokenClass)
{
	if (!IsMemory() || fPos >= fSize)
		return false;
	while (fPos < fSize && IsSpace(fData[fPos]))
		fPos++;
	if (fPos >= fSize)
		return false;

	long length = 0;
	while (fPos < fSize) {
		unsigned char c = static_cast<unsigned char>(fData[fPos]);
		bool inClass;
		switch (tokenClass) {
			case kIntToken:
				inClass = std::isdigit(c) || c == '-';
				break;
			case kFloatToken:
				inClass = std::isdigit(c) || c == '-' || c == '.';
				break;
			default:
				inClass = !IsSpace(c);
				break;
		}
		if (!inClass)
			break;
		fBuffer[length++] = static_cast<char>(c);
		fPos++;
		if (length > kMaxLine - 1 && fPos < fSize)
			return false;
	}
	fBuffer[length] = '\0';
	return true;
}

bool MFile::ReadInt(long* out)
{
	long value;
	if (fFile != nullptr) {
		if (std::fscanf(fFile, "%ld", &value) != 1)
			return false;
	} else if (!ReadToken(kIntToken) || std::sscanf(fBuffer, "%ld", &value) != 1) {
		return false;
	}
	*out = value;
	return true;
}

bool MFile::ReadFloat(float* out)
{
	float value;
	if (fFile != nullptr) {
		if (std::fscanf(fFile, "%f", &value) != 1)
			return false;
	} else if (!ReadToken(kFloatToken) || std::sscanf(fBuffer, "%f", &value) != 1) {
		return false;
	}
	*out = value;
	return true;
}

bool MFile::ReadBool(bool* out)
{
	bool value;
	if (fFile != nullptr) {
		if (std::fscanf(fFile, "%255s", fBuffer) != 1)
			return false;
		if (std::strcmp(fBuffer, "true") == 0 || std::strcmp(fBuffer, "1") == 0)
			value = true;
		else if (std::strcmp(fBuffer, "false") == 0 || std::strcmp(fBuffer, "0") == 0)
			value = false;
		else
			return false;
	} else {
		// In memory the words are matched by prefix, so "10" and "trueish"
		// are true here while the disk reader refuses them.
		if (!ReadToken(kWordToken))
			return false;
		if (std::strncmp(fBuffer, "true", 4) == 0 || std::strncmp(fBuffer, "1", 1) == 0)
			value = true;
		else if (std::strncmp(fBuffer, "false", 5) == 0 || std::strncmp(fBuffer, "0", 1) == 0)
			value = false;
		else
			return false;
	}
	*out = value;
	return true;
}

// Cuts the text in fBuffer to maxLen - 1 characters when maxLen fits the
// buffer, and copies it with its terminator into dst.
bool MFile::DeliverLine(long maxLen, char* dst, long length)
{
	fBuffer[length] = '\0';
	if (maxLen <= kMaxLine)
		fBuffer[maxLen - 1] = '\0';
	std::strcpy(dst, fBuffer);
	return true;
}

bool MFile::ReadString(long maxLen, char* dst)
{
	if (maxLen < 1 || dst == nullptr)
		return false;
	if (fFile != nullptr) {
		if (std::fscanf(fFile, "%254s", fBuffer) != 1)
			return false;
	} else if (!ReadToken(kWordToken)) {
		return false;
	}
	return DeliverLine(maxLen, dst, static_cast<long>(std::strlen(fBuffer)));
}

bool MFile::ReadQuoteString(long maxLen, char* dst)
{
	if (maxLen < 1 || dst == nullptr)
		return false;
	dst[0] = '\0';
	if (fFile == nullptr && fData == nullptr)
		return false;

	// The character-wise reads here take 0xFF on disk as a plain byte; only
	// the real end of the file stops them.
	auto next = [this]() -> int {
		if (fFile != nullptr)
			return std::fgetc(fFile);
		return GetByte();
	};
	int c;
	do {
		c = next();
	} while (c >= 0 && IsSpace(c));
	if (c != '"')
		return false;

	long length = 0;
	while (true) {
		if (length >= maxLen - 1) {
			dst[maxLen - 1] = '\0';
			return false;
		}
		c = next();
		if (c < 0) {
			dst[length] = '\0';
			return false;
		}
		if (c == '"') {
			dst[length] = '\0';
			return true;
		}
		dst[length++] = static_cast<char>(c);
	}
}

bool MFile::ReadLine(long maxLen, char* dst)
{
	if (maxLen < 1 || dst == nullptr)
		return false;
	long length = 0;
	while (true) {
		int c = GetByte();
		if (c < 0)
			return false;
		if (c == '\r' || c == '\n')
			break;
		fBuffer[length++] = static_cast<char>(c);
		// The rest of an overlong line stays for the next read.
		if (length >= kMaxLine)
			return false;
	}
	return DeliverLine(maxLen, dst, length);
}

bool MFile::ReadChar(char* out)
{
	int c = GetByte();
	if (c < 0)
		return false;
	*out = static_cast<char>(c);
	return true;
}

bool MFile::ReadToNextChar(char wanted)
{
	while (true) {
		int c = GetByte();
		if (c < 0)
			return false;
		if (c == static_cast<unsigned char>(wanted))
			return true;
	}
}

bool MFile::SkipLine()
{
	while (true) {
		int c = GetByte();
		if (c < 0)
			return false;
		if (c == '\r' || c == '\n')
			return true;
	}
}

bool MFile::ReadVector2(MVector2* out)
{
	MVector2 v;
	if (!ReadFloat(&v.x) || !ReadFloat(&v.y))
		return false;
	*out = v;
	return true;
}

bool MFile::ReadVector3(MVector3* out)
{
	MVector3 v;
	if (!ReadFloat(&v.x) || !ReadFloat(&v.y) || !ReadFloat(&v.z))
		return false;
	*out = v;
	return true;
}

// Memory mode: a single character goes at fPos, and the block doubles as
// soon as it is full, so one free byte always follows the data.
void MFile::PutChar(char c)
{
	if (fFile != nullptr) {
		std::fputc(c, fFile);
		return;
	}
	// Only reached full when the block could not grow; the byte is dropped.
	if (fPos >= fSize)
		return;
	fData[fPos++] = c;
	if (fPos >= fSize)
		ExpandMemFile();
}

void MFile::PutString(const char* s)
{
	if (fFile != nullptr) {
		std::fprintf(fFile, "%s", s);
		return;
	}
	long length = static_cast<long>(std::strlen(s));
	while (static_cast<long>(fSize) - fPos - 2 < length) {
		int32_t before = fSize;
		ExpandMemFile();
		if (fSize == before)
			return;
	}
	std::memcpy(fData + fPos, s, length);
	fPos = static_cast<int32_t>(fPos + length);
}

void MFile::WriteString(const char* s)
{
	if (CanWrite() && s != nullptr)
		PutString(s);
}

void MFile::WriteQuoteString(const char* s)
{
	if (!CanWrite() || s == nullptr)
		return;
	if (fFile != nullptr) {
		std::fprintf(fFile, "\"%s\"", s);
		return;
	}
	PutChar('"');
	PutString(s);
	PutChar('"');
}

void MFile::WriteInt(long value)
{
	if (!CanWrite())
		return;
	std::snprintf(fBuffer, sizeof(fBuffer), "%ld", value);
	PutString(fBuffer);
}

void MFile::WriteFloat(float value)
{
	if (!CanWrite())
		return;
	std::snprintf(fBuffer, sizeof(fBuffer), "%f", double(value));
	PutString(fBuffer);
}

void MFile::WriteBool(bool value)
{
	if (CanWrite())
		PutString(value ? "true" : "false");
}

void MFile::WriteVector2(MVector2 v)
{
	if (!CanWrite())
		return;
	std::snprintf(fBuffer, sizeof(fBuffer), "%f %f", double(v.x), double(v.y));
	PutString(fBuffer);
}

void MFile::WriteVector3(MVector3 v)
{
	if (!CanWrite())
		return;
	std::snprintf(fBuffer, sizeof(fBuffer), "%f %f %f", double(v.x), double(v.y), double(v.z));
	PutString(fBuffer);
}

void MFile::WriteChar(char c)
{
	if (CanWrite())
		PutChar(c);
}

void MFile::Comma()
{
	if (!CanWrite())
		return;
	PutChar(',');
	PutChar(' ');
}

void MFile::Newline()
{
	if (CanWrite())
		PutChar('\n');
}

void MFile::Tab()
{
	if (CanWrite())
		PutChar('\t');
}

void MFile::Space()
{
	if (CanWrite())
		PutChar(' ');
}
