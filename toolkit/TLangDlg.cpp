/*
 * Builds the list of languages from the strings file and turns the selected row into a name. The
 * constructor fills fList and selects the first row; selection changes come back as messages to
 * MessageReceived, which restores a lost selection. UpdateData(true) then copies the selected
 * row's text into fLanguage, which Language() hands out.
 */
#include "toolkit/TLangDlg.h"

#include <cstring>

#include "foundation/MFile.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BListView.h"
#include "platform/interface/BScrollView.h"
#include "platform/interface/BStringItem.h"
#include "platform/interface/InterfaceDefs.h"

namespace {

constexpr uint32 kSelectionTick = 0x7469636B;  // 'tick'

}  // namespace

TLangDlg::TLangDlg(const char* stringsPath)
  : TSimpleDialog(200, 128, "Language", B_TITLED_WINDOW_LOOK), fList(nullptr)
{
  // Language() thus has a valid answer even before UpdateData has run.
  strcpy(fLanguage, "English");
  BRect bounds = Bounds();
  BView* background = new BView(bounds, nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

  BRect frame = bounds;
  frame.InsetBy(8, 8);
  // Room for the vertical scroll bar, which BScrollView puts outside the list's own frame. With
  // the inset, the list ends 48 above the window's bottom and the button starts 32 above it, a gap
  // of 16.
  frame.right -= 15;
  frame.bottom -= 40;
  fList = new BListView(frame, "Languages", B_SINGLE_SELECTION_LIST, B_FOLLOW_LEFT | B_FOLLOW_TOP,
                        B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
  background->AddChild(new BScrollView("ScrollLanguages", fList, B_FOLLOW_ALL_SIDES, 0, false, true, B_FANCY_BORDER));

  AddLanguages(stringsPath);
  if (fList->CountItems() == 0)
    fList->AddItem(new BStringItem("English"));
  fList->SetInvocationMessage(new BMessage(kDialogOk));
  fList->SetSelectionMessage(new BMessage(kSelectionTick));
  fList->Select(0);

  BRect button(bounds.right - 8 - 72, bounds.bottom - 8 - 24, bounds.right - 8, bounds.bottom - 8);
  BButton* ok = new BButton(button, nullptr, "OK", new BMessage(kDialogOk), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                            B_WILL_DRAW | B_NAVIGABLE);
  background->AddChild(ok);
  ok->MakeDefault(true);

  AddChild(background);
  // Queued until the window's loop runs, so the selection is checked once without any click.
  PostMessage(kSelectionTick);
}

TLangDlg::~TLangDlg()
{
  // The list does not own its items.
  while (fList->CountItems() > 0)
    delete fList->RemoveItem(static_cast<int32>(0));
}

// Every "-1" followed by a readable quoted name is a language; anything
// else is skipped to the end of its line.
void TLangDlg::AddLanguages(const char* stringsPath)
{
  MFile file;
  if (stringsPath == nullptr || !file.OpenDisk(stringsPath, true))
    return;
  char name[256];
  while (!file.AtEOF()) {
    long id;
    if (file.ReadInt(&id) && id == -1) {
      if (file.ReadQuoteString(sizeof(name), name))
        fList->AddItem(new BStringItem(name));
      continue;
    }
    file.SkipLine();
  }
  file.Close();
}

void TLangDlg::MessageReceived(BMessage* message)
{
  if (message->what == kSelectionTick) {
    // A click into the list's empty space leaves nothing selected; the
    // first language is taken again at once.
    if (fList->CurrentSelection() < 0)
      fList->Select(0);
    return;
  }
  TSimpleDialog::MessageReceived(message);
}

void TLangDlg::UpdateData(bool fromControls)
{
  if (!fromControls)
    return;
  int32 index = fList->CurrentSelection();
  BStringItem* item = index >= 0 ? dynamic_cast<BStringItem*>(fList->ItemAt(index)) : nullptr;
  if (item != nullptr && item->Text() != nullptr) {
    // strncpy writes no terminator when the text has 255 bytes or more, so the last byte is set
    // separately.
    strncpy(fLanguage, item->Text(), sizeof(fLanguage) - 1);
    fLanguage[sizeof(fLanguage) - 1] = '\0';
  } else {
    strcpy(fLanguage, "English");
  }
}
