#pragma once

// The toolkit's application: the one BApplication of a program built on the
// toolkit, and the owner of what every window relies on.
//
// Construction sets gApp, creates the settings store gPrefs from the named
// settings file, and builds the program-wide tables that must exist before
// any other thread (the system palette, the noise table). Run first loads
// the interface strings of the stored language; on a first start with a
// strings file beside the program (data/strings in the program's folder)
// it asks for the language in a TLangDlg and stores the choice under
// "language". Then it runs the message loop.
//
// The string table holds the texts of one language, with English filling
// its gaps (LoadAppStrings), looked up by id (GetString). It is filled
// before the loop starts and only read afterwards.
//
// One open panel and one save panel, made on first use and reused while
// they are up, send their results to the application. When a panel closes
// (B_CANCEL with "source") its folder is stored under "gPanelDir", the same
// key the window base's panels use, and the panel and its filter are
// deleted; the next panel of any window opens there.
//
// The static operations touch no application state and may be called from
// any thread. The destructor closes the panels and the tooltip, then
// deletes gPrefs, which writes the settings file.

#include <unordered_map>

#include "foundation/MString.h"
#include "platform/app/BApplication.h"
#include "platform/interface/GraphicsDefs.h"

class BFilePanel;
class BPath;
class BRefFilter;
class TTooltip;

class TApplication : public BApplication {
public:
  TApplication(const char* signature, const char* prefsFile);
  ~TApplication() override;

  void MessageReceived(BMessage* message) override;
  thread_id Run() override;

  // Show the application's panel; the application owns the filter (a
  // panel that is up already keeps its own, and this one is deleted).
  void OpenPanel(BRefFilter* filter);
  void SavePanel(BRefFilter* filter);

  // The text of id; empty when the table has none.
  MString GetString(int32 id) const;
  // Adds the texts of "English" and of language from the strings file.
  void LoadAppStrings(const char* language);

  // The application's tooltip window, or null before the first
  // ShowTooltip; ShowTooltip makes it when needed and posts text to it.
  TTooltip* GetTooltip() const { return fTooltip; }
  void ShowTooltip(const char* text);

  // The folder that holds the running executable.
  static void GetAppDir(BPath* path);
  static void GetAppDir(MString* path);
  // Opens a document with the desktop's application for it.
  static void LaunchFile(const char* path);
  // Writes a file's MIME type.
  static void SetType(const char* path, const char* type);
  // Whether the file's MIME type is type, byte for byte.
  static bool CheckType(const char* path, const char* type);
  // Whether the part of the file's MIME type before its first "/" is
  // supertype (all of it when it has no "/").
  static bool CheckSupertype(const char* path, const char* supertype);
  // Gives type its short description, and the executable's icons for it
  // where the type has none of that size yet.
  static void RegisterIcon(const char* type, const char* description);
  // Plays data/fileName from the program's folder in the background.
  static void PlaySound(const char* fileName);

protected:
  // The string table: ids and texts in parallel arrays, in the order the
  // ids were first met. fStringIndex finds an id's entry without a scan,
  // so a strings file with very many texts loads in linear time.
  int32 fStringCount;
  int32 fStringCapacity;
  int32* fStringIds;
  MString* fStrings;
  std::unordered_map<int32, int32> fStringIndex;

  TTooltip* fTooltip;
  BFilePanel* fOpenPanel;
  BFilePanel* fSavePanel;
  BRefFilter* fOpenFilter;
  BRefFilter* fSaveFilter;

private:
  void StoreString(int32 id, const char* text);
  void ShowPanel(bool save, BFilePanel** panel, BRefFilter** kept, BRefFilter* filter);
  void ClosePanel(BFilePanel** panel, BRefFilter** filter);
};

// The one application, set by its constructor.
extern TApplication* gApp;

// A colour of the low 8 bits of each argument, opaque.
rgb_color SetColor(int32 red, int32 green, int32 blue);
