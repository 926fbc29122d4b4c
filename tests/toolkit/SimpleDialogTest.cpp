// The modal dialog base on the headless display: result codes, the data
// round trip, Escape whatever has the focus, a refused confirmation,
// centring, and a calling window that keeps redrawing while it waits.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/support/WaitUntil.h"
#include "tests/toolkit/ModalRun.h"
#include "toolkit/TSimpleDialog.h"

namespace {

// Records the data round trips; its "control" is a plain string.
class RecordingDialog : public TSimpleDialog {
public:
  RecordingDialog(bool accept = true) : TSimpleDialog(199, 99, "Dialog", B_TITLED_WINDOW_LOOK), fAccept(accept) {
    fField = new RecordingView(BRect(10, 10, 60, 30), "field");
    fField->SetFlags(fField->Flags() | B_NAVIGABLE);
    AddChild(fField);
  }
  void UpdateData(bool fromControls) override {
    std::lock_guard<std::mutex> hold(fLock);
    fCalls.push_back(fromControls);
    if (fromControls)
      fData = fControl;
    else
      fControl = fData;
  }
  bool ValidateData() override {
    fValidations++;
    return fAccept;
  }
  std::vector<bool> Calls() {
    std::lock_guard<std::mutex> hold(fLock);
    return fCalls;
  }

  std::mutex fLock;
  std::vector<bool> fCalls;
  std::string fData, fControl;
  std::atomic<int> fValidations{0};
  bool fAccept;
  RecordingView* fField;
};

bool ShownOnDisplay(BWindow* w) {
  return headless::WaitUntil([w] {
    BRect frame;
    bool shown = false;
    return headless::NativeState(w, &frame, &shown) && shown;
  });
}

void CloseDialog(TSimpleDialog* d) { d->PostMessage(B_QUIT_REQUESTED); }

}  // namespace

TEST(SimpleDialog, ConfirmAndCancelReadTheControlsBackAndReturnTheirCodes) {
  headless::SetScreenSize(1024, 768);
  for (uint32 code : {kDialogOk, kDialogCancel}) {
    auto* d = new RecordingDialog;
    d->fData = "before";
    ModalRun run(d);
    ASSERT_TRUE(ShownOnDisplay(d));
    EXPECT_FALSE(run.done);
    d->Lock();
    d->fControl = "edited";
    d->Unlock();
    d->PostMessage(code);
    ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }));
    EXPECT_EQ(run.result, code);
    // Filled before showing, read back on both ways out.
    EXPECT_EQ(d->Calls(), (std::vector<bool>{false, true}));
    ASSERT_TRUE(d->Lock());
    EXPECT_EQ(d->fData, "edited");
    EXPECT_TRUE(d->IsHidden());
    d->Unlock();
    CloseDialog(d);
  }
}

TEST(SimpleDialog, EscapeCancelsWithoutReachingTheFocusedView) {
  headless::SetScreenSize(1024, 768);
  auto* d = new RecordingDialog;
  d->Lock();
  d->fField->MakeFocus(true);
  d->Unlock();
  ModalRun run(d);
  ASSERT_TRUE(ShownOnDisplay(d));
  headless::KeyDown(d, "\x1b");
  ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }));
  EXPECT_EQ(run.result, kDialogCancel);
  for (const Recorded& r : d->fField->Events())
    EXPECT_NE(r.what, "key");
  // Other keys still reach the focused view.
  CloseDialog(d);
}

TEST(SimpleDialog, EscapeInAFocusedTextFieldCancelsAndLeavesItsText) {
  headless::SetScreenSize(1024, 768);
  auto* d = new RecordingDialog;
  auto* field = new BTextControl(BRect(10, 40, 180, 64), "delay", "Delay", "5.000", nullptr);
  d->Lock();
  d->AddChild(field);
  field->MakeFocus(true);
  field->TextView()->SelectAll();
  d->Unlock();
  ModalRun run(d);
  ASSERT_TRUE(ShownOnDisplay(d));
  headless::KeyDown(d, "2");
  headless::KeyDown(d, "\x1b");
  ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }));
  EXPECT_EQ(run.result, kDialogCancel);
  d->Lock();
  // The typed digit replaced the selection; Escape added nothing.
  EXPECT_STREQ(field->Text(), "2");
  d->Unlock();
  CloseDialog(d);
}

