#pragma once

// A regular file opened for reading and/or writing. The open mode is one of
// B_READ_ONLY, B_WRITE_ONLY, B_READ_WRITE combined with B_CREATE_FILE,
// B_ERASE_FILE, B_FAIL_IF_EXISTS and B_OPEN_AT_END (StorageDefs.h). Folders
// are refused with B_IS_A_DIRECTORY and other non-regular nodes (pipes,
// devices) with B_NOT_ALLOWED, so that reading a dropped "file" never hangs.
// New files get mode 0666 less the umask. Reads and writes go straight to the
// descriptor; Sync flushes them to the disk.

#include "platform/storage/BNode.h"
#include "platform/storage/StorageDefs.h"
#include "platform/support/BDataIO.h"

class BFile : public BNode, public BPositionIO {
public:
  BFile();
  BFile(const char* path, uint32 openMode);
  BFile(const entry_ref* ref, uint32 openMode);
  BFile(const BEntry* entry, uint32 openMode);
  BFile(const BDirectory* dir, const char* path, uint32 openMode);
  ~BFile() override;

  status_t SetTo(const char* path, uint32 openMode);
  status_t SetTo(const entry_ref* ref, uint32 openMode);
  status_t SetTo(const BEntry* entry, uint32 openMode);
  // path is taken relative to dir unless it is absolute.
  status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
  void Unset() override;

  bool IsReadable() const;
  bool IsWritable() const;

  ssize_t Read(void* buffer, size_t size) override;
  ssize_t Write(const void* buffer, size_t size) override;
  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override;
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override;

  // Flushes written data and the file's size to the disk (fsync).
  status_t Sync();

private:
  status_t Open(int dirFd, const char* path, const std::string& shownPath, uint32 openMode);

  uint32 fMode;
};
