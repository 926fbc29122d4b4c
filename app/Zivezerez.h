#pragma once

// Zivezerez: the application object. It gives the process its identity
// (signature, settings file, the playlist type with its description and
// icons), creates the setup window once, hands playlists opened from
// outside to it, and shows the About box. Launched with documents, the
// refs arrive before ReadyToRun; whichever comes first creates the window.

#include "toolkit/TApplication.h"

class SetupWnd;

class Zivezerez : public TApplication {
public:
  Zivezerez();
  ~Zivezerez() override;

  void MessageReceived(BMessage* message) override;
  void ReadyToRun() override;
  void RefsReceived(BMessage* message) override;
  void AboutRequested() override;

  SetupWnd* Setup() const { return fSetupWnd; }

private:
  void MakeSetupWindow();

  // Not owned: the window deletes itself when it quits. Made once, never
  // reset.
  SetupWnd* fSetupWnd;
};
