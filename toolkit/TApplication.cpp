#include "toolkit/TApplication.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/MFile.h"
#include "foundation/Noise.h"
#include "imaging/MPalette.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBitmap.h"
#include "platform/media/PlaySound.h"
#include "platform/storage/BAppFileInfo.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/BMimeType.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BRefFilter.h"
#include "platform/storage/BRoster.h"
#include "toolkit/TLangDlg.h"
#include "toolkit/PanelFolder.h"
#include "toolkit/TPreferences.h"
#include "toolkit/TTooltip.h"

TApplication* gApp = nullptr;

namespace {

constexpr int32 kInitialStrings = 8;

// A file of the data folder beside the executable; empty when the
// executable's folder is unknown.
MString DataPath(const char* leaf)
{
  MString path;
  TApplication::GetAppDir(&path);
  if (path.IsEmpty())
    return path;
  path += "/data/";
  path += leaf;
  return path;
}

// Whether the strings file can be read: a folder or a file that cannot be
// opened counts as none.
bool CanRead(const char* path)
{
  FILE* file = fopen(path, "r");
  if (file == nullptr)
    return false;
  struct stat st;
  bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  fclose(file);
  return regular;
}

// The file's MIME type into type (B_MIME_TYPE_LENGTH bytes); false when the
// file does not exist or has none.
bool ReadType(const char* path, char* type)
{
  if (path == nullptr)
    return false;
  BNode node(path);
  BNodeInfo info(&node);
  return node.InitCheck() == B_OK && info.InitCheck() == B_OK && info.GetType(type) == B_OK;
}

}  // namespace

TApplication::TApplication(const char* signature, const char* prefsFile)
  : BApplication(signature),
    fStringCount(0),
    fStringCapacity(kInitialStrings),
    fStringIds(new int32[kInitialStrings]),
    fStrings(new MString[kInitialStrings]),
    fTooltip(nullptr),
    fOpenPanel(nullptr),
    fSavePanel(nullptr),
    fOpenFilter(nullptr),
    fSaveFilter(nullptr)
{
  gApp = this;
  gPrefs = new TPreferences(prefsFile);
  // Both tables are built on first use; building them here, before any
  // other thread exists, keeps their construction single-threaded.
  MPalette::GetSystemPalette();
  Mr_Noise(MVector3(0, 0, 0), 1.0f, 1.0f);
}

TApplication::~TApplication()
{
  delete fOpenPanel;
  fOpenPanel = nullptr;
  delete fSavePanel;
  fSavePanel = nullptr;
  delete fOpenFilter;
  fOpenFilter = nullptr;
  delete fSaveFilter;
  fSaveFilter = nullptr;
  if (fTooltip != nullptr && fTooltip->Lock())
    fTooltip->Quit();
  fTooltip = nullptr;
  delete[] fStringIds;
  delete[] fStrings;
  fStringIds = nullptr;
  fStrings = nullptr;
  fStringCount = fStringCapacity = 0;
  fStringIndex.clear();
  delete gPrefs;
  gPrefs = nullptr;
  if (gApp == this)
    gApp = nullptr;
}

thread_id TApplication::Run()
{
  const char* stored = nullptr;
  if (gPrefs == nullptr) {
    LoadAppStrings("English");
  } else if (gPrefs->GetString("language", &stored) == B_OK && stored != nullptr) {
    MString language(stored);
    LoadAppStrings(language);
  } else {
    MString path = DataPath("strings");
    if (path.IsEmpty() || !CanRead(path)) {
      LoadAppStrings("English");
    } else {
      TLangDlg* dialog = new TLangDlg(path);
      dialog->DoModal();
      MString language(dialog->Language());
      LoadAppStrings(language);
      gPrefs->SetString("language", language);
      dialog->PostMessage(B_QUIT_REQUESTED);
    }
  }
  return BApplication::Run();
}

void TApplication::MessageReceived(BMessage* message)
{
  if (message->what != B_CANCEL) {
    BApplication::MessageReceived(message);
    return;
  }
  void* source = nullptr;
  if (message->FindPointer("source", &source) != B_OK || source == nullptr)
    return;
  if (source == fOpenPanel)
    ClosePanel(&fOpenPanel, &fOpenFilter);
  else if (source == fSavePanel)
    ClosePanel(&fSavePanel, &fSaveFilter);
  // A panel that is none of ours is not ours to handle.
}

void TApplication::OpenPanel(BRefFilter* filter)
{
  ShowPanel(false, &fOpenPanel, &fOpenFilter, filter);
}

void TApplication::SavePanel(BRefFilter* filter)
{
  ShowPanel(true, &fSavePanel, &fSaveFilter, filter);
}

void TApplication::ShowPanel(bool save, BFilePanel** panel, BRefFilter** kept, BRefFilter* filter)
{
  if (*panel == nullptr) {
    *kept = filter;
    BMessenger target(this);
    *panel = new BFilePanel(save ? B_SAVE_PANEL : B_OPEN_PANEL, &target, nullptr, 0, false, nullptr, filter,
                            false, true);
  } else {
    // The panel keeps the filter it was made with.
    delete filter;
  }
  OpenAtRememberedFolder(*panel);
  (*panel)->Show();
}

void TApplication::ClosePanel(BFilePanel** panel, BRefFilter** filter)
{
  RememberPanelFolder(*panel);
  delete *panel;
  *panel = nullptr;
  delete *filter;
  *filter = nullptr;
}

