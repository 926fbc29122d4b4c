// Buttons on the headless display: what a click sends and where, disabled
// buttons, the default button and Enter, and keyboard focus moving with Tab.

#include <gtest/gtest.h>

#include "platform/interface/BButton.h"
#include "platform/interface/BTextControl.h"
#include "tests/platform/interface/ControlTestSupport.h"

namespace {

constexpr uint32 kOk = four_char_code("__ok");
constexpr uint32 kCancel = four_char_code("cncl");
constexpr uint32 kOther = four_char_code("othr");

BMessage* Msg(uint32 what) {
  return new BMessage(what);
}

// A looper that records what reaches it, as a target elsewhere.
class RecordingLooper : public BLooper {
public:
  RecordingLooper() : BLooper("target") {}
  void MessageReceived(BMessage* m) override {
    std::lock_guard<std::mutex> g(fLock);
    fCodes.push_back(m->what);
  }
  std::vector<uint32> Codes() {
    std::lock_guard<std::mutex> g(fLock);
    return fCodes;
  }
  std::mutex fLock;
  std::vector<uint32> fCodes;
};

}  // namespace

TEST(Button, AClickSendsTheMessageOnlyWhenReleasedOverTheButton) {
  RecordingWindow* w = new RecordingWindow(BRect(100, 100, 299, 199));
  BButton* b = new BButton(BRect(20, 20, 94, 44), "b", "Press", Msg(kOk));
  w->AddChild(b);
  w->Show();
  const BPoint in(50, 30), out(150, 80);
  struct Case {
    const char* gesture;
    std::vector<BPoint> path;  // press at the first, move through the rest, release at the last
    uint32 buttons;
    size_t sent;
  };
  const Case cases[] = {
    {"click", {in}, B_PRIMARY_MOUSE_BUTTON, 1},
    {"press, slide off, release", {in, out}, B_PRIMARY_MOUSE_BUTTON, 0},
    {"press off, slide on, release", {out, in}, B_PRIMARY_MOUSE_BUTTON, 0},
    {"slide off and back", {in, out, in}, B_PRIMARY_MOUSE_BUTTON, 1},
    {"secondary button", {in}, B_SECONDARY_MOUSE_BUTTON, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gesture);
    w->ClearReceived();
    headless::MouseDown(w, c.path.front(), c.buttons);
    for (size_t i = 1; i < c.path.size(); i++)
      headless::MouseMove(w, c.path[i], c.buttons);
    headless::MouseUp(w, c.path.back());
    ASSERT_TRUE(headless::WaitForIdle());
    auto got = w->Received();
    ASSERT_EQ(got.size(), c.sent);
    if (c.sent == 1) {
      EXPECT_EQ(got[0].what, kOk);
      EXPECT_EQ(got[0].source, static_cast<void*>(b));
      EXPECT_TRUE(got[0].hasWhen);
    }
    Locked(w, [&] { EXPECT_EQ(b->Value(), B_CONTROL_OFF); });
  }
  // Held down over the button it shows pressed; off it, it springs up.
  headless::MouseDown(w, in);
  ASSERT_TRUE(headless::WaitForIdle());
  Locked(w, [&] { EXPECT_EQ(b->Value(), B_CONTROL_ON); });
  headless::MouseMove(w, out, B_PRIMARY_MOUSE_BUTTON);
  ASSERT_TRUE(headless::WaitForIdle());
  Locked(w, [&] { EXPECT_EQ(b->Value(), B_CONTROL_OFF); });
  headless::MouseUp(w, out);
  CloseWindow(w);
}

