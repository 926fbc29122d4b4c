// The delay dialog on the headless display, driven by keys and clicks as a
// user would: what it opens with, typing over the selected value, the ways
// out, an emptied field, and the characters it refuses.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/DelayDlg.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"
#include "tests/platform/interface/ControlTestSupport.h"
#include "tests/support/WaitUntil.h"
#include "tests/toolkit/ModalRun.h"

namespace {

class DelayDialog : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    fDialog = new DelayDlg;
    fDialog->fDelay = 5.0f;
    fRun = new ModalRun(fDialog);
    ASSERT_TRUE(headless::WaitUntil([&] { return OnDisplay(); }));
    ASSERT_TRUE(headless::WaitForIdle());
  }
  void TearDown() override {
    if (!fRun->done) {
      fDialog->PostMessage(kDialogCancel);
      fRun->Wait();
    }
    delete fRun;
    fDialog->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }));
  }

  bool OnDisplay() {
    BRect frame;
    bool shown = false;
    return headless::NativeState(fDialog, &frame, &shown) && shown;
  }
  std::string FieldText() {
    std::string text;
    Locked(fDialog, [&] { text = fDialog->fDelayCtrl->Text(); });
    return text;
  }
  // Types each byte as its own key press.
  void Type(const std::string& keys) {
    for (char c : keys)
      headless::KeyDown(fDialog, std::string(1, c));
    ASSERT_TRUE(headless::WaitForIdle());
  }
  BPoint ButtonCentre(const char* label) {
    BPoint where;
    Locked(fDialog, [&] {
      BView* background = fDialog->ChildAt(0);
      for (int32 i = 0; i < background->CountChildren(); i++) {
        auto* button = dynamic_cast<BButton*>(background->ChildAt(i));
        if (button != nullptr && std::string(button->Label()) == label)
          where = CentreInWindow(button);
      }
    });
    return where;
  }

  DelayDlg* fDialog = nullptr;
  ModalRun* fRun = nullptr;
};

}  // namespace

TEST_F(DelayDialog, OpensCentredWithTheDelaySelectedInTheFocusedField) {
  EXPECT_EQ(FieldText(), "5.000");
  Locked(fDialog, [&] {
    EXPECT_STREQ(fDialog->Title(), "Slide Delay");
    // 275 x 87 pixels centred on 1024 x 768.
    EXPECT_EQ(fDialog->Frame(), BRect(375, 341, 649, 427));
    EXPECT_TRUE(fDialog->fDelayCtrl->TextView()->IsFocus());
    int32 start = -1, end = -1;
    fDialog->fDelayCtrl->TextView()->GetSelection(&start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
  });
  Screenshot(fDialog, "delay-dialog");
}

TEST_F(DelayDialog, TypingReplacesTheValueAndReturnConfirms) {
  Type("2");
  EXPECT_EQ(FieldText(), "2");
  Type("\n");
  ASSERT_TRUE(fRun->Wait());
  EXPECT_EQ(fRun->result, kDialogOk);
  EXPECT_FLOAT_EQ(fDialog->fDelay, 2.0f);
}

TEST_F(DelayDialog, ClickingOkTakesADecimalDelay) {
  Type("0.25");
  Click(fDialog, ButtonCentre("OK"));
  ASSERT_TRUE(fRun->Wait());
  EXPECT_EQ(fRun->result, kDialogOk);
  EXPECT_FLOAT_EQ(fDialog->fDelay, 0.25f);
}

TEST_F(DelayDialog, EscapeAndCancelEndWithCancel) {
  Type("7\x1b");
  ASSERT_TRUE(fRun->Wait());
  EXPECT_EQ(fRun->result, kDialogCancel);
  // The edit is read back on the way out, but the caller ignores it.
  EXPECT_EQ(FieldText(), "7");

  // Hidden first, then shown again by the next run.
  ASSERT_TRUE(headless::WaitUntil([&] { return !OnDisplay(); }));
  ModalRun second(fDialog);
  ASSERT_TRUE(headless::WaitUntil([&] { return OnDisplay(); }));
  ASSERT_TRUE(headless::WaitForIdle());
  Click(fDialog, ButtonCentre("Cancel"));
  ASSERT_TRUE(second.Wait());
  EXPECT_EQ(second.result, kDialogCancel);
}

TEST_F(DelayDialog, TextThatIsNotOneNumberKeepsTheDelay) {
  // Emptied with Backspace, then a lone full stop: neither reads as a number.
  for (const char* keys : {"\b", "."}) {
    SCOPED_TRACE(keys);
    if (fRun->done) {
      ASSERT_TRUE(headless::WaitUntil([&] { return !OnDisplay(); }));
      delete fRun;
      fRun = new ModalRun(fDialog);
      ASSERT_TRUE(headless::WaitUntil([&] { return OnDisplay(); }));
      ASSERT_TRUE(headless::WaitForIdle());
    }
    Type(keys);
    Type("\n");
    ASSERT_TRUE(fRun->Wait());
    EXPECT_EQ(fRun->result, kDialogOk);
    EXPECT_FLOAT_EQ(fDialog->fDelay, 5.0f);
  }
}

TEST_F(DelayDialog, AMinusSignAndLettersCannotBeTyped) {
  Type("-x3e.5,");
  EXPECT_EQ(FieldText(), "3.5");
  Type("\n");
  ASSERT_TRUE(fRun->Wait());
  EXPECT_FLOAT_EQ(fDialog->fDelay, 3.5f);
}
