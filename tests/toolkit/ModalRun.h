#pragma once

// Runs a dialog's DoModal on a thread of its own, as a caller other than
// the dialog's own thread does, and keeps its result.

#include <atomic>

#include "platform/kernel/OS.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/TSimpleDialog.h"

struct ModalRun {
  explicit ModalRun(TSimpleDialog* d) : dialog(d) {
    thread = spawn_thread(
      [](void* data) -> int32 {
        auto* run = static_cast<ModalRun*>(data);
        run->result = run->dialog->DoModal();
        run->done = true;
        return 0;
      },
      "modal caller", B_NORMAL_PRIORITY, this);
    resume_thread(thread);
  }
  ~ModalRun() {
    status_t ignored;
    wait_for_thread(thread, &ignored);
  }
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;

  // True once DoModal has returned.
  bool Wait() { return testwait::WaitUntil([&] { return done.load(); }); }

  TSimpleDialog* dialog;
  thread_id thread;
  std::atomic<uint32> result{0};
  std::atomic<bool> done{false};
};
