#pragma once

// The base of small modal dialogs. The caller creates the dialog, sets its
// data members and calls DoModal from its own thread; the dialog fills its
// controls from the data (UpdateData(false)), runs on its own window thread
// and, when the user confirms or cancels, reads the controls back
// (UpdateData(true)), hides and deletes the semaphore the caller waits on.
// DoModal then returns '__ok' or 'cncl'. The caller closes the hidden
// dialog by posting B_QUIT_REQUESTED; it never deletes it.
//
// The wait (WaitForDelete) ends only when the semaphore is deleted; a caller
// that is itself a window keeps redrawing at most every 50 ms meanwhile.

#include "platform/kernel/OS.h"
#include "toolkit/TWindow.h"

inline constexpr uint32 kDialogOk = '__ok';
inline constexpr uint32 kDialogCancel = 'cncl';

class TSimpleDialog : public TWindow {
public:
  TSimpleDialog(float width, float height, const char* title, window_look look);
  ~TSimpleDialog() override;

  void MessageReceived(BMessage* message) override;
  void DispatchMessage(BMessage* message, BHandler* handler) override;
  // While DoModal waits, a request to quit (the application quitting) ends
  // the dialog as cancelled and is refused, since the caller still reads
  // the dialog's data; the caller's own request afterwards closes it.
  bool QuitRequested() override;

  // Call from any thread but the dialog's own.
  virtual uint32 DoModal();
  // false: data members into the controls; true: controls into the data.
  virtual void UpdateData(bool fromControls);
  virtual bool ValidateData();
  virtual void EndDialog(uint32 result);

protected:
  sem_id fModalSem;
  uint32 fResult;
};

// Returns once sem has been deleted. A window thread keeps updating its
// window while it waits.
void WaitForDelete(sem_id sem);
