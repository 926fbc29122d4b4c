#pragma once

// The roster starts other programs. Launching a document opens it with the
// desktop's default application: xdg-open is started with the document's
// path as its one argument (an argument vector, never a shell), and a
// detached thread reaps it, so no zombie is left however long it runs.

#include "platform/kernel/OS.h"
#include "platform/storage/entry_ref.h"
#include "platform/support/SupportDefs.h"

class BMessage;

class BRoster {
public:
  BRoster() = default;

  // B_ENTRY_NOT_FOUND when the document does not exist, B_LAUNCH_FAILED
  // when xdg-open cannot be started. initialMessage is not delivered (the
  // opening program is not one of ours); team receives the child's pid.
  status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
                  team_id* team = nullptr) const;
};

extern const BRoster* be_roster;