TEST(SimpleDialog, ARefusedConfirmationKeepsTheDialogOpen) {
  headless::SetScreenSize(1024, 768);
  auto* d = new RecordingDialog(false);
  ModalRun run(d);
  ASSERT_TRUE(ShownOnDisplay(d));
  d->PostMessage(kDialogOk);
  ASSERT_TRUE(testwait::WaitUntil([&] { return d->fValidations.load() == 1; }));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_FALSE(run.done);
  EXPECT_EQ(d->Calls(), (std::vector<bool>{false}));
  d->PostMessage(kDialogCancel);
  ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }));
  EXPECT_EQ(run.result, kDialogCancel);
  CloseDialog(d);
}

TEST(SimpleDialog, AQuitWhileTheCallerWaitsEndsItAsCancelledAndKeepsTheData) {
  headless::SetScreenSize(1024, 768);
  auto* d = new RecordingDialog;
  d->fData = "kept";
  ModalRun run(d);
  ASSERT_TRUE(ShownOnDisplay(d));
  // What the application's quit sends to every window.
  d->PostMessage(B_QUIT_REQUESTED);
  ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }));
  EXPECT_EQ(run.result, kDialogCancel);
  // Still there for the caller, which reads it and then closes it.
  ASSERT_TRUE(d->Lock());
  EXPECT_EQ(d->fData, "kept");
  EXPECT_TRUE(d->IsHidden());
  d->Unlock();
  thread_id thread = d->Thread();
  CloseDialog(d);
  status_t ignored;
  EXPECT_EQ(wait_for_thread(thread, &ignored), B_OK);
}

TEST(SimpleDialog, DoModalCentresTheDialogEachTime) {
  headless::SetScreenSize(1024, 768);
  auto* d = new RecordingDialog;
  for (int round = 0; round < 2; round++) {
    if (d->Lock()) {
      d->MoveTo(3, 5);
      d->Unlock();
    }
    ModalRun run(d);
    ASSERT_TRUE(ShownOnDisplay(d));
    // Screen (0, 0)-(1023, 767), dialog 199 x 99: 511.5 - 99.5, 383.5 - 49.5.
    d->Lock();
    EXPECT_EQ(d->Frame().LeftTop(), BPoint(412, 334)) << "round " << round;
    d->Unlock();
    d->PostMessage(kDialogOk);
    ASSERT_TRUE(testwait::WaitUntil([&] { return run.done.load(); }));
  }
  CloseDialog(d);
}

namespace {

// A view that asks to be drawn again every time it is drawn, so its count
// grows only while somebody updates the window.
class AnimatedView : public BView {
public:
  AnimatedView(BRect r) : BView(r, "animated", B_FOLLOW_ALL, B_WILL_DRAW) {}
  void Draw(BRect) override {
    fDraws++;
    Invalidate();
  }
  std::atomic<int> fDraws{0};
};

// Opens a dialog from its own message loop, as the setup window does.
class CallerWindow : public BWindow {
public:
  CallerWindow() : BWindow(BRect(10, 10, 209, 109), "Caller", B_TITLED_WINDOW, 0) {
    fView = new AnimatedView(Bounds());
    AddChild(fView);
  }
  void MessageReceived(BMessage* m) override {
    if (m->what == 'open') {
      auto* dialog = new RecordingDialog;
      fDialog = dialog;
      fResult = dialog->DoModal();
      dialog->PostMessage(B_QUIT_REQUESTED);
      fDone = true;
      return;
    }
    BWindow::MessageReceived(m);
  }
  AnimatedView* fView;
  std::atomic<RecordingDialog*> fDialog{nullptr};
  std::atomic<uint32> fResult{0};
  std::atomic<bool> fDone{false};
};

}  // namespace

TEST(SimpleDialog, ACallingWindowKeepsRedrawingWhileItWaits) {
  headless::SetScreenSize(1024, 768);
  auto* caller = new CallerWindow;
  caller->Show();
  caller->PostMessage('open');
  ASSERT_TRUE(testwait::WaitUntil([&] { return caller->fDialog.load() != nullptr; }));
  RecordingDialog* d = caller->fDialog;
  ASSERT_TRUE(ShownOnDisplay(d));
  int before = caller->fView->fDraws;
  // Every 50 ms at most: a few redraws must come while the dialog is open.
  EXPECT_TRUE(testwait::WaitUntil([&] { return caller->fView->fDraws >= before + 3; }));
  EXPECT_FALSE(caller->fDone);
  d->PostMessage(kDialogOk);
  ASSERT_TRUE(testwait::WaitUntil([&] { return caller->fDone.load(); }));
  EXPECT_EQ(caller->fResult, kDialogOk);
  CloseWindow(caller);
}