MString TApplication::GetString(int32 id) const
{
  auto found = fStringIndex.find(id);
  if (found == fStringIndex.end())
    return MString();
  return fStrings[found->second];
}

void TApplication::StoreString(int32 id, const char* text)
{
  auto found = fStringIndex.find(id);
  if (found != fStringIndex.end()) {
    fStrings[found->second] = text;
    return;
  }
  if (fStringCount == fStringCapacity) {
    // No file can hold a billion texts; a table that large is left as it is.
    if (fStringCapacity > (1 << 29))
      return;
    int32 capacity = fStringCapacity * 2;
    int32* ids = new int32[capacity];
    MString* strings = new MString[capacity];
    for (int32 i = 0; i < fStringCount; ++i) {
      ids[i] = fStringIds[i];
      strings[i] = fStrings[i];
    }
    delete[] fStringIds;
    delete[] fStrings;
    fStringIds = ids;
    fStrings = strings;
    fStringCapacity = capacity;
  }
  fStringIds[fStringCount] = id;
  fStrings[fStringCount] = text;
  fStringIndex[id] = fStringCount;
  fStringCount++;
}

// The file is read record by record: "-1" and a quoted name open a
// language's section, any other number and a quoted text is a string of
// the section open; whatever does not start with a number is skipped to the
// end of its line. Records of English (and those before the first header)
// and of the wanted language are stored, the later of two with the same id
// winning.
void TApplication::LoadAppStrings(const char* language)
{
  MFile file;
  MString path = DataPath("strings");
  if (language == nullptr || path.IsEmpty() || !file.OpenDisk(path, true))
    return;
  bool english = true;
  bool wanted = false;
  char name[256];
  char text[512];
  while (!file.AtEOF()) {
    long id;
    if (!file.ReadInt(&id)) {
      file.SkipLine();
      continue;
    }
    if (id == -1) {
      if (file.ReadQuoteString(sizeof(name), name)) {
        english = strcmp(name, "English") == 0;
        wanted = strcmp(name, language) == 0;
      }
      continue;
    }
    if (!english && !wanted) {
      file.SkipLine();
      continue;
    }
    if (file.ReadQuoteString(sizeof(text), text))
      StoreString(static_cast<int32>(id), text);
  }
  file.Close();
}

void TApplication::ShowTooltip(const char* text)
{
  if (fTooltip == nullptr)
    fTooltip = new TTooltip;
  BMessage request(kTooltipShow);
  request.AddString("text", text != nullptr ? text : "");
  fTooltip->PostMessage(&request);
}

void TApplication::GetAppDir(BPath* path)
{
  app_info info;
  if (path == nullptr || be_app == nullptr || be_app->GetAppInfo(&info) != B_OK)
    return;
  BEntry entry(&info.ref);
  BPath executable;
  if (entry.GetPath(&executable) == B_OK)
    executable.GetParent(path);
}

void TApplication::GetAppDir(MString* path)
{
  BPath folder;
  GetAppDir(&folder);
  if (path != nullptr && folder.Path() != nullptr)
    *path = folder.Path();
}

void TApplication::LaunchFile(const char* path)
{
  if (path == nullptr)
    return;
  BEntry entry(path);
  entry_ref ref;
  if (entry.GetRef(&ref) == B_OK)
    be_roster->Launch(&ref);
}

void TApplication::SetType(const char* path, const char* type)
{
  if (path == nullptr)
    return;
  BNode node(path);
  BNodeInfo info(&node);
  if (info.InitCheck() == B_OK)
    info.SetType(type);
}

bool TApplication::CheckType(const char* path, const char* type)
{
  char stored[B_MIME_TYPE_LENGTH];
  return type != nullptr && ReadType(path, stored) && strcmp(stored, type) == 0;
}

bool TApplication::CheckSupertype(const char* path, const char* supertype)
{
  char stored[B_MIME_TYPE_LENGTH];
  if (supertype == nullptr || !ReadType(path, stored))
    return false;
  if (char* slash = strchr(stored, '/'))
    *slash = '\0';
  return strcmp(stored, supertype) == 0;
}

void TApplication::RegisterIcon(const char* type, const char* description)
{
  app_info info;
  if (be_app == nullptr || be_app->GetAppInfo(&info) != B_OK)
    return;
  BFile executable(&info.ref, B_READ_ONLY);
  BAppFileInfo resources(&executable);
  BMimeType mime(type);
  mime.SetShortDescription(description);
  for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
    BBitmap icon(BRect(0, 0, which - 1, which - 1), B_CMAP8);
    // An icon the type has already is never replaced.
    if (mime.GetIcon(&icon, which) != B_OK && resources.GetIconForType(type, &icon, which) == B_OK)
      mime.SetIcon(&icon, which);
  }
}

void TApplication::PlaySound(const char* fileName)
{
  if (fileName == nullptr)
    return;
  MString path = DataPath(fileName);
  if (path.IsEmpty())
    return;
  BEntry entry(path, true);
  entry_ref ref;
  if (entry.InitCheck() == B_OK && entry.GetRef(&ref) == B_OK)
    play_sound(&ref, true, false, true);
}

rgb_color SetColor(int32 red, int32 green, int32 blue)
{
  rgb_color color;
  color.red = static_cast<uint8>(red & 0xFF);
  color.green = static_cast<uint8>(green & 0xFF);
  color.blue = static_cast<uint8>(blue & 0xFF);
  color.alpha = 255;
  return color;
}
