#pragma once

// The settings store: a typed key-value collection read from one settings
// file when the application starts and written back whole when it ends.
// The store is itself a message (code 'pref'): keys are field names, each
// holding one value (index 0) of the type it was first stored with. Every
// accessor holds the store's lock, so any thread may use it.
//
// The file lies in the common settings folder ($XDG_CONFIG_HOME, default
// ~/.config) and holds exactly the bytes BMessage::Flatten writes; fields no
// part of the program knows survive unchanged. The destructor writes the
// file to a temporary file beside it, syncs it and renames it over the old
// one, so a crash or a full disk during the write leaves the previous file
// whole instead of a truncated one. Temporary files that a killed writer
// left beside the file are removed at the next write.
//
// The folder may belong to someone else (sudo keeps HOME), so the file is
// treated with care. It is created with mode 0600. A settings file that is
// a symbolic link is written through only when every link on the way and
// the regular file at its end belong to the user running the program;
// otherwise the link itself is replaced. A file larger than
// kMaxSettingsSize is never read: it counts as damaged and is renamed to
// "<name>.damaged" (or "<name>.damaged-2", ...) so that nothing in it is
// lost.

#include "platform/app/BMessage.h"
#include "platform/interface/BPoint.h"
#include "platform/interface/BRect.h"
#include "platform/storage/BPath.h"
#include "platform/support/BLocker.h"

inline constexpr uint32 kPrefsCode = 0x70726566;  // 'pref'
// Far above anything the program stores (a few hundred bytes), far below
// what would hurt to read at every start.
inline constexpr off_t kMaxSettingsSize = 16 * 1024 * 1024;

class TPreferences : public BMessage {
public:
  // Builds the store and reads filename from the settings folder.
  explicit TPreferences(const char* filename);
  // Writes the file; the caller guarantees no other thread uses the store.
  ~TPreferences() override;

  TPreferences(const TPreferences&) = delete;
  TPreferences& operator=(const TPreferences&) = delete;

  // B_OK, or the first error met reading the file.
  status_t InitCheck();

  status_t SetBool(const char* name, bool value);
  status_t SetInt8(const char* name, int8 value);
  status_t SetInt16(const char* name, int16 value);
  status_t SetInt32(const char* name, int32 value);
  status_t SetInt64(const char* name, int64 value);
  status_t SetFloat(const char* name, float value);
  status_t SetDouble(const char* name, double value);
  status_t SetString(const char* name, const char* string);
  status_t SetPoint(const char* name, BPoint value);
  status_t SetRect(const char* name, BRect value);

  status_t GetBool(const char* name, bool* value);
  status_t GetInt8(const char* name, int8* value);
  status_t GetInt16(const char* name, int16* value);
  status_t GetInt32(const char* name, int32* value);
  status_t GetInt64(const char* name, int64* value);
  status_t GetFloat(const char* name, float* value);
  status_t GetDouble(const char* name, double* value);
  // The pointer points into the store; it stays valid until the key is set
  // again or the store is destroyed.
  status_t GetString(const char* name, const char** string);
  status_t GetPoint(const char* name, BPoint* value);
  status_t GetRect(const char* name, BRect* value);

  // The settings file's path (not initialised when the folder is unknown).
  const BPath& SettingsPath() const { return fPath; }

  // Writes the store to the settings file now, as the destructor does.
  // Not locked: for the destructor and for single-threaded tests.
  status_t WriteFile() const;

private:
  status_t ReadFile();
  void SetFileAside();
  BLocker fLock;
  BPath fPath;
  status_t fStatus;
  bool fKeepFile = false;  // a file too large to read that could not be set aside
};

// The one store of the running application, created and deleted by the
// application base; null until then.
extern TPreferences* gPrefs;
