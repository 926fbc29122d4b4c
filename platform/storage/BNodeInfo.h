#pragma once

// The type information of a node. A node's MIME type lives in its extended
// attribute "user.mime_type" (the freedesktop convention, so other desktop
// programs see the same type). A node without that attribute is given the
// type the content sniffer (libmagic) reports for its first bytes, as the
// system's type service would assign it, or, for a picture libmagic does
// not know, the type of the translator that reads it; the sniffed type is
// answered, not stored, so reading a type never changes the file.

#include "platform/storage/StorageDefs.h"

class BNode;

class BNodeInfo {
public:
  BNodeInfo();
  explicit BNodeInfo(BNode* node);
  ~BNodeInfo() = default;

  // The node must stay alive while this object uses it.
  status_t SetTo(BNode* node);
  status_t InitCheck() const { return fStatus; }

  // type must hold B_MIME_TYPE_LENGTH bytes; it receives a NUL-terminated
  // type. B_ENTRY_NOT_FOUND when the node has no stored type and the
  // sniffer knows none either.
  status_t GetType(char* type) const;
  // Stores a valid MIME type (BMimeType::IsValid); NULL removes it.
  status_t SetType(const char* type);

  // Only the stored attribute, without sniffing: B_ENTRY_NOT_FOUND when
  // there is none, B_BAD_DATA when it is too long to be a type.
  status_t GetStoredType(char* type) const;

private:
  BNode* fNode;
  status_t fStatus;
};

// The type the content sniffer assigns to the file open at fd (read with
// pread, the file position is left alone), or the picture type of the
// translator that recognises it when the sniffer says it is no picture.
// type holds B_MIME_TYPE_LENGTH.
status_t sniff_mime_type(int fd, char* type);
