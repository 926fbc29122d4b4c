#pragma once

// The language dialog of a first start: a list of the languages that the
// strings file names (its "-1" headers, in file order) and an OK button.
// The list always keeps one language selected; confirming, cancelling with
// Escape or double-clicking a language all end the dialog, and the
// selected language's name is then in Language(). A file that cannot be
// read, or names no language, offers "English" alone.

#include "toolkit/TSimpleDialog.h"

class BListView;

class TLangDlg : public TSimpleDialog {
public:
  explicit TLangDlg(const char* stringsPath);
  ~TLangDlg() override;

  void MessageReceived(BMessage* message) override;
  void UpdateData(bool fromControls) override;

  // The chosen language; filled when the dialog ends.
  const char* Language() const { return fLanguage; }

private:
  void AddLanguages(const char* stringsPath);

  char fLanguage[256];
  BListView* fList;
};
