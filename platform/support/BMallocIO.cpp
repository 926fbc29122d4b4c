/*
 * Two seekable streams over memory that share their bounds checks: SeekTarget validates a new
 * position, and ReadBlockAt copies out of a block without passing its used length. BMemoryIO stays
 * within the capacity it was given, while BMallocIO calls Reserve before it writes or grows. A
 * position may lie past the used length; reading there yields 0 bytes. Neither class locks, so
 * threads sharing a stream must do so themselves.
 */
#include "platform/support/BMallocIO.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The position Seek would move to, or a negative status.
off_t SeekTarget(off_t current, off_t size, off_t position, uint32 seekMode) {
  off_t base;
  switch (seekMode) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = current; break;
    case SEEK_END: base = size; break;
    default: return B_BAD_VALUE;
  }
  // Compared by subtraction because the sum itself could overflow. With size 10, SEEK_END and -3
  // give 7, while -11 falls before the start and is refused.
  if ((position > 0 && base > std::numeric_limits<off_t>::max() - position) || base + position < 0)
    return B_BAD_VALUE;
  return base + position;
}

// Reads from a block holding length bytes of data, as ReadAt does.
ssize_t ReadBlockAt(const uint8* data, size_t length, off_t position, void* buffer, size_t size) {
  if (position < 0 || buffer == nullptr)
    return B_BAD_VALUE;
  // At or past the end is end of stream, not an error. An empty block also returns here, before
  // its possibly null pointer is used.
  if (uint64(position) >= length)
    return 0;
  size_t n = std::min(size, length - size_t(position));
  // The count must fit the signed return type, whose negative values are statuses.
  n = std::min<size_t>(n, std::numeric_limits<ssize_t>::max());
  std::memcpy(buffer, data + position, n);
  return ssize_t(n);
}

}  // namespace

BMemoryIO::BMemoryIO(void* buffer, size_t length)
  : fBuffer(static_cast<uint8*>(buffer)),
    fLength(buffer ? length : 0),
    fCapacity(buffer ? length : 0),
    fReadOnly(false) {}

// The const is cast away only to share the field; fReadOnly makes WriteAt and SetSize refuse
// before they touch the bytes.
BMemoryIO::BMemoryIO(const void* buffer, size_t length)
  : fBuffer(static_cast<uint8*>(const_cast<void*>(buffer))),
    fLength(buffer ? length : 0),
    fCapacity(buffer ? length : 0),
    fReadOnly(true) {}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size) {
  return ReadBlockAt(fBuffer, fLength, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size) {
  if (fReadOnly)
    return B_NOT_ALLOWED;
  if (position < 0 || buffer == nullptr)
    return B_BAD_VALUE;
  // A full buffer is an error only when there is something to write. With capacity 10, writing 5
  // bytes at 8 moves 2, and the next write at 10 gives B_DEVICE_FULL.
  if (uint64(position) >= fCapacity)
    return size == 0 ? 0 : B_DEVICE_FULL;
  size_t n = std::min(size, fCapacity - size_t(position));
  n = std::min<size_t>(n, std::numeric_limits<ssize_t>::max());
  std::memmove(fBuffer + position, buffer, n);
  fLength = std::max(fLength, size_t(position) + n);
  return ssize_t(n);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode) {
  off_t target = SeekTarget(fPosition, off_t(fLength), position, seekMode);
  if (target < 0)
    return target;
  fPosition = target;
  return fPosition;
}

status_t BMemoryIO::SetSize(off_t size) {
  if (fReadOnly)
    return B_NOT_ALLOWED;
  if (size < 0 || uint64(size) > fCapacity)
    return B_BAD_VALUE;
  // Bytes past the used length may be left over from before a shrink, so growing clears them.
  if (uint64(size) > fLength)
    std::memset(fBuffer + fLength, 0, size_t(size) - fLength);
  fLength = size_t(size);
  return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const {
  if (size == nullptr)
    return B_BAD_VALUE;
  *size = off_t(fLength);
  return B_OK;
}

BMallocIO::BMallocIO() = default;

BMallocIO::~BMallocIO() { std::free(fData); }

void BMallocIO::SetBlockSize(size_t blockSize) { fBlockSize = std::max<size_t>(blockSize, 1); }

status_t BMallocIO::Reserve(size_t size) {
  if (size <= fAllocated)
    return B_OK;
  // Grow geometrically so that many small writes stay linear in total.
  size_t want = std::max(size, fAllocated + fAllocated / 2);
  if (want > std::numeric_limits<size_t>::max() - fBlockSize)
    return B_NO_MEMORY;
  // Rounds up to whole blocks; the test above keeps this sum from overflowing. With blocks of 256
  // and 256 allocated, a need of 257 becomes 384 and then 512.
  want = (want + fBlockSize - 1) / fBlockSize * fBlockSize;
  uint8* grown = static_cast<uint8*>(std::realloc(fData, want));
  if (grown == nullptr)
    return B_NO_MEMORY;
  // Stored only on success: when realloc fails the old block is still valid and still owned by
  // fData.
  fData = grown;
  fAllocated = want;
  return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size) {
  return ReadBlockAt(fData, fLength, position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size) {
  if (position < 0 || buffer == nullptr)
    return B_BAD_VALUE;
  if (size == 0)
    return 0;
  size = std::min<size_t>(size, std::numeric_limits<ssize_t>::max());
  // Refuse a range whose end would not fit size_t, since a wrapped end would look small enough to
  // need no growth.
  if (uint64(position) > std::numeric_limits<size_t>::max() - size)
    return B_BAD_VALUE;
  size_t end = size_t(position) + size;
  if (status_t status = Reserve(end); status != B_OK)
    return status;
  // Writing past the end leaves a gap that must read as zeros: with 4 bytes in use, a write at 10
  // clears bytes 4 to 9.
  if (size_t(position) > fLength)
    std::memset(fData + fLength, 0, size_t(position) - fLength);
  std::memmove(fData + position, buffer, size);
  fLength = std::max(fLength, end);
  return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode) {
  off_t target = SeekTarget(fPosition, off_t(fLength), position, seekMode);
  if (target < 0)
    return target;
  fPosition = target;
  return fPosition;
}

status_t BMallocIO::SetSize(off_t size) {
  if (size < 0 || uint64(size) > std::numeric_limits<size_t>::max())
    return B_BAD_VALUE;
  if (size_t(size) > fLength) {
    if (status_t status = Reserve(size_t(size)); status != B_OK)
      return status;
    std::memset(fData + fLength, 0, size_t(size) - fLength);
  }
  // Shrinking only lowers the length; the allocation stays for later writes, and the position is
  // not moved.
  fLength = size_t(size);
  return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const {
  if (size == nullptr)
    return B_BAD_VALUE;
  *size = off_t(fLength);
  return B_OK;
}
