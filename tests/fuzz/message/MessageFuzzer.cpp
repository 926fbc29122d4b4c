// Feeds arbitrary bytes to BMessage::Unflatten, from memory and from a
// stream. Whatever parses must flatten back to the very same bytes and
// answer every lookup without faults.

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/app/BMessage.h"

namespace {

// A read-only stream over the input that hands out bytes in small pieces,
// as a pipe or a socket would.
class ChunkedInput : public BDataIO {
public:
  ChunkedInput(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  ssize_t Read(void* buffer, size_t size) override
  {
    size_t n = fSize - fPos;
    if (n > size)
      n = size;
    if (n > 7)
      n = 7;
    std::memcpy(buffer, fData + fPos, n);
    fPos += n;
    return ssize_t(n);
  }
  ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

void Exercise(const BMessage& message)
{
  const char* name;
  type_code type;
  int32 count;
  for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
    for (int32 j = 0; j < count; j++) {
      const void* data;
      ssize_t size;
      message.FindData(name, type, j, &data, &size);
      entry_ref ref;
      message.FindRef(name, j, &ref);
      const char* text;
      message.FindString(name, j, &text);
      BMessage nested;
      message.FindMessage(name, j, &nested);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  BMessage message;
  if (message.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) == B_OK) {
    Exercise(message);
    std::vector<char> again(size);
    if (message.FlattenedSize() != ssize_t(size) || message.Flatten(again.data(), ssize_t(size)) != B_OK ||
        std::memcmp(again.data(), data, size) != 0)
      __builtin_trap();
    BMessage copy(message);
    Exercise(copy);
  }
  BMessage fromStream;
  ChunkedInput input(data, size);
  fromStream.Unflatten(&input);
  return 0;
}
