/*
 * Runs the open and save panel: a window with a path field, a list of places, a list of the
 * folder's entries and, for saving, a name field. Controls post small messages to the window,
 * MessageReceived turns them into method calls, and each change of folder goes through ShowFolder,
 * which refills the list and brings the other views in line. A choice ends in SendRefs or
 * SendSave, which message the target; the panel itself reads or writes no file contents. The
 * directory and frame live in a FilePanelShared that is touched under its lock.
 */
#include "platform/interface/FilePanelWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sys/stat.h>

#include "platform/interface/BAlert.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BListView.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BScrollView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/PanelEntryItem.h"
#include "platform/kernel/OS.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/BPath.h"
#include "platform/storage/PanelEntries.h"
#include "platform/storage/PanelPlaces.h"
#include "platform/storage/StorageDefs.h"

namespace {

// What the buttons and lists send to the window. kUp has two senders: the Up button and Backspace
// in the file list.
enum : uint32 {
  kUp = 'pnUp',
  kPlaceSelected = 'pnPl',
  kListInvoked = 'pnIv',
  kListSelected = 'pnSl',
  kDefault = 'pnOk',
  kCancel = 'pnCn',
};

constexpr float kMargin = 8;
constexpr float kGap = 6;
constexpr float kPlacesWidth = 120;
constexpr float kButtonWidth = 80;
constexpr float kDefaultWidth = 600, kDefaultHeight = 400;
constexpr float kMinWidth = 380, kMinHeight = 260;

// The file list: a list view that says why it is empty and takes
// Backspace as "up".
class FileList : public BListView {
public:
  FileList(BRect frame, list_view_type type)
    : BListView(frame, "files", type, B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE) {}

  void SetNotice(const std::string& notice) {
    if (notice == fNotice)
      return;
    fNotice = notice;
    Invalidate();
  }

  void Draw(BRect updateRect) override {
    BListView::Draw(updateRect);
    if (CountItems() > 0 || fNotice.empty())
      return;
    SetHighColor(look::DisabledText());
    BRect b = Bounds();
    float width = StringWidth(fNotice.c_str());
    // Centred across the list but kept in a strip at its top, so the notice stays in place when
    // the window grows taller.
    DrawString(fNotice.c_str(), BPoint(std::floor(b.left + (b.Width() - width) / 2),
                                       look::CenteredBaseline(this, BRect(b.left, b.top, b.right, b.top + 40))));
  }

