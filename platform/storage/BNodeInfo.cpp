#include "platform/storage/BNodeInfo.h"

#include <cerrno>
#include <cstring>
#include <magic.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/storage/BMimeType.h"
#include "platform/storage/BNode.h"
#include "platform/storage/PosixStatus.h"
#include "platform/support/BMallocIO.h"
#include "platform/translation/BTranslatorRoster.h"

static constexpr const char* kTypeAttribute = "mime_type";  // user.mime_type

// How much of a file the sniffer sees. Picture and document signatures sit
// in the first few kilobytes; more would only slow down every drop.
static constexpr size_t kSniffBytes = 64 * 1024;

BNodeInfo::BNodeInfo() : fNode(nullptr), fStatus(B_NO_INIT) {}

BNodeInfo::BNodeInfo(BNode* node) : fNode(nullptr), fStatus(B_NO_INIT)
{
  SetTo(node);
}

status_t BNodeInfo::SetTo(BNode* node)
{
  fNode = nullptr;
  if (node == nullptr)
    return fStatus = B_BAD_VALUE;
  if (node->InitCheck() != B_OK)
    return fStatus = node->InitCheck();
  fNode = node;
  return fStatus = B_OK;
}

status_t BNodeInfo::GetStoredType(char* type) const
{
  if (fStatus != B_OK)
    return fStatus;
  if (type == nullptr)
    return B_BAD_VALUE;
  char value[B_MIME_TYPE_LENGTH];
  ssize_t n = fNode->ReadAttr(kTypeAttribute, value, sizeof(value) - 1);
  if (n < 0)
    return n == B_BUFFER_OVERFLOW ? B_BAD_DATA : static_cast<status_t>(n);
  // Other programs store the type without a NUL, ours never wrote one
  // either; anything after a NUL is not part of the type.
  value[n] = '\0';
  size_t length = strlen(value);
  if (length == 0)
    return B_ENTRY_NOT_FOUND;
  memcpy(type, value, length + 1);
  return B_OK;
}

status_t BNodeInfo::GetType(char* type) const
{
  status_t status = GetStoredType(type);
  // No attribute, a file system without attributes, or a value too long to
  // be any type: the content decides. Other failures are the node's own.
  if (status != B_ENTRY_NOT_FOUND && status != B_NOT_SUPPORTED && status != B_BAD_DATA)
    return status;
  return sniff_mime_type(fNode->FileDescriptor(), type);
}

status_t BNodeInfo::SetType(const char* type)
{
  if (fStatus != B_OK)
    return fStatus;
  if (type == nullptr) {
    status_t status = fNode->RemoveAttr(kTypeAttribute);
    return status == B_ENTRY_NOT_FOUND ? B_OK : status;
  }
  if (!BMimeType::IsValid(type))
    return B_BAD_VALUE;
  ssize_t n = fNode->WriteAttr(kTypeAttribute, type, strlen(type));
  return n < 0 ? static_cast<status_t>(n) : B_OK;
}

namespace {

// libmagic's cookie is costly to open (it loads the whole database) and may
// not be used by two threads at once, so one is kept behind a lock.
class Sniffer {
public:
  status_t Sniff(const void* data, size_t size, char* type)
  {
    std::lock_guard<std::mutex> hold(fLock);
    if (fCookie == nullptr && !fFailed) {
      fCookie = magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR);
      if (fCookie != nullptr && magic_load(fCookie, nullptr) != 0) {
        magic_close(fCookie);
        fCookie = nullptr;
      }
      fFailed = fCookie == nullptr;
    }
    if (fCookie == nullptr)
      return B_NOT_SUPPORTED;
    const char* answer = magic_buffer(fCookie, data, size);
    if (answer == nullptr)
      return B_ENTRY_NOT_FOUND;
    size_t length = strlen(answer);
    if (length == 0 || length >= static_cast<size_t>(B_MIME_TYPE_LENGTH) || !BMimeType::IsValid(answer))
      return B_ENTRY_NOT_FOUND;
    memcpy(type, answer, length + 1);
    return B_OK;
  }

private:
  std::mutex fLock;
  magic_t fCookie = nullptr;
  bool fFailed = false;
};

// Never destroyed: a window thread may still ask for a type while the
// program exits.
Sniffer& TheSniffer()
{
  static Sniffer* sniffer = new Sniffer;
  return *sniffer;
}

}  // namespace

status_t sniff_mime_type(int fd, char* type)
{
  if (fd < 0 || type == nullptr)
    return B_BAD_VALUE;
  struct stat st;
  if (fstat(fd, &st) != 0)
    return status_from_errno(errno);
  // Only regular files have contents worth reading; a pipe or a device
  // would block or never end.
  if (S_ISDIR(st.st_mode)) {
    strcpy(type, "inode/directory");
    return B_OK;
  }
  if (!S_ISREG(st.st_mode))
    return B_ENTRY_NOT_FOUND;
  std::vector<char> head(static_cast<size_t>(st.st_size) < kSniffBytes ? static_cast<size_t>(st.st_size) : kSniffBytes);
  size_t filled = 0;
  while (filled < head.size()) {
    ssize_t n = pread(fd, head.data() + filled, head.size() - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return status_from_errno(errno);
    if (n == 0)
      break;
    filled += static_cast<size_t>(n);
  }
  if (filled == 0) {
    strcpy(type, "application/x-empty");
    return B_OK;
  }
  status_t status = TheSniffer().Sniff(head.data(), filled, type);
  if (status == B_OK && strncmp(type, "image/", 6) == 0)
    return status;
  // libmagic knows no signature for some pictures (farbfeld, XBM, gzipped
  // SVG): whatever our translators recognise is a picture of their type.
  BMemoryIO io(head.data(), filled);
  translator_info info{};
  if (BTranslatorRoster::Default()->Identify(&io, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) == B_OK &&
      strncmp(info.MIME, "image/", 6) == 0 && strlen(info.MIME) < size_t(B_MIME_TYPE_LENGTH)) {
    strcpy(type, info.MIME);
    return B_OK;
  }
  return status;
}
