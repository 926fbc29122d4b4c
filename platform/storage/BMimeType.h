#pragma once

// A MIME type and its entry in the desktop's type database. Types are
// "supertype/subtype" (or a supertype alone), made of the token characters
// of RFC 2045, shorter than B_MIME_TYPE_LENGTH. Case is kept as given.
//
// Registration writes the freedesktop shared MIME database and icon theme
// under $XDG_DATA_HOME (default ~/.local/share):
//   mime/packages/<super>-<sub>.xml   the type with its short description
//   icons/hicolor/<n>x<n>/mimetypes/<super>-<sub>.png   the icons
// and then runs update-mime-database on mime/ (started with an argument
// vector, never a shell) when that program is installed. A file is only
// rewritten when its content changes, so registering the same description
// at every start costs a read. Files are replaced atomically (written
// beside and renamed), so a reader never sees half a file.

#include <string>

#include "platform/storage/StorageDefs.h"

class BBitmap;

enum icon_size : int32 {
  B_MINI_ICON = 16,
  B_LARGE_ICON = 32,
};

class BMimeType {
public:
  BMimeType();
  explicit BMimeType(const char* type);
  ~BMimeType() = default;

  status_t SetTo(const char* type);
  void Unset();
  status_t InitCheck() const { return fStatus; }

  const char* Type() const;  // NULL when not initialised
  bool IsValid() const { return fStatus == B_OK; }
  bool IsSupertypeOnly() const;
  status_t GetSupertype(BMimeType* supertype) const;
  bool operator==(const BMimeType& other) const;
  bool operator==(const char* type) const;

  static bool IsValid(const char* type);

  // Whether the database knows the type: ours under $XDG_DATA_HOME, or the
  // system's under $XDG_DATA_DIRS.
  bool IsInstalled() const;
  // Adds the type to our database (without description if it has none).
  status_t Install();
  // Removes our database entry and our icons of the type.
  status_t Delete();

  // description must hold B_MIME_TYPE_LENGTH bytes. The description is
  // plain text without control characters, shorter than B_MIME_TYPE_LENGTH.
  status_t GetShortDescription(char* description) const;
  status_t SetShortDescription(const char* description);

  // Icons are square bitmaps of the icon's size (16 or 32) in B_CMAP8,
  // B_RGB32 or B_RGBA32; they are stored as PNG. GetIcon reads ours, else
  // the system's (the hicolor theme under $XDG_DATA_DIRS, where installed
  // programs put theirs); B_ENTRY_NOT_FOUND when neither has an icon of
  // that size. SetIcon writes ours; with NULL it removes ours.
  status_t GetIcon(BBitmap* icon, icon_size which) const;
  status_t SetIcon(const BBitmap* icon, icon_size which);

  // Where this type's files lie (for tests and tools).
  std::string PackagePath() const;
  std::string IconPath(icon_size which) const;

private:
  std::string fType;
  status_t fStatus;
};