TEST(Button, ADisabledButtonIgnoresClicksAndKeysAndIsDrawnGreyed) {
  RecordingWindow* w = new RecordingWindow(BRect(0, 0, 199, 99));
  BButton* on = new BButton(BRect(10, 10, 84, 34), "on", "Label", Msg(kOk));
  BButton* off = new BButton(BRect(100, 10, 174, 34), "off", "Label", Msg(kCancel));
  w->AddChild(on);
  w->AddChild(off);
  Locked(w, [&] {
    off->SetEnabled(false);
    off->MakeDefault(true);
  });
  w->Show();
  Click(w, BPoint(130, 20));
  headless::KeyDown(w, "\n");  // the default button, but disabled
  Locked(w, [&] { off->MakeFocus(true); });  // refused: disabled controls take no focus
  headless::KeyDown(w, " ");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(w->Received().empty());
  Locked(w, [&] { EXPECT_FALSE(off->IsFocus()); });

  // The label of the disabled one has no dark pixels; the enabled one's has.
  Picture p = Screenshot(w, "button-enabled-and-disabled");
  auto darkest = [&](int32 left, int32 right) {
    int32 best = 255;
    for (int32 y = 12; y <= 32; y++)
      for (int32 x = left; x <= right; x++)
        best = std::min<int32>(best, p.At(x, y) & 0xff);
    return best;
  };
  EXPECT_LT(darkest(20, 74), 60);
  EXPECT_GT(darkest(110, 164), 90);

  // Enabled again, it works.
  Locked(w, [&] { off->SetEnabled(true); });
  Click(w, BPoint(130, 20));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Codes(), std::vector<uint32>{kCancel});
  CloseWindow(w);
}

TEST(Button, TheMessageGoesToTheTargetSetOrElseToTheWindow) {
  RecordingLooper* target = new RecordingLooper;
  target->Run();
  RecordingWindow* w = new RecordingWindow(BRect(0, 0, 299, 99));
  BButton* toWindow = new BButton(BRect(10, 10, 84, 34), "w", "Window", Msg(kOk));
  BButton* toLooper = new BButton(BRect(100, 10, 174, 34), "l", "Looper", Msg(kOther));
  // Set before the button joins the window: attaching must not undo it.
  toLooper->BInvoker::SetTarget(target);
  w->AddChild(toWindow);
  w->AddChild(toLooper);
  w->Show();
  Locked(w, [&] {
    EXPECT_EQ(toWindow->Target(), static_cast<BHandler*>(w));
    EXPECT_EQ(toLooper->Target(), static_cast<BHandler*>(target));
  });
  Click(w, BPoint(40, 20));
  Click(w, BPoint(130, 20));
  ASSERT_TRUE(headless::WaitForIdle(5000000, {target}));
  EXPECT_EQ(w->Codes(), std::vector<uint32>{kOk});
  EXPECT_EQ(target->Codes(), std::vector<uint32>{kOther});
  // A button without a message sends nothing and says so.
  Locked(w, [&] {
    toWindow->SetMessage(nullptr);
    EXPECT_EQ(toWindow->Invoke(), B_BAD_VALUE);
  });
  CloseWindow(w);
  if (target->Lock())
    target->Quit();
}

