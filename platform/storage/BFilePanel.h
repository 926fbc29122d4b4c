#pragma once

// A file panel: the window in which the user picks files to open, or a
// folder and a name to save under.
//
// The panel shows one folder: its folders first, then its files, sorted
// by name, hidden entries left out, and only the files its BRefFilter
// accepts. The user goes into a folder by double-clicking it (or Enter),
// up with the Up button (or Backspace in the list), to a typed path, or to
// one of the places beside the list (home, pictures, desktop, the root).
// A save panel has a name field; saving over an existing file is asked
// about first.
//
// Results go to the target as messages: an open panel sends its message
// (B_REFS_RECEIVED unless SetMessage chose another) with one "refs" entry
// per chosen entry; a save panel sends its message (B_SAVE_REQUESTED)
// with "directory", the folder's entry_ref, and "name", the leaf. Names
// are sent exactly as they are on disk, whatever bytes they hold. Every
// time the panel closes, after a choice (when it hides when done), by
// Cancel, Escape, its close box or Hide, the target also gets B_CANCEL
// with the pointer "source", this panel.
//
// Threads: the panel's window is a window of its own with its own thread,
// made when the panel is first shown (a panel never shown costs no
// window) and made again if the user closed it. The panel object belongs
// to its caller, who calls it from one thread at a time; the window never
// waits for the caller, so the caller may use the panel while holding its
// own window's lock. Deleting the panel closes its window without a
// B_CANCEL.

#include <memory>
#include <string>

#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/storage/entry_ref.h"

class BEntry;
class BRefFilter;
class BWindow;
class FilePanelWindow;
struct FilePanelShared;

enum file_panel_mode {
  B_OPEN_PANEL,
  B_SAVE_PANEL,
};

enum file_panel_button {
  B_CANCEL_BUTTON,
  B_DEFAULT_BUTTON,
};

class BFilePanel {
public:
  // target NULL: the application. directory NULL: the home folder.
  // nodeFlavors 0: files (B_FILE_NODE); with B_DIRECTORY_NODE an open
  // panel also gives folders (and the folder shown when nothing is
  // selected). message (copied, may be NULL) is what results are sent as.
  // The filter is used, not owned.
  explicit BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
                      const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
                      bool allowMultipleSelection = true, BMessage* message = nullptr,
                      BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
  virtual ~BFilePanel();

  BFilePanel(const BFilePanel&) = delete;
  BFilePanel& operator=(const BFilePanel&) = delete;

  // Shows the panel (bringing it to the front when it is up), with the
  // folder read afresh.
  void Show();
  // Hides the panel; sends B_CANCEL when it was showing.
  void Hide();
  bool IsShowing() const;
  // The panel's window while it exists (from the first Show until it is
  // closed by its close box or the application's quitting), else NULL.
  BWindow* Window() const;

  file_panel_mode PanelMode() const { return fMode; }

  void SetTarget(BMessenger target);
  BMessenger Messenger() const { return fTarget; }
  // Copies message; NULL goes back to the standard message of the mode.
  void SetMessage(BMessage* message);
  // Used, not owned; NULL lists every entry.
  void SetRefFilter(BRefFilter* filter);
  BRefFilter* RefFilter() const { return fFilter; }
  // The name a save panel offers.
  void SetSaveText(const char* text);
  void SetButtonLabel(file_panel_button button, const char* label);
  void SetHideWhenDone(bool hideWhenDone);
  bool HidesWhenDone() const { return fHideWhenDone; }

  // The folder shown: a path that is no folder (or no longer exists)
  // shows its nearest existing folder instead.
  void SetPanelDirectory(const char* path);
  void SetPanelDirectory(const entry_ref* ref);
  void SetPanelDirectory(const BEntry* entry);
  // The folder shown now (the user's last, while the panel is up).
  void GetPanelDirectory(entry_ref* ref) const;

  // Reads the folder again.
  void Refresh();

private:
  // Locks the window when it exists; false (and nothing locked) otherwise.
  bool LockWindow() const;
  void UnlockWindow() const;

  file_panel_mode fMode;
  BMessenger fTarget;
  BMessage fMessage;
  uint32 fFlavors;
  bool fMultiple;
  BRefFilter* fFilter;
  bool fModal;
  bool fHideWhenDone;
  std::string fSaveText;
  std::string fDefaultLabel;
  std::string fCancelLabel;
  std::shared_ptr<FilePanelShared> fShared;
  FilePanelWindow* fWindow = nullptr;
  BMessenger fWindowMessenger;
};
