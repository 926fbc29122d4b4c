/*
 * Carries a file panel's folder through gPrefs as a path string: read back and applied before a
 * panel is shown, taken from the panel and stored before it is deleted.
 */
#include "toolkit/PanelFolder.h"

#include <string>

#include "platform/storage/BEntry.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/BPath.h"
#include "toolkit/TPreferences.h"

void OpenAtRememberedFolder(BFilePanel* panel) {
  const char* stored = nullptr;
  if (panel == nullptr || gPrefs == nullptr || gPrefs->GetString("gPanelDir", &stored) != B_OK || stored == nullptr)
    return;
  // Copied at once: another window's panel may set the key meanwhile.
  std::string folder = stored;
  panel->SetPanelDirectory(folder.c_str());
}

void RememberPanelFolder(BFilePanel* panel) {
  if (panel == nullptr || gPrefs == nullptr)
    return;
  entry_ref ref;
  panel->GetPanelDirectory(&ref);
  BEntry entry(&ref);
  BPath path;
  // When the folder yields no path, the key keeps its earlier value.
  if (entry.GetPath(&path) == B_OK)
    gPrefs->SetString("gPanelDir", path.Path());
}