  void KeyDown(const char* bytes, int32 numBytes) override {
    if (numBytes == 1 && bytes[0] == B_BACKSPACE) {
      // Posted rather than acted on here, because going up deletes and refills the rows of this
      // very list; that happens after this key handler has returned.
      Window()->PostMessage(kUp);
      return;
    }
    BMessage* current = Window()->CurrentMessage();
    uint32 modifiers = current != nullptr ? static_cast<uint32>(current->GetInt32("modifiers", 0)) : 0;
    // The unsigned cast lets the first byte of a UTF-8 character, 128 or more, count as typing.
    // Space, Enter and the arrows are not above B_SPACE and fall through to the list view, as do
    // keys held with a modifier.
    if (static_cast<unsigned char>(bytes[0]) > B_SPACE && bytes[0] != B_DELETE &&
        !(modifiers & (B_CONTROL_KEY | B_COMMAND_KEY | B_OPTION_KEY))) {
      TypeAhead(std::string(bytes, static_cast<size_t>(numBytes)));
      return;
    }
    BListView::KeyDown(bytes, numBytes);
  }

private:
  // Typing selects the first row whose label starts with what was typed
  // (letters in either case); a pause starts a new word.
  void TypeAhead(const std::string& typed) {
    bigtime_t now = system_time();
    // system_time() counts microseconds, so the pause is one second.
    if (now - fLastTyped > 1000000)
      fTyped.clear();
    fLastTyped = now;
    fTyped += typed;
    // Each key searches again from the first row with all that was typed: "r" then "e" looks for
    // "re", not for the next "e". Without a match the selection stays, and the text keeps growing
    // until a pause.
    for (int32 i = 0; i < CountItems(); i++) {
      // The cast relies on ShowFolder, which puts nothing but PanelEntryItem rows into this list.
      const std::string& label = static_cast<PanelEntryItem*>(ItemAt(i))->Entry().label;
      if (label.size() >= fTyped.size() &&
          std::equal(fTyped.begin(), fTyped.end(), label.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        Select(i);
        ScrollToSelection();
        return;
      }
    }
  }

  std::string fNotice;
  std::string fTyped;
  bigtime_t fLastTyped = 0;
};

std::string HomeFolder() {
  BPath home;
  return find_directory(B_USER_DIRECTORY, &home) == B_OK ? home.Path() : "/";
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

entry_ref RefFor(const std::string& folder, const std::string& name) {
  return entry_ref(folder, name);
}

// The folder itself as a ref, the way BEntry names one ("/" is "." in "/").
entry_ref FolderRef(const std::string& folder) {
  entry_ref ref;
  BEntry entry(folder.c_str());
  if (entry.GetRef(&ref) != B_OK)
    ref = entry_ref("/", ".");
  return ref;
}

// Measured from the plain font itself, since BuildViews needs it before there is a view to ask.
float RowHeight() {
  font_height fh;
  be_plain_font->GetHeight(&fh);
  return std::ceil(fh.ascent + fh.descent + fh.leading);
}

}  // namespace

// Where the window opens: where the user left the last one, else centred
// on the screen. The frame is given to the window when it is made, not by
// moving it afterwards, so the display never shows it elsewhere first.
BRect FilePanelWindow::InitialFrame(FilePanelShared* shared) {
  {
    // The block releases the lock before the screen is asked for its size.
    std::lock_guard<std::mutex> hold(shared->lock);
    if (shared->placed)
      return shared->frame;
  }
  BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
  // Width() is one less than the pixel count because edges are inclusive, hence the + 1 here and
  // the - 1 at the end. On a screen 1920 wide a panel of 600 starts at (1920 - 600) / 2 = 660 and
  // ends at 1259.
  float width = std::min(kDefaultWidth, screen.Width() + 1);
  float height = std::min(kDefaultHeight, screen.Height() + 1);
  float left = std::floor(screen.left + (screen.Width() + 1 - width) / 2);
  float top = std::floor(screen.top + (screen.Height() + 1 - height) / 2);
  return BRect(left, top, left + width - 1, top + height - 1);
}

// The base class is initialised first, so InitialFrame still reads shared before it is moved into
// fShared.
FilePanelWindow::FilePanelWindow(const FilePanelSettings& settings, std::shared_ptr<FilePanelShared> shared)
  : BWindow(InitialFrame(shared.get()), settings.mode == B_SAVE_PANEL ? "Save" : "Open", B_TITLED_WINDOW_LOOK,
            settings.modal ? B_MODAL_APP_WINDOW_FEEL : B_NORMAL_WINDOW_FEEL, B_ASYNCHRONOUS_CONTROLS),
    fSettings(settings),
    fShared(std::move(shared)) {
  SetSizeLimits(kMinWidth, 32768, kMinHeight, 32768);
  BuildViews();
}

// A BListView does not own its items, so both lists are emptied and the items deleted here, while
// the views still exist. int32(0) makes the argument an index rather than a null item pointer, and
// RemoveItem gives null once the list is empty.
FilePanelWindow::~FilePanelWindow() {
  ClearList();
  if (fPlaces != nullptr) {
    while (BListItem* item = fPlaces->RemoveItem(int32(0)))
      delete item;
  }
}

void FilePanelWindow::BuildViews() {
  BRect b = Bounds();
  float row = RowHeight();
  // A row of 14 gives a field of 14 + 4 + 4 = 22 and a button of 24; the path field then sits one
  // pixel lower than the Up button, centred beside it.
  float fieldHeight = row + 2 * look::kFrameInset + 4;
  float buttonHeight = fieldHeight + 2;
  bool save = fSettings.mode == B_SAVE_PANEL;

  // Top: Up and the path.
  float top = kMargin;
  fUpButton = new BButton(BRect(kMargin, top, kMargin + 50, top + buttonHeight - 1), "up", "Up",
                          new BMessage(kUp));
  AddChild(fUpButton);
  float pathTop = top + std::floor((buttonHeight - fieldHeight) / 2);
  fPathField = new BTextControl(BRect(kMargin + 50 + kGap, pathTop, b.right - kMargin, pathTop + fieldHeight - 1),
                                "path", nullptr, "", nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
  fPathField->SetDivider(0);
  AddChild(fPathField);

  // Bottom: the buttons and, for saving, the name.
  float bottom = b.bottom - kMargin;
  float buttonTop = bottom - buttonHeight + 1;
  // Laid out from the right edge: with b.right 599 the default button covers 512 to 591, and
  // Cancel, moved left by 86, covers 426 to 505, which leaves a gap of 6.
  BRect defaultFrame(b.right - kMargin - kButtonWidth + 1, buttonTop, b.right - kMargin, bottom);
  BRect cancelFrame = defaultFrame;
  cancelFrame.OffsetBy(-(kButtonWidth + kGap), 0);
  std::string defaultLabel = !fSettings.defaultLabel.empty() ? fSettings.defaultLabel : save ? "Save" : "Open";
  std::string cancelLabel = !fSettings.cancelLabel.empty() ? fSettings.cancelLabel : "Cancel";
  fCancelButton = new BButton(cancelFrame, "cancel", cancelLabel.c_str(), new BMessage(kCancel),
                              B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
  fDefaultButton = new BButton(defaultFrame, "default", defaultLabel.c_str(), new BMessage(kDefault),
                               B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
  if (save) {
    float nameTop = buttonTop + std::floor((buttonHeight - fieldHeight) / 2);
    fNameField = new BTextControl(BRect(kMargin, nameTop, cancelFrame.left - kGap * 2, nameTop + fieldHeight - 1),
                                  "name", "Name:", fSettings.saveText.c_str(), nullptr,
                                  B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    fNameField->SetDivider(be_plain_font->StringWidth("Name:") + kGap);
  }

  // Middle: places and entries.
  float listTop = top + buttonHeight + kGap;
  float listBottom = buttonTop - kGap - 1;
  // The scroll views add their border (and the bar) around the lists.
  BRect placesFrame(kMargin + 1, listTop + 1, kMargin + kPlacesWidth - 2, listBottom - 1);
  fPlaces = new BListView(placesFrame, "places", B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM);
  for (const PanelPlace& place : panel_places::Places()) {
    PanelEntry entry;
    entry.name = entry.label = place.label;
    entry.folder = true;
    fPlaces->AddItem(new PanelEntryItem(entry));
    // fPlacePaths runs parallel to the rows of fPlaces; PlaceChosen and SyncPlaces use one index
    // for both, so the two must be filled in the same order.
    fPlacePaths.push_back(place.path);
  }
  fPlaces->SetSelectionMessage(new BMessage(kPlaceSelected));
  AddChild(new BScrollView("placesScroll", fPlaces, B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, 0, false, false,
                           B_FANCY_BORDER));

  BRect filesFrame(kMargin + kPlacesWidth + kGap + 1, listTop + 1, b.right - kMargin - 1 - B_V_SCROLL_BAR_WIDTH,
                   listBottom - 1);
  // A save panel takes one name, so it ignores the multiple setting.
  fFiles = new FileList(filesFrame, fSettings.multiple && !save ? B_MULTIPLE_SELECTION_LIST
                                                                : B_SINGLE_SELECTION_LIST);
  fFiles->SetInvocationMessage(new BMessage(kListInvoked));
  fFiles->SetSelectionMessage(new BMessage(kListSelected));
  AddChild(new BScrollView("filesScroll", fFiles, B_FOLLOW_ALL_SIDES, 0, false, true, B_FANCY_BORDER));

  if (fNameField != nullptr)
    AddChild(fNameField);
  AddChild(fCancelButton);
  AddChild(fDefaultButton);
  // Enter thus arrives as kDefault, and DefaultPressed works out from the focus what it means.
  SetDefaultButton(fDefaultButton);
}

// Hands out a copy, so the lock is free again when ShowFolder takes it; std::mutex must not be
// locked twice by one thread.
std::string FilePanelWindow::SharedDirectory() {
  std::lock_guard<std::mutex> hold(fShared->lock);
  return fShared->directory;
}

// A visible panel is only brought forward. A hidden one reads its folder before Show(), so it
// appears already filled and picks up a directory set in the meantime.
void FilePanelWindow::ShowPanel() {
  if (!IsHidden()) {
    Activate();
    return;
  }
  ShowFolder(SharedDirectory(), false);
  if (fNameField != nullptr) {
    fNameField->MakeFocus(true);
    SelectStem();
  } else {
    fFiles->MakeFocus(true);
  }
  Show();
}

void FilePanelWindow::SelectStem() {
  // The name without its extension, so that typing keeps the format.
  std::string text = fNameField->Text();
  // "photo.png" selects "photo" and "archive.tar.gz" selects "archive.tar". A name without a dot,
  // or with its only dot in front as in ".profile", is selected whole.
  size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0)
    fNameField->TextView()->SelectAll();
  else
    fNameField->TextView()->Select(0, static_cast<int32>(dot));
}

// The way out for Cancel, Escape and a finished choice alike. The test for a hidden window keeps a
// second call from sending another B_CANCEL.
void FilePanelWindow::HidePanel() {
  if (IsHidden())
    return;
  RememberFrame();
  Hide();
  SendCancel();
}

void FilePanelWindow::Quit() {
  // Closed by its close box or by the application's quitting: that too is
  // the panel closing.
  if (!IsHidden()) {
    // A panel that is hidden was either never shown or has had its B_CANCEL sent by HidePanel, so
    // only a visible one reports here.
    RememberFrame();
    SendCancel();
  }
  BWindow::Quit();
}

void FilePanelWindow::SetDirectory(const std::string& path) {
  if (IsHidden()) {
    // Read when it is shown; only the record changes now.
    std::lock_guard<std::mutex> hold(fShared->lock);
    fShared->directory = panel_entries::NearestFolder(path);
    return;
  }
  ShowFolder(path, false);
}

// Rebuilds the rows, so the selection and scroll position are lost. A hidden panel needs nothing,
// as ShowPanel reads the folder again.
void FilePanelWindow::Refresh() {
  if (!IsHidden())
    ShowFolder(fFolder, false);
}

void FilePanelWindow::SetFilter(BRefFilter* filter) {
  // Only the pointer is kept and it is used at each reading of a folder, so the filter must live
  // as long as it is set.
  fSettings.filter = filter;
  Refresh();
}

void FilePanelWindow::SetSaveText(const std::string& text) {
  fSettings.saveText = text;
  // Forgets the picked file, or a new text equal to its label would make SaveAs use the old file's
  // name.
  fPickedLabel.clear();
  fPickedName.clear();
  if (fNameField != nullptr)
    fNameField->SetText(text.c_str());
}

void FilePanelWindow::SetButtonLabel(file_panel_button button, const std::string& label) {
  if (button == B_DEFAULT_BUTTON) {
    fSettings.defaultLabel = label;
    fDefaultButton->SetLabel(label.c_str());
  } else {
    fSettings.cancelLabel = label;
    fCancelButton->SetLabel(label.c_str());
  }
}

// An empty path means the home folder. fromUser decides what a failed read does: a user's move is
// refused with an alert, while a program's is carried out with an empty list.
void FilePanelWindow::ShowFolder(const std::string& path, bool fromUser) {
  std::string folder = panel_entries::NearestFolder(path.empty() ? HomeFolder() : path);
  std::vector<PanelEntry> entries;
  status_t status = panel_entries::ReadFolder(folder, fSettings.filter, &entries);
  // Nothing has been changed yet, so returning here leaves the old folder, list and path as they
  // were.
  if (status != B_OK && fromUser) {
    Tell("The folder \"" + panel_entries::Label(folder) + "\" cannot be opened.");
    return;
  }
  // A folder set by the program that cannot be read: show it empty, with
  // the reason, so the user can go elsewhere from there.
  fFolder = folder;
  {
    std::lock_guard<std::mutex> hold(fShared->lock);
    // The shared record follows each folder shown, and ShowPanel starts from it.
    fShared->directory = folder;
  }
  ClearList();
  for (PanelEntry& entry : entries)
    fFiles->AddItem(new PanelEntryItem(std::move(entry)));
  // BuildViews makes fFiles a FileList, which is what allows the cast. An empty notice clears the
  // one from the previous folder.
  static_cast<FileList*>(fFiles)->SetNotice(status != B_OK ? "This folder cannot be read."
                                            : fFiles->IsEmpty() ? "This folder is empty." : "");
  fFiles->ScrollTo(0, 0);
  // Kept beside the field so that PathEntered and OpenSelection can tell a path the user typed
  // from the one put there.
  fShownPath = panel_entries::Label(folder);
  fPathField->SetText(fShownPath.c_str());
  SyncPlaces();
  UpdateControls();
}

// The pointers are collected first and deleted after MakeEmpty(), so the list at no moment holds a
// deleted item. References to an entry in the list end here too.
void FilePanelWindow::ClearList() {
  if (fFiles == nullptr)
    return;
  std::vector<BListItem*> items;
  for (int32 i = 0; i < fFiles->CountItems(); i++)
    items.push_back(fFiles->ItemAt(i));
  fFiles->MakeEmpty();
  for (BListItem* item : items)
    delete item;
}

void FilePanelWindow::SyncPlaces() {
  for (size_t i = 0; i < fPlacePaths.size(); i++) {
    // The place's path goes through NearestFolder as fFolder did, so both are compared in the same
    // form. If two places lead to one folder, the first is selected.
    if (panel_entries::NearestFolder(fPlacePaths[i]) == fFolder) {
      if (!fPlaces->IsItemSelected(static_cast<int32>(i)))
        fPlaces->Select(static_cast<int32>(i));
      return;
    }
  }
  fPlaces->DeselectAll();
}

void FilePanelWindow::UpdateControls() {
  fUpButton->SetEnabled(fFolder != "/");
}

// Called on moves and resizes as well as on closing, so the next panel made with the same shared
// record opens at the latest frame.
void FilePanelWindow::RememberFrame() {
  std::lock_guard<std::mutex> hold(fShared->lock);
  fShared->frame = Frame();
  fShared->placed = true;
}

void FilePanelWindow::FrameMoved(BPoint) {
  RememberFrame();
}

void FilePanelWindow::FrameResized(float, float) {
  RememberFrame();
}

// Catches the panel's keys before the focused view gets them, so Escape works from the text fields
// too. Returning without calling the base class swallows the key.
void FilePanelWindow::DispatchMessage(BMessage* message, BHandler* handler) {
  if (message->what == B_KEY_DOWN) {
    const char* bytes = nullptr;
    uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0));
    // Takes only keys that give exactly one byte; a longer UTF-8 character goes on to its view.
    if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr && bytes[0] != '\0' && bytes[1] == '\0') {
      bool ctrl = (modifiers & B_CONTROL_KEY) != 0;
      bool alt = (modifiers & B_OPTION_KEY) != 0;
      if (bytes[0] == B_ESCAPE && !ctrl && !alt) {
        HidePanel();
        return;
      }
      if (bytes[0] == B_UP_ARROW && alt) {
        GoUp();
        return;
      }
      if ((bytes[0] == 'l' || bytes[0] == 'L') && ctrl) {
        // As in the desktop's own file choosers: Ctrl+L types a location.
        fPathField->MakeFocus(true);
        fPathField->TextView()->SelectAll();
        return;
      }
    }
  }
  BWindow::DispatchMessage(message, handler);
}

void FilePanelWindow::MessageReceived(BMessage* message) {
  switch (message->what) {
    case kUp:
      GoUp();
      break;
    case kPlaceSelected:
      PlaceChosen();
      break;
    case kListInvoked:
      ListInvoked();
      break;
    case kListSelected:
      SelectionChanged();
      break;
    case kDefault:
      DefaultPressed();
      break;
    case kCancel:
      HidePanel();
      break;
    default:
      BWindow::MessageReceived(message);
      break;
  }
}

void FilePanelWindow::GoUp() {
  if (fFolder == "/")
    return;
  // "/home/docs" splits into "/home" and "docs"; for "/home" the slash is at 0, so the parent must
  // be written out as "/" instead of an empty string. This relies on fFolder having no slash at
  // its end.
  size_t slash = fFolder.rfind('/');
  std::string parent = slash == 0 ? "/" : fFolder.substr(0, slash);
  std::string child = fFolder.substr(slash + 1);
  ShowFolder(parent, true);
  // The folder just left is selected, so the user sees where they were.
  for (int32 i = 0; i < fFiles->CountItems(); i++) {
    auto* item = static_cast<PanelEntryItem*>(fFiles->ItemAt(i));
    // Compared by name, not label, since the path is made of names.
    if (item->Entry().folder && item->Entry().name == child) {
      fFiles->Select(i);
      fFiles->ScrollToSelection();
      break;
    }
  }
}

void FilePanelWindow::PlaceChosen() {
  int32 index = fPlaces->CurrentSelection();
  // A negative index comes when SyncPlaces has deselected everything, and then there is nowhere to
  // go.
  if (index < 0 || static_cast<size_t>(index) >= fPlacePaths.size())
    return;
  std::string path = panel_entries::NearestFolder(fPlacePaths[static_cast<size_t>(index)]);
  if (path != fFolder)
    ShowFolder(path, true);
}

void FilePanelWindow::DefaultPressed() {
  BView* focus = CurrentFocus();
  // In a text control the focus is on the inner text view, not on the control, so that is what is
  // compared.
  if (focus != nullptr && focus == fPathField->TextView()) {
    PathEntered();
    return;
  }
  if (fSettings.mode == B_SAVE_PANEL) {
    // Enter on a folder in the list goes into it; otherwise the name counts.
    int32 selected = fFiles->CurrentSelection();
    if (focus == fFiles && selected >= 0 &&
        static_cast<PanelEntryItem*>(fFiles->ItemAt(selected))->Entry().folder) {
      ListInvoked();
      return;
    }
    // The field's text may be a label, a plain name or a whole path; SaveAs sorts that out.
    SaveAs(fNameField->Text());
    return;
  }
  OpenSelection();
}

void FilePanelWindow::ListInvoked() {
  int32 first = fFiles->CurrentSelection();
  if (first < 0)
    return;
  const PanelEntry& entry = static_cast<PanelEntryItem*>(fFiles->ItemAt(first))->Entry();
  if (fSettings.mode == B_SAVE_PANEL) {
    if (entry.folder) {
      // The slash is left out at the root, giving "/etc" and not "//etc".
      ShowFolder(fFolder + (fFolder == "/" ? "" : "/") + entry.name, true);
      return;
    }
    // A double-clicked file is the name to save under.
    fPickedLabel = entry.label;
    // Both are set before SaveAs, which trades the label for the real name when the two texts
    // match.
    fPickedName = entry.name;
    fNameField->SetText(entry.label.c_str());
    SaveAs(entry.label);
    return;
  }
  // One folder invoked is entered; a choice of several is opened.
  if (entry.folder && fFiles->CurrentSelection(1) < 0 && !(fSettings.flavors & B_DIRECTORY_NODE)) {
    // Reached only when a single folder is invoked in a panel that does not give folders; where
    // folders are a valid answer, invoking one returns it through OpenSelection.
    ShowFolder(fFolder + (fFolder == "/" ? "" : "/") + entry.name, true);
    return;
  }
  OpenSelection();
}

void FilePanelWindow::SelectionChanged() {
  if (fSettings.mode != B_SAVE_PANEL)
    return;
  int32 index = fFiles->CurrentSelection();
  if (index < 0)
    return;
  const PanelEntry& entry = static_cast<PanelEntryItem*>(fFiles->ItemAt(index))->Entry();
  // Selecting a folder leaves the name field alone, so a name already typed survives browsing.
  if (entry.folder)
    return;
  // A picked file offers its name; the real bytes are kept for as long as
  // the field shows what was picked.
  fPickedLabel = entry.label;
  fPickedName = entry.name;
  fNameField->SetText(entry.label.c_str());
}

void FilePanelWindow::OpenSelection() {
  bool folders = (fSettings.flavors & B_DIRECTORY_NODE) != 0;
  std::vector<entry_ref> refs;
  const PanelEntry* onlyFolder = nullptr;
  int32 selectedFolders = 0;
  // CurrentSelection(n) gives the row of the nth selected item and a negative number after the
  // last, which ends the loop.
  for (int32 n = 0, i; (i = fFiles->CurrentSelection(n)) >= 0; n++) {
    const PanelEntry& entry = static_cast<PanelEntryItem*>(fFiles->ItemAt(i))->Entry();
    // In a panel for files, folders are set aside: two files and a folder selected together send
    // the two files.
    if (entry.folder && !folders) {
      onlyFolder = &entry;
      selectedFolders++;
      continue;
    }
    refs.push_back(RefFor(fFolder, entry.name));
  }
  if (!refs.empty()) {
    SendRefs(refs);
    return;
  }
  if (selectedFolders == 1) {
    // onlyFolder points into a row that ShowFolder deletes, which is fine only because the path is
    // built in full before the call.
    ShowFolder(fFolder + (fFolder == "/" ? "" : "/") + onlyFolder->name, true);
    return;
  }
  if (selectedFolders == 0 && folders) {
    // Nothing picked in a panel that gives folders: the folder shown.
    SendRefs({FolderRef(fFolder)});
    return;
  }
  // A path typed but not yet entered counts as entered.
  if (fPathField->Text() != fShownPath)
    PathEntered();
}

// Turns typed text into an absolute path. With "/home/ann" as home, "~/docs" becomes
// "/home/ann/docs"; in the folder "/srv", "a/b" becomes "/srv/a/b". "~bob" is not expanded and
// counts as a name in the current folder.
std::string FilePanelWindow::Resolve(const std::string& typed) const {
  std::string path = typed;
  if (path == "~" || path.compare(0, 2, "~/") == 0)
    path = HomeFolder() + path.substr(1);
  if (path.empty() || path[0] != '/')
    path = fFolder + (fFolder == "/" ? "" : "/") + path;
  BPath normalized;
  // The last argument asks BPath to normalise, which resolves parts such as "..". Failure is
  // reported as an empty string, which callers must test for.
  if (normalized.SetTo(path.c_str(), nullptr, true) != B_OK)
    return "";
  return normalized.Path();
}

void FilePanelWindow::PathEntered() {
  std::string typed = fPathField->Text();
  // Enter on an unchanged path asks for nothing, so it only moves on to the list.
  if (typed.empty() || typed == fShownPath) {
    fFiles->MakeFocus(true);
    return;
  }
  // Resolved against the folder shown now, so this must come before any ShowFolder.
  std::string path = Resolve(typed);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    Tell("There is no folder or file \"" + panel_entries::Label(typed) + "\".");
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    ShowFolder(path, true);
    fFiles->MakeFocus(true);
    return;
  }
  // A file's path: open it, or save over it (asking first).
  size_t slash = path.rfind('/');
  // "/srv/a.txt" splits into "/srv" and "a.txt", and "/a.txt" into "/" and "a.txt".
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  std::string name = path.substr(slash + 1);
  ShowFolder(folder, true);
  if (fSettings.mode == B_SAVE_PANEL) {
    fPickedLabel = panel_entries::Label(name);
    fPickedName = name;
    fNameField->SetText(fPickedLabel.c_str());
    SaveAs(fPickedLabel);
  } else {
    SendRefs({RefFor(fFolder, name)});
  }
}

// Settles which folder and name the text means before anything is sent. Text that turns out to
// name a folder opens it and clears the field instead of saving.
void FilePanelWindow::SaveAs(const std::string& typed) {
  std::string name = typed;
  // A label can differ from the bytes of the name on disk, so an untouched label stands for the
  // picked file. Once edited, the text is taken literally.
  if (!fPickedLabel.empty() && typed == fPickedLabel)
    name = fPickedName;
  if (name.empty())
    return;
  std::string folder = fFolder;
  // No file name can hold a slash, so text with one must be a path; "~" alone is taken as the home
  // folder.
  if (name.find('/') != std::string::npos || name == "~") {
    // A path typed as the name: its folder must exist.
    std::string path = Resolve(name);
    if (path.empty())
      return;
    if (IsFolder(path)) {
      ShowFolder(path, true);
      fNameField->SetText("");
      return;
    }
    size_t slash = path.rfind('/');
    // From here on folder may differ from fFolder: the save goes to the typed path without the
    // list moving there.
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    if (!IsFolder(folder)) {
      Tell("There is no folder \"" + panel_entries::Label(folder) + "\".");
      return;
    }
  }
  // These two name folders and never a file to save, so the panel goes there.
  if (name == "." || name == "..") {
    ShowFolder(name == "." ? folder : Resolve(folder + "/.."), true);
    fNameField->SetText("");
    return;
  }
  std::string target = folder + (folder == "/" ? "" : "/") + name;
  struct stat st;
  // Only a name that already exists needs a decision; a new one goes straight to SendSave.
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ShowFolder(target, true);
      fNameField->SetText("");
      return;
    }
    if (!ConfirmReplace(folder, name))
      return;
  }
  SendSave(folder, name);
}

