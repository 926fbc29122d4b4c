#pragma once

// Streams over memory.
//
// BMemoryIO works on a caller's fixed buffer: it never grows, writes stop
// at its end, and a buffer given as const is read-only. Its size starts as
// the whole buffer; SetSize may shrink it and grow it back up to the
// buffer's end.
//
// BMallocIO owns a growing heap buffer; writing past the end enlarges it,
// and the gap is zero-filled. Its buffer is one contiguous block.

#include <sys/types.h>

#include "platform/support/BDataIO.h"
#include "platform/support/SupportDefs.h"

class BMemoryIO : public BPositionIO {
public:
  BMemoryIO(void* buffer, size_t length);
  BMemoryIO(const void* buffer, size_t length);
  ~BMemoryIO() override = default;

  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override { return fPosition; }
  // Shrinks or grows the used length within the buffer's capacity.
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

private:
  uint8* fBuffer;
  size_t fLength;    // bytes in use
  size_t fCapacity;  // bytes of the buffer
  off_t fPosition = 0;
  bool fReadOnly;
};

class BMallocIO : public BPositionIO {
public:
  BMallocIO();
  ~BMallocIO() override;

  BMallocIO(const BMallocIO&) = delete;
  BMallocIO& operator=(const BMallocIO&) = delete;

  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override { return fPosition; }
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

  // The granularity by which the buffer grows (at least 1).
  void SetBlockSize(size_t blockSize);
  const void* Buffer() const { return fData; }
  size_t BufferLength() const { return fLength; }

private:
  status_t Reserve(size_t size);

  uint8* fData = nullptr;
  size_t fLength = 0;
  size_t fAllocated = 0;
  size_t fBlockSize = 256;
  off_t fPosition = 0;
};
