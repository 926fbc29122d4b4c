/*
 * Lays out a one-field dialog and moves its number between the field and fDelay, in the direction
 * UpdateData's flag gives.
 */
#include "app/DelayDlg.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "platform/interface/BView.h"
#include "platform/interface/InterfaceDefs.h"

DelayDlg::DelayDlg() : TSimpleDialog(274, 86, "Slide Delay", B_TITLED_WINDOW_LOOK), fDelay(0) {
  BView* background = new BView(Bounds(), nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

  const uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
  const uint32 flags = B_WILL_DRAW | B_NAVIGABLE;
  fDelayCtrl = new BTextControl(BRect(7, 15, 263, 34), nullptr, "Delay (seconds)", nullptr, nullptr, mode, flags);
  MakeFloatCtrl(fDelayCtrl, false);
  // The label takes the first 80 of the control's 256 units of width (263 - 7); the rest is for
  // the number.
  fDelayCtrl->SetDivider(80);
  background->AddChild(fDelayCtrl);

  // SetupWnd::Slideshow compares DoModal's result with this button's code, kDialogOk.
  BButton* ok = new BButton(BRect(199, 47, 265, 71), nullptr, "OK", new BMessage(kDialogOk), mode, flags);
  background->AddChild(ok);
  ok->MakeDefault(true);
  background->AddChild(
    new BButton(BRect(127, 47, 193, 71), nullptr, "Cancel", new BMessage(kDialogCancel), mode, flags));

  AddChild(background);
}

DelayDlg::~DelayDlg() = default;

void DelayDlg::UpdateData(bool fromControls) {
  if (fromControls) {
    // A failed read keeps the delay the dialog opened with.
    GetFloat(fDelayCtrl, &fDelay);
    return;
  }
  SetFloat(fDelayCtrl, fDelay);
  // Focus and a full selection together let the first key typed replace the number shown.
  fDelayCtrl->MakeFocus(true);
  fDelayCtrl->TextView()->SelectAll();
}