bool FilePanelWindow::ConfirmReplace(const std::string& folder, const std::string& name) {
  std::string text = "A file named \"" + panel_entries::Label(name) + "\" already exists in \"" +
                     panel_entries::Label(folder) + "\". Do you want to replace it?";
  // Cancel is the default: Enter must not overwrite a file by accident.
  auto* alert = new BAlert("Replace", text.c_str(), "Replace", "Cancel", nullptr, B_WIDTH_AS_USUAL,
                           B_WARNING_ALERT);
  alert->SetShortcut(1, B_ESCAPE);
  // Go() waits for an answer and returns the button's index: 0 is "Replace", while Escape is tied
  // to button 1. Any result but 0 keeps the file.
  return alert->Go() == 0;
}

void FilePanelWindow::Tell(const std::string& text) {
  auto* alert = new BAlert(Title(), text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
  // Blocks until dismissed, so callers return to an unchanged panel afterwards. A BAlert deletes
  // itself after Go(), so it must not be deleted here.
  alert->Go();
}

void FilePanelWindow::SendRefs(const std::vector<entry_ref>& refs) {
  // Works on a copy, so the refs of one choice do not pile up in the template when the panel is
  // used again.
  BMessage result(fSettings.message);
  for (const entry_ref& ref : refs)
    result.AddRef("refs", &ref);
  // Once detached, nothing goes to the target, but the panel still finishes as usual.
  if (!fDetached)
    fSettings.target.SendMessage(&result);
  Done();
}

void FilePanelWindow::SendSave(const std::string& folder, const std::string& name) {
  BMessage result(fSettings.message);
  // A folder and a name are sent instead of a ref to the file, as the file may not exist yet;
  // creating it is left to the target.
  entry_ref directory = FolderRef(folder);
  result.AddRef("directory", &directory);
  result.AddString("name", name.c_str());
  if (!fDetached)
    fSettings.target.SendMessage(&result);
  Done();
}

void FilePanelWindow::Done() {
  // Hiding sends B_CANCEL as well, after the result, so a target must read that message as "the
  // panel closed" and not as "nothing was chosen".
  if (fSettings.hideWhenDone)
    HidePanel();
}

void FilePanelWindow::SendCancel() {
  if (fDetached)
    return;
  BMessage cancel(B_CANCEL);
  // Tells a target that serves several panels which one closed.
  cancel.AddPointer("source", fSettings.source);
  fSettings.target.SendMessage(&cancel);
}
