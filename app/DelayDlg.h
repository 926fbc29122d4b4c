#pragma once

// DelayDlg: asks for the seconds each picture of an automatic show stays
// on screen. The caller sets fDelay, runs DoModal and, after '__ok', reads
// fDelay back. Text that is not one number leaves fDelay as it was.

#include "toolkit/TSimpleDialog.h"

class BTextControl;

class DelayDlg : public TSimpleDialog {
public:
  DelayDlg();
  ~DelayDlg() override;

  void UpdateData(bool fromControls) override;

  float fDelay;
  BTextControl* fDelayCtrl;
};
