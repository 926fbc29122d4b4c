/*
 * Turns menu commands into work on the slide list, which holds the only editable copy of the
 * slides. MessageReceived dispatches each command; the shows and the playlist writer read the
 * paths through fSlideList->Paths(). Saving takes two messages: the menu command opens the panel,
 * and B_SAVE_REQUESTED later brings the folder and name to SaveList.
 */
#include "app/SetupWnd.h"

#include <cstring>
#include <string>

#include "app/DelayDlg.h"
#include "app/Identity.h"
#include "app/Playlist.h"
#include "app/SlideList.h"
#include "app/SlideWnd.h"
#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BScrollView.h"
#include "platform/interface/BStringItem.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "platform/support/BList.h"
#include "toolkit/TPreferences.h"

namespace {

// One code for each item of the File menu's string, in the same order, with 0 at each "-". A
// change here needs the same change in that string and in the count of 7 given to AddMenu.
const uint32 kFileCodes[] = {kSaveListCmd, 0, kSelectAllCmd, 0, B_ABOUT_REQUESTED, 0, B_QUIT_REQUESTED};
const uint32 kShowCodes[] = {kGoCmd, kManualCmd, kThumbnailsCmd};

// The commands that need at least one slide.
const uint32 kListCommands[] = {kSaveListCmd, kSelectAllCmd, kGoCmd, kManualCmd, kThumbnailsCmd};

// A name the save panel may hand over that stays inside its folder.
bool IsPlainName(const char* name) {
  // Refuses an empty name, "a/b", "." and "..", while a name such as "..list" passes.
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

}  // namespace

SetupWnd::SetupWnd()
  : TWindow("SetupWnd", true, BRect(32, 32, 232, 232), "Drag Images Here", B_DOCUMENT_WINDOW, 0, false,
            B_CURRENT_WORKSPACE),
    fSlideList(nullptr) {
  AddMenu(7, MString("File|Save ListS|-|Select AllA|-|About Zivezerez |-|QuitQ"), kFileCodes);
  AddMenu(3, MString("Slideshow|GoG|ManualM|ThumbnailsT"), kShowCodes);

  BRect frame = GetUseableRect();
  // BScrollView fits itself around its target, so the list leaves 14 units free for each scroll
  // bar.
  frame.right -= 14;
  frame.bottom -= 14;
  fSlideList = new SlideList(frame, "Slides", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES,
                             B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
  fSlideList->SetInvocationMessage(new BMessage(kSlideListInvoked));
  AddChild(new BScrollView("ScrollSlides", fSlideList, B_FOLLOW_ALL_SIDES, 0, true, true, B_NO_BORDER));
  // Invocations go to the list itself, whose MessageReceived opens the files; this window has no
  // case for that code.
  fSlideList->SetTarget(fSlideList, this);
  fSlideList->MakeFocus(true);
  // Equal minimum and maximum widths fix the width at 200; only the height can change.
  SetSizeLimits(200, 200, 200, 10000);
  // Shown last: from here on messages can arrive, and their handlers use fSlideList without a null
  // check.
  Show();
}

SetupWnd::~SetupWnd() = default;

void SetupWnd::MessageReceived(BMessage* message) {
  switch (message->what) {
    case kSaveListCmd:
      SavePanel(nullptr, false);
      break;
    case B_SAVE_REQUESTED:
      SaveList(message);
      break;
    case kSelectAllCmd:
      // The true extends the selection; without it each call would drop the one before, leaving
      // only the last slide selected.
      for (int32 i = 0; i < fSlideList->CountItems(); i++)
        fSlideList->Select(i, true);
      break;
    case kGoCmd:
      Slideshow(0);
      break;
    case kManualCmd:
      Slideshow(1);
      break;
    case kThumbnailsCmd:
      Slideshow(2);
      break;
    case B_ABOUT_REQUESTED:
      be_app->PostMessage(B_ABOUT_REQUESTED);
      break;
    case B_REFS_RECEIVED:
      fSlideList->RefsReceived(message);
      break;
    default:
      TWindow::MessageReceived(message);
  }
}

void SetupWnd::Quit() {
  // The base Quit comes last because it destroys the window, so preferences must be saved while
  // the object still exists.
  SavePrefs();
  be_app->PostMessage(B_QUIT_REQUESTED);
  TWindow::Quit();
}

void SetupWnd::MenusBeginning() {
  // Worked out as the menus open, so the list need not report its changes to the window.
  const bool any = fSlideList->Paths().CountItems() > 0;
  for (uint32 code : kListCommands)
    EnableMenu(code, any);
}

void SetupWnd::Slideshow(long mode) {
  float delay = 5.0f;
  const BList& paths = fSlideList->Paths();
  if (paths.CountItems() == 0)
    return;

  if (mode == 0) {
    DelayDlg* dialog = new DelayDlg;
    dialog->fDelay = delay;
    const uint32 result = dialog->DoModal();
    if (result == kDialogOk)
      delay = dialog->fDelay;
    // The dialog is closed only after fDelay has been read, since it may be gone once it handles
    // this message.
    dialog->PostMessage(B_QUIT_REQUESTED);
    if (result != kDialogOk)
      return;
  }

  // The whole monitor this window is on, there and not at the desktop's
  // origin, which may be another monitor.
  const BRect screen = BScreen(this).Frame();
  // The show gets new string items, not the list's pointers, because SlideList::RemoveEntry
  // deletes its items when the user edits the list.
  BList* copy = new BList(20);
  for (int32 i = 0; i < paths.CountItems(); i++)
    copy->AddItem(new BStringItem(static_cast<BStringItem*>(paths.ItemAt(i))->Text(), 0, true));
  // BRect edges are inclusive: a screen 1920 by 1080 pixels at the origin passes 1919 and 1079
  // here.
  new SlideWnd(screen.right - screen.left, screen.bottom - screen.top, copy, mode, delay, screen.LeftTop());
}

void SetupWnd::SaveList(BMessage* message) {
  entry_ref directory;
  const char* name = nullptr;
  if (message->FindRef("directory", &directory) != B_OK || message->FindString("name", &name) != B_OK)
    return;

  BEntry folder(&directory, false);
  BPath path;
  if (folder.GetPath(&path) != B_OK)
    return;
  // The folder is remembered before the name is checked, so it is kept even when the save fails.
  if (gPrefs != nullptr)
    gPrefs->SetString("panelDir", path.Path());

  // Built before Append changes path, so the alert can name the requested file even when the name
  // is refused.
  std::string shown = std::string(path.Path()) + "/" + name;
  std::string reason;
  bool saved = false;
  if (!IsPlainName(name))
    reason = "that is not a file name";
  else if (path.Append(name, false) != B_OK)
    reason = "the name is too long";
  else
    saved = WritePlaylist(path.Path(), fSlideList->Paths(), gListMimeType, &reason);
  if (saved)
    return;

  // The one alert besides About: a list the user believes saved must not
  // be lost silently.
  std::string text = "The playlist \"" + shown + "\" could not be saved: " + reason + ".";
  BAlert* alert = new BAlert(gAppName, text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
  // Go without arguments waits for the button, and the alert then deletes itself.
  alert->Go();
}
