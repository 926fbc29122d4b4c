#include "toolkit/TSimpleDialog.h"

#include "platform/app/BMessage.h"
#include "platform/support/Errors.h"

TSimpleDialog::TSimpleDialog(float width, float height, const char* title, window_look look)
  : TWindow(nullptr, false, BRect(0, 0, width, height), title, look, B_MODAL_APP_WINDOW_FEEL,
            B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE, false, B_CURRENT_WORKSPACE),
    fModalSem(-1),
    fResult(0) {}

TSimpleDialog::~TSimpleDialog() {}

uint32 TSimpleDialog::DoModal() {
  fModalSem = create_sem(0, "ModalSem");
  // The window's thread does not run yet on the first call, so the lock is
  // free; on a later call (a hidden dialog shown again) it keeps the
  // dialog's thread away while its controls are filled.
  sem_id sem = fModalSem;
  if (Lock()) {
    UpdateData(false);
    CenterWindow();
    Show();
    Unlock();
  }
  WaitForDelete(sem);
  return fResult;
}

void TSimpleDialog::UpdateData(bool) {}

bool TSimpleDialog::ValidateData() { return true; }

void TSimpleDialog::EndDialog(uint32 result) {
  UpdateData(true);
  fResult = result;
  Hide();
  // Deleting, never releasing, is what ends the caller's wait.
  sem_id sem = fModalSem;
  fModalSem = -1;
  delete_sem(sem);
}

bool TSimpleDialog::QuitRequested() {
  if (fModalSem >= 0) {
    EndDialog(kDialogCancel);
    return false;
  }
  return TWindow::QuitRequested();
}

void TSimpleDialog::MessageReceived(BMessage* message) {
  switch (message->what) {
    case kDialogOk:
      if (ValidateData())
        EndDialog(kDialogOk);
      break;
    case kDialogCancel:
      EndDialog(kDialogCancel);
      break;
    default:
      TWindow::MessageReceived(message);
  }
}

void TSimpleDialog::DispatchMessage(BMessage* message, BHandler* handler) {
  int8 byte;
  if (message->what == B_KEY_DOWN && message->FindInt8("byte", &byte) == B_OK && byte == 27) {
    // Escape cancels whatever control has the focus; the control never
    // sees the key.
    PostMessage(kDialogCancel);
    return;
  }
  TWindow::DispatchMessage(message, handler);
}

void WaitForDelete(sem_id sem) {
  BLooper* looper = BLooper::LooperForThread(find_thread(nullptr));
  BWindow* window = dynamic_cast<BWindow*>(looper);
  if (window != nullptr) {
    do {
      window->UpdateIfNeeded();
    } while (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 50000) != B_BAD_SEM_ID);
    return;
  }
  while (acquire_sem(sem) != B_BAD_SEM_ID) {
  }
}
