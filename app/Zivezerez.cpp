#include "app/Zivezerez.h"

#include <string>

#include "app/Identity.h"
#include "app/SetupWnd.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"

Zivezerez::Zivezerez() : TApplication(gAppSig, gPrefsFile), fSetupWnd(nullptr) {
  RegisterIcon(gListMimeType, gListMimeName);
}

Zivezerez::~Zivezerez() = default;

void Zivezerez::MessageReceived(BMessage* message) { TApplication::MessageReceived(message); }

void Zivezerez::ReadyToRun() { MakeSetupWindow(); }

void Zivezerez::RefsReceived(BMessage* message) {
  entry_ref ref;
  for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
    BEntry entry(&ref, false);
    BPath path;
    // A link is taken as itself, not as what it points to.
    if (entry.IsSymLink() || entry.GetPath(&path) != B_OK || !CheckType(path.Path(), gListMimeType))
      continue;
    // The window handles every ref of the message, pictures too; posting it
    // once per playlist gives the same list as posting it once.
    MakeSetupWindow();
    fSetupWnd->PostMessage(message);
  }
}

void Zivezerez::AboutRequested() {
  const std::string text = std::string(gAppName) + "\nVersion 1.0\n\n" + gAppNotice;
  BAlert* alert = new BAlert(gAppName, text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
  alert->Go();
}

void Zivezerez::MakeSetupWindow() {
  if (fSetupWnd == nullptr)
    fSetupWnd = new SetupWnd;
}
