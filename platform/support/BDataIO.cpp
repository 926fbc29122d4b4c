/*
 * Builds whole transfers and sequential access from a stream's primitives. The exact forms loop
 * over Read or Write; a BPositionIO turns those into ReadAt or WriteAt at the current position,
 * then seeks past the bytes that moved.
 */
#include "platform/support/BDataIO.h"

#include <cstdio>

status_t BDataIO::ReadExactly(void* buffer, size_t size)
{
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = Read(out, size);
    if (n < 0)
      return static_cast<status_t>(n);
    // Zero means no progress, and looping on might never finish. Bytes already read stay in the
    // buffer, but their count is not reported.
    if (n == 0)
      return B_IO_ERROR;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return B_OK;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size)
{
  auto* in = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = Write(in, size);
    if (n < 0)
      return static_cast<status_t>(n);
    if (n == 0)
      return B_IO_ERROR;
    in += n;
    size -= static_cast<size_t>(n);
  }
  return B_OK;
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
  off_t pos = Position();
  ssize_t n = ReadAt(pos, buffer, size);
  if (n > 0)
    Seek(pos + n, SEEK_SET);
  return n;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
  off_t pos = Position();
  ssize_t n = WriteAt(pos, buffer, size);
  if (n > 0)
    Seek(pos + n, SEEK_SET);
  return n;
}

status_t BPositionIO::SetSize(off_t)
{
  return B_UNSUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const
{
  // The end is found by seeking there and back; const only to callers.
  auto* self = const_cast<BPositionIO*>(this);
  off_t here = self->Position();
  off_t end = self->Seek(0, SEEK_END);
  // Go back before testing the result, so the position is restored even when the end was not
  // found.
  self->Seek(here, SEEK_SET);
  if (end < 0)
    return static_cast<status_t>(end);
  *size = end;
  return B_OK;
}