TEST(DefaultButton, EnterAnywhereInTheWindowPressesIt) {
  RecordingWindow* w = new RecordingWindow(BRect(0, 0, 299, 99));
  BView* panel = new BView(w->Bounds(), "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  BTextControl* field = new BTextControl(BRect(10, 10, 200, 29), "field", "Name", "abc", nullptr);
  BButton* cancel = new BButton(BRect(100, 60, 174, 84), "cancel", "Cancel", Msg(kCancel));
  BButton* ok = new BButton(BRect(180, 60, 254, 84), "ok", "OK", Msg(kOk));
  panel->AddChild(field);
  panel->AddChild(cancel);
  panel->AddChild(ok);
  // Made default before the button is in a window, as dialogs build it.
  ok->MakeDefault(true);
  w->AddChild(panel);
  Locked(w, [&] {
    EXPECT_EQ(w->DefaultButton(), ok);
    EXPECT_TRUE(ok->IsDefault());
  });
  w->Show();

  // No focus at all, then the focus in the text field: Enter presses OK and
  // the field keeps its text.
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  Locked(w, [&] { field->MakeFocus(true); });
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Codes(), (std::vector<uint32>{kOk, kOk}));
  Locked(w, [&] { EXPECT_STREQ(field->Text(), "abc"); });

  // The role moves: one default at a time.
  w->ClearReceived();
  Locked(w, [&] {
    cancel->MakeDefault(true);
    EXPECT_EQ(w->DefaultButton(), cancel);
    EXPECT_FALSE(ok->IsDefault());
  });
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Codes(), std::vector<uint32>{kCancel});

  // Ctrl+Enter is not Enter; a default button that is deleted is gone.
  w->ClearReceived();
  headless::KeyDown(w, "\n", B_COMMAND_KEY | B_CONTROL_KEY);
  Locked(w, [&] {
    panel->RemoveChild(cancel);
    delete cancel;
    EXPECT_EQ(w->DefaultButton(), nullptr);
  });
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(w->Received().empty());
  CloseWindow(w);
}

TEST(DefaultButton, IsDrawnWithADarkRingThatPlainButtonsLeaveOut) {
  BWindow* w = new BWindow(BRect(0, 0, 199, 49), "ring", B_TITLED_WINDOW, 0);
  BButton* plain = new BButton(BRect(10, 10, 84, 34), "plain", "Cancel", Msg(kCancel));
  BButton* dflt = new BButton(BRect(100, 10, 174, 34), "default", "OK", Msg(kOk));
  w->AddChild(plain);
  w->AddChild(dflt);
  Locked(w, [&] { dflt->MakeDefault(true); });
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  Picture p = Screenshot(w, "buttons-plain-and-default");
  // The outer pixel row: panel grey for the plain button, dark for the default.
  EXPECT_EQ(p.At(40, 10) & 0xffffff, 0xd8d8d8u);
  EXPECT_LT(p.At(130, 10) & 0xff, 80u);
  EXPECT_LT(p.At(100, 20) & 0xff, 80u);
  // Both faces start one pixel in, so a row of them lines up.
  EXPECT_EQ(p.At(40, 11), p.At(130, 11));
  CloseWindow(w);
}

TEST(Focus, TabMovesAmongNavigableViewsInTreeOrderAndShiftTabBack) {
  RecordingWindow* w = new RecordingWindow(BRect(0, 0, 399, 199));
  BTextControl* first = new BTextControl(BRect(10, 10, 200, 29), "first", "First", "one", nullptr);
  BButton* button = new BButton(BRect(10, 40, 84, 64), "button", "Button", Msg(kOk));
  BView* plain = new BView(BRect(100, 40, 150, 64), "plain", B_FOLLOW_NONE, B_WILL_DRAW);
  BButton* disabled = new BButton(BRect(160, 40, 234, 64), "disabled", "Off", Msg(kOther));
  BButton* hidden = new BButton(BRect(240, 40, 314, 64), "hidden", "Hidden", Msg(kOther));
  BView* box = new BView(BRect(0, 80, 399, 199), "box", B_FOLLOW_NONE, B_WILL_DRAW);
  BTextControl* nested = new BTextControl(BRect(10, 10, 200, 29), "nested", "Nested", "two", nullptr);
  BButton* last = new BButton(BRect(10, 40, 84, 64), "last", "Last", Msg(kCancel));
  box->AddChild(nested);
  box->AddChild(last);
  for (BView* v : {static_cast<BView*>(first), static_cast<BView*>(button), plain, static_cast<BView*>(disabled),
                   static_cast<BView*>(hidden), box})
    w->AddChild(v);
  Locked(w, [&] {
    disabled->SetEnabled(false);
    hidden->Hide();
  });
  w->Show();

  auto focus = [&] {
    BView* f = nullptr;
    Locked(w, [&] { f = w->CurrentFocus(); });
    return f;
  };
  const std::vector<BView*> order = {first->TextView(), button, nested->TextView(), last};
  for (size_t round = 0; round < order.size() + 1; round++) {
    headless::KeyDown(w, "\t");
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(focus(), order[round % order.size()]) << "Tab " << round + 1;
  }
  // Back on the first; Shift-Tab wraps to the end and walks backwards.
  headless::KeyDown(w, "\t", B_SHIFT_KEY);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(focus(), order[3]);
  headless::KeyDown(w, "\t", B_SHIFT_KEY);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(focus(), order[2]);

  // Coming by Tab a field's text is all selected, so typing replaces it.
  headless::KeyDown(w, "\t");
  headless::KeyDown(w, "\t");
  headless::KeyDown(w, "X");
  ASSERT_TRUE(headless::WaitForIdle());
  Locked(w, [&] { EXPECT_STREQ(first->Text(), "X"); });

  // Space presses the focused button.
  headless::KeyDown(w, "\t");
  headless::KeyDown(w, " ");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Codes(), std::vector<uint32>{kOk});
  CloseWindow(w);
}

