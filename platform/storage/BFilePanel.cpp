/*
 * Holds the caller's side of a file panel, whose window is built from the stored settings on Show.
 * Most setters store their value first and then pass it on if LockWindow finds a live window, so a
 * value set before the first Show or after the window was closed still reaches the next one. The
 * current folder lives apart, in a mutex-guarded object shared with each window, and so outlasts
 * any single window.
 */
#include "platform/storage/BFilePanel.h"

#include "platform/app/AppDefs.h"
#include "platform/app/BApplication.h"
#include "platform/interface/FilePanelWindow.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/PanelEntries.h"

namespace {

uint32 StandardCommand(file_panel_mode mode) {
  return mode == B_SAVE_PANEL ? B_SAVE_REQUESTED : B_REFS_RECEIVED;
}

// An empty result means that the ref could not be resolved; callers test for that instead of a
// status.
std::string PathOf(const entry_ref* ref) {
  BEntry entry(ref);
  BPath path;
  if (entry.GetPath(&path) != B_OK)
    return "";
  return path.Path();
}

}  // namespace

// The target and message are copied, so the caller's objects may go away afterwards. The filter is
// kept as a bare pointer and must stay alive while the panel can use it.
BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory, uint32 nodeFlavors,
                       bool allowMultipleSelection, BMessage* message, BRefFilter* filter, bool modal,
                       bool hideWhenDone)
  : fMode(mode),
    fTarget(target != nullptr ? *target : be_app_messenger),
    fMessage(message != nullptr ? *message : BMessage(StandardCommand(mode))),
    fFlavors(nodeFlavors != 0 ? nodeFlavors : B_FILE_NODE),
    fMultiple(allowMultipleSelection),
    fFilter(filter),
    fModal(modal),
    fHideWhenDone(hideWhenDone),
    fShared(std::make_shared<FilePanelShared>()) {
  std::string start;
  if (directory != nullptr)
    start = PathOf(directory);
  // This covers both a null directory and a ref that has no path.
  if (start.empty()) {
    BPath home;
    if (find_directory(B_USER_DIRECTORY, &home) == B_OK)
      start = home.Path();
  }
  // No window exists yet to share this object, so the mutex is not needed here.
  fShared->directory = panel_entries::NearestFolder(start);
}

BFilePanel::~BFilePanel() {
  if (LockWindow()) {
    // Closed by its owner: the owner knows, so no B_CANCEL.
    fWindow->Detach();
    // Quit is called with the window still locked, and no UnlockWindow follows because the window
    // must not be touched after it.
    fWindow->Quit();
  }
}

bool BFilePanel::LockWindow() const {
  // fWindow is not cleared when the user closes the window, so a non-null pointer proves nothing.
  // The messenger decides whether the window still exists and locks it in the same step. After
  // true, the caller must unlock or quit the window.
  return fWindow != nullptr && fWindowMessenger.LockTarget();
}

void BFilePanel::UnlockWindow() const {
  fWindow->Unlock();
}

void BFilePanel::Show() {
  if (!LockWindow()) {
    // First shown, or the user closed the last window: a new one.
    FilePanelSettings settings;
    settings.mode = fMode;
    settings.target = fTarget;
    settings.message = fMessage;
    settings.flavors = fFlavors;
    settings.multiple = fMultiple;
    settings.filter = fFilter;
    settings.modal = fModal;
    settings.hideWhenDone = fHideWhenDone;
    settings.saveText = fSaveText;
    settings.defaultLabel = fDefaultLabel;
    settings.cancelLabel = fCancelLabel;
    settings.source = this;
    fWindow = new FilePanelWindow(settings, fShared);
    // The messenger has to be set along with fWindow, as every later LockWindow relies on it. The
    // explicit Lock then puts a new window in the same state as one found by LockWindow, so both
    // cases share the ShowPanel and UnlockWindow below.
    fWindowMessenger = BMessenger(fWindow);
    fWindow->Lock();
  }
  fWindow->ShowPanel();
  UnlockWindow();
}

void BFilePanel::Hide() {
  if (LockWindow()) {
    fWindow->HidePanel();
    UnlockWindow();
  }
}

bool BFilePanel::IsShowing() const {
  if (!LockWindow())
    return false;
  bool showing = fWindow->IsShowing();
  UnlockWindow();
  return showing;
}

BWindow* BFilePanel::Window() const {
  // The window is returned unlocked and may close right after this test, so a caller has to lock
  // it before use.
  return fWindow != nullptr && fWindowMessenger.IsValid() ? fWindow : nullptr;
}

void BFilePanel::SetTarget(BMessenger target) {
  fTarget = target;
  if (LockWindow()) {
    fWindow->SetTarget(target);
    UnlockWindow();
  }
}

void BFilePanel::SetMessage(BMessage* message) {
  fMessage = message != nullptr ? *message : BMessage(StandardCommand(fMode));
  if (LockWindow()) {
    // The stored copy is sent rather than the argument, so a null message arrives as the mode's
    // standard one.
    fWindow->SetMessage(fMessage);
    UnlockWindow();
  }
}

void BFilePanel::SetRefFilter(BRefFilter* filter) {
  fFilter = filter;
  if (LockWindow()) {
    fWindow->SetFilter(filter);
    UnlockWindow();
  }
}

void BFilePanel::SetSaveText(const char* text) {
  fSaveText = text != nullptr ? text : "";
  if (LockWindow()) {
    fWindow->SetSaveText(fSaveText);
    UnlockWindow();
  }
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label) {
  std::string text = label != nullptr ? label : "";
  (button == B_DEFAULT_BUTTON ? fDefaultLabel : fCancelLabel) = text;
  if (LockWindow()) {
    fWindow->SetButtonLabel(button, text);
    UnlockWindow();
  }
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone) {
  fHideWhenDone = hideWhenDone;
  if (LockWindow()) {
    fWindow->SetHideWhenDone(hideWhenDone);
    UnlockWindow();
  }
}

void BFilePanel::SetPanelDirectory(const char* path) {
  if (path == nullptr)
    return;
  std::string folder = panel_entries::NearestFolder(path);
  {
    // The mutex is released before the window lock is sought. Holding both here would tie their
    // order to that of the window's thread and risk a deadlock.
    std::lock_guard<std::mutex> hold(fShared->lock);
    fShared->directory = folder;
  }
  if (LockWindow()) {
    fWindow->SetDirectory(folder);
    UnlockWindow();
  }
}

void BFilePanel::SetPanelDirectory(const entry_ref* ref) {
  if (ref == nullptr)
    return;
  std::string path = PathOf(ref);
  // An unresolvable ref leaves the current folder unchanged.
  if (!path.empty())
    SetPanelDirectory(path.c_str());
}

void BFilePanel::SetPanelDirectory(const BEntry* entry) {
  BPath path;
  if (entry != nullptr && entry->GetPath(&path) == B_OK)
    SetPanelDirectory(path.Path());
}

void BFilePanel::GetPanelDirectory(entry_ref* ref) const {
  if (ref == nullptr)
    return;
  std::string folder;
  {
    // Only the string copy happens under the mutex; the entry lookup below may touch the disk and
    // should not hold up the window.
    std::lock_guard<std::mutex> hold(fShared->lock);
    folder = fShared->directory;
  }
  BEntry entry(folder.c_str());
  // There is no status to return, so on failure the caller gets a ref to the root folder.
  if (entry.GetRef(ref) != B_OK)
    *ref = entry_ref("/", ".");
}

void BFilePanel::Refresh() {
  if (LockWindow()) {
    fWindow->Refresh();
    UnlockWindow();
  }
}
