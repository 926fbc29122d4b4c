#pragma once

// The window of a file panel, private to BFilePanel (BFilePanel.h says
// what the user sees and what is sent). It runs on its own thread; the
// panel calls it with the window locked. Only the folder shown and the
// window's frame outlive the window, in FilePanelShared, so a panel whose
// window the user closed comes back where it was.
//
// Layout: an Up button and the path of the folder along the top; the
// places on the left and the folder's entries on the right; Cancel and
// the default button (Open or Save) along the bottom, with the name field
// beside them in a save panel. Enter presses the default button, which
// acts on what has the focus: a typed path, the list's selection, or the
// name typed.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BWindow.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/entry_ref.h"

class BButton;
class BListView;
class BRefFilter;
class BTextControl;

// What a panel keeps across its windows.
struct FilePanelShared {
  std::mutex lock;
  std::string directory;  // absolute; the folder shown
  BRect frame;            // where the user left the window
  bool placed = false;    // frame is set
};

struct FilePanelSettings {
  file_panel_mode mode = B_OPEN_PANEL;
  BMessenger target;
  BMessage message;  // what results are sent as
  uint32 flavors = 0;
  bool multiple = false;
  BRefFilter* filter = nullptr;
  bool modal = false;
  bool hideWhenDone = true;
  std::string saveText;
  std::string defaultLabel;  // "" for the mode's own
  std::string cancelLabel;
  const void* source = nullptr;  // the panel, sent as "source"; never used as a pointer
};

class FilePanelWindow : public BWindow {
public:
  FilePanelWindow(const FilePanelSettings& settings, std::shared_ptr<FilePanelShared> shared);
  ~FilePanelWindow() override;

  // With the window locked.
  // Shows the panel with the shared folder read afresh, or brings it to
  // the front when it is up.
  void ShowPanel();
  // Hides it; B_CANCEL goes out when it was showing.
  void HidePanel();
  // The panel object is going: nothing is sent any more.
  void Detach() { fDetached = true; }
  bool IsShowing() const { return !IsHidden(); }

  // Shows path (or its nearest existing folder) and records it as the
  // shared folder.
  void SetDirectory(const std::string& path);
  void Refresh();
  void SetTarget(BMessenger target) { fSettings.target = target; }
  void SetMessage(const BMessage& message) { fSettings.message = message; }
  void SetFilter(BRefFilter* filter);
  void SetSaveText(const std::string& text);
  void SetButtonLabel(file_panel_button button, const std::string& label);
  void SetHideWhenDone(bool hide) { fSettings.hideWhenDone = hide; }

  void Quit() override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;
  void MessageReceived(BMessage* message) override;
  void FrameMoved(BPoint where) override;
  void FrameResized(float width, float height) override;

private:
  static BRect InitialFrame(FilePanelShared* shared);
  void BuildViews();
  void ShowFolder(const std::string& folder, bool fromUser);
  void FillList();
  void ClearList();
  void SyncPlaces();
  void UpdateControls();
  std::string SharedDirectory();
  void RememberFrame();
  void SelectStem();

  // What the user asks for.
  void GoUp();
  void PlaceChosen();
  void DefaultPressed();
  void ListInvoked();
  void SelectionChanged();
  void PathEntered();
  void SaveAs(const std::string& typed);
  void OpenSelection();
  // Expands "~" and makes the typed path absolute against the folder shown.
  std::string Resolve(const std::string& typed) const;
  bool ConfirmReplace(const std::string& folder, const std::string& name);
  void Tell(const std::string& text);

  // Results.
  void SendRefs(const std::vector<entry_ref>& refs);
  void SendSave(const std::string& folder, const std::string& name);
  void Done();
  void SendCancel();

  FilePanelSettings fSettings;
  std::shared_ptr<FilePanelShared> fShared;
  std::string fFolder;           // the folder listed
  std::string fShownPath;        // the path field's text as last set
  std::string fPickedLabel;      // the name field's text as set from a picked file
  std::string fPickedName;       // that file's real name
  bool fDetached = false;

  BButton* fUpButton = nullptr;
  BTextControl* fPathField = nullptr;
  BListView* fPlaces = nullptr;
  BListView* fFiles = nullptr;
  BTextControl* fNameField = nullptr;
  BButton* fCancelButton = nullptr;
  BButton* fDefaultButton = nullptr;
  std::vector<std::string> fPlacePaths;
};
