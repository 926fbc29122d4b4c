#pragma once

// MFile: a small reader and writer of whitespace-separated text, either a
// file on disk or a block of memory, through the same calls.
//
// Disk mode goes through the standard buffered streams (fscanf, fgetc,
// fprintf, fputc) and inherits their rules: a number is whatever a "%ld" or
// "%f" conversion accepts, and the end-of-file flag is set only after a read
// has run into the end. Memory mode reads tokens itself: a number token holds
// only digits, the minus sign (and for floats the full stop), and a boolean
// is recognised by its prefix. Callers that share files between the two
// modes must keep to what both accept.
//
// A writer opened in memory owns a block that doubles when full; the bytes
// written are GetFileData()[0 .. GetWrittenSize()) and are not terminated.
// Close frees that block, so copy it out first. While fReadMode is true
// (and while unopened) every writer does nothing.

#include <cstdint>
#include <cstdio>

#include "foundation/MVector2.h"
#include "foundation/MVector3.h"

class MFile {
public:
	MFile();
	~MFile();
	// A memory writer owns its block, so an MFile is never copied.
	MFile(const MFile&) = delete;
	MFile& operator=(const MFile&) = delete;

	bool OpenDisk(const char* path, bool read);
	bool OpenMem(char* data, long len, bool read);
	void Close();

	// The name the file was opened by, cut to 255 characters.
	const char* GetFileName() const { return fFileName; }
	char* GetFileData() const { return fData; }
	long GetFileSize() const { return fData != nullptr ? fSize : 0; }
	// Memory writer: the number of bytes written so far; 0 otherwise.
	long GetWrittenSize() const;
	void ExpandMemFile();

	bool AtEOF() const;
	void Rewind();
	void Mark();
	void GoToMark();

	bool ReadInt(long* out);
	bool ReadFloat(float* out);
	bool ReadBool(bool* out);
	bool ReadString(long maxLen, char* dst);
	bool ReadQuoteString(long maxLen, char* dst);
	bool ReadLine(long maxLen, char* dst);
	bool ReadChar(char* out);
	bool ReadToNextChar(char c);
	bool SkipLine();
	bool ReadVector2(MVector2* out);
	bool ReadVector3(MVector3* out);

	void WriteString(const char* s);
	void WriteQuoteString(const char* s);
	void WriteInt(long value);
	void WriteFloat(float value);
	void WriteBool(bool value);
	void WriteVector2(MVector2 v);
	void WriteVector3(MVector3 v);
	void WriteChar(char c);
	void Comma();
	void Newline();
	void Tab();
	void Space();

private:
	enum TokenClass { kIntToken, kFloatToken, kWordToken };

	bool IsMemory() const { return fFile == nullptr && fData != nullptr; }
	bool CanWrite() const { return !fReadMode && (fFile != nullptr || fData != nullptr); }
	int GetByte();
	bool ReadToken(TokenClass tokenClass);
	bool DeliverLine(long maxLen, char* dst, long length);
	void PutChar(char c);
	void PutString(const char* s);

	char fFileName[256];
	bool fReadMode;
	FILE* fFile;
	char* fData;
	int32_t fPos;
	int32_t fSize;
	int32_t fMark;
	fpos_t fDiskMark;
	char fBuffer[256];
};