TEST(Focus, AClickInAFieldFocusesItAndAClickOnAButtonLeavesTheFocusThere) {
  RecordingWindow* w = new RecordingWindow(BRect(0, 0, 299, 99));
  BTextControl* a = new BTextControl(BRect(10, 10, 200, 29), "a", "A", "", nullptr);
  BTextControl* b = new BTextControl(BRect(10, 35, 200, 54), "b", "B", "", nullptr);
  BButton* button = new BButton(BRect(210, 60, 284, 84), "button", "Go", Msg(kOk));
  w->AddChild(a);
  w->AddChild(b);
  w->AddChild(button);
  w->Show();
  BPoint inB, inButton;
  Locked(w, [&] {
    inB = CentreInWindow(b->TextView());
    inButton = CentreInWindow(button);
  });
  Click(w, inB);
  headless::KeyDown(w, "q");
  Click(w, inButton);
  headless::KeyDown(w, "r");
  ASSERT_TRUE(headless::WaitForIdle());
  Locked(w, [&] {
    EXPECT_TRUE(b->TextView()->IsFocus());
    EXPECT_STREQ(b->Text(), "qr");
    EXPECT_STREQ(a->Text(), "");
  });
  EXPECT_EQ(w->Codes(), std::vector<uint32>{kOk});
  CloseWindow(w);
}

TEST(Button, ScreenshotsOfEachState) {
  BWindow* w = new BWindow(BRect(0, 0, 429, 49), "states", B_TITLED_WINDOW, 0);
  const char* labels[] = {"Plain", "Default", "Disabled", "Focused", "Pressed"};
  std::vector<BButton*> buttons;
  for (int i = 0; i < 5; i++) {
    BButton* b = new BButton(BRect(10 + i * 84, 12, 87 + i * 84, 36), labels[i], labels[i], Msg(kOk));
    w->AddChild(b);
    buttons.push_back(b);
  }
  Locked(w, [&] {
    buttons[1]->MakeDefault(true);
    buttons[2]->SetEnabled(false);
    buttons[3]->MakeFocus(true);
  });
  w->Show();
  headless::MouseDown(w, BPoint(10 + 4 * 84 + 30, 24));
  ASSERT_TRUE(headless::WaitForIdle());
  Picture p = Screenshot(w, "button-states");
  headless::MouseUp(w, BPoint(10 + 4 * 84 + 30, 24));
  // The pressed face is darker than the plain one; the focused button has
  // the focus colour inside its face.
  EXPECT_LT(p.At(4 * 84 + 14, 30) & 0xff, p.At(14, 30) & 0xff);
  EXPECT_EQ(p.At(3 * 84 + 13, 24) & 0xffffff, 0x0000e5u);
  CloseWindow(w);
}
