#pragma once

// A file for the decoders to read, held in no memory past its first bytes:
// those bytes, then zeros up to the size it says it has. It may end early
// (a file that shrank after its size was taken), fail from some offset on
// or not tell its size (a pipe), and counts the bytes it handed out.

#include <algorithm>
#include <vector>

#include "platform/support/BDataIO.h"

namespace translation_test {

class ScriptedFile : public BPositionIO {
public:
  ScriptedFile(std::vector<uint8> head, off_t size) : fHead(std::move(head)), fSize(size), fEnd(size) {}

  // Reads stop at end, while GetSize still says the size.
  void EndAt(off_t end) { fEnd = end; }
  // GetSize fails.
  void HideSize() { fSizeKnown = false; }
  // Reads reaching at fail with error.
  void FailFrom(off_t at, status_t error = B_IO_ERROR) {
    fFailAt = at;
    fError = error;
  }

  ssize_t Read(void* buffer, size_t size) override {
    ssize_t n = ReadAt(fPosition, buffer, size);
    if (n > 0)
      fPosition += n;
    return n;
  }
  ssize_t ReadAt(off_t position, void* buffer, size_t size) override {
    if (position < 0)
      return B_BAD_VALUE;
    off_t end = std::min(fSize, fEnd);
    if (position >= end || size == 0)
      return 0;
    size_t n = size_t(std::min<off_t>(off_t(size), end - position));
    if (fFailAt >= 0 && position + off_t(n) > fFailAt)
      return fError;
    auto* out = static_cast<uint8*>(buffer);
    for (size_t i = 0; i < n; i++) {
      size_t at = size_t(position) + i;
      out[i] = at < fHead.size() ? fHead[at] : 0;
    }
    fHandedOut += n;
    return ssize_t(n);
  }
  ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }
  ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
  off_t Seek(off_t position, uint32 mode) override {
    off_t base = mode == SEEK_SET ? 0 : mode == SEEK_CUR ? fPosition : fSize;
    if (base + position < 0)
      return B_BAD_VALUE;
    return fPosition = base + position;
  }
  off_t Position() const override { return fPosition; }
  status_t GetSize(off_t* size) const override {
    if (!fSizeKnown)
      return B_NOT_SUPPORTED;
    *size = fSize;
    return B_OK;
  }

  uint64 HandedOut() const { return fHandedOut; }

private:
  std::vector<uint8> fHead;
  off_t fSize;
  off_t fEnd;
  bool fSizeKnown = true;
  off_t fFailAt = -1;
  status_t fError = B_OK;
  off_t fPosition = 0;
  uint64 fHandedOut = 0;
};

}  // namespace translation_test
