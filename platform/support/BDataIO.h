#pragma once

// Byte streams. BDataIO reads and writes sequentially; BPositionIO adds a
// position and random access. Read and Write return the number of bytes
// moved, or a negative status on failure.

#include <sys/types.h>

#include "platform/support/SupportDefs.h"

class BDataIO {
public:
  virtual ~BDataIO() = default;
  virtual ssize_t Read(void* buffer, size_t size) = 0;
  virtual ssize_t Write(const void* buffer, size_t size) = 0;

  // Loops until size bytes have moved; B_IO_ERROR (or the stream's error)
  // when the stream ends early.
  status_t ReadExactly(void* buffer, size_t size);
  status_t WriteExactly(const void* buffer, size_t size);
};

class BPositionIO : public BDataIO {
public:
  // Sequential access at Position(), moving it on.
  ssize_t Read(void* buffer, size_t size) override;
  ssize_t Write(const void* buffer, size_t size) override;

  virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
  virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
  // seekMode is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or
  // a negative status.
  virtual off_t Seek(off_t position, uint32 seekMode) = 0;
  virtual off_t Position() const = 0;
  virtual status_t SetSize(off_t size);
  virtual status_t GetSize(off_t* size) const;
};
