// Input that reaches a busy window: while the window is locked (the
// slideshow decodes with its window locked) the display goes on sending,
// far past what the window's queue holds. Pointer motion is coalesced into
// one pending move, which keeps its place relative to button changes, and
// no key, button, close, focus or frame message is lost.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/display/DisplayServer.h"
#include "platform/interface/InterfaceDefs.h"
#include "tests/platform/interface/WindowTestSupport.h"

namespace {

// Far more than a window's queue holds (B_LOOPER_PORT_DEFAULT_CAPACITY).
constexpr int kManyMoves = 400;
constexpr uint32 kTick = 'tick';

class InputWindow : public BWindow {
public:
  InputWindow()
    : BWindow(BRect(0, 0, 99, 99), "input", B_TITLED_WINDOW, 0) {
    fView = new RecordingView(Bounds(), "all");
    AddChild(fView);
    fView->MakeFocus(true);
  }
  bool QuitRequested() override {
    fQuitAsked++;
    return false;
  }
  void WindowActivated(bool active) override { fActivations.push_back(active); }
  void FrameMoved(BPoint where) override { fMovedTo = where; }

  RecordingView* fView;
  std::atomic<int> fQuitAsked{0};
  std::vector<bool> fActivations;  // on the window's thread; read with the window locked
  BPoint fMovedTo;                  // likewise
};

// Every event but draws and resizes, in order, as "what@x,y".
std::vector<Recorded> Input(RecordingView* v) {
  std::vector<Recorded> out;
  for (const Recorded& r : v->Events())
    if (r.what != "draw" && r.what != "resized")
      out.push_back(r);
  return out;
}

InputWindow* ShownWindow() {
  InputWindow* w = new InputWindow;
  w->Show();
  EXPECT_TRUE(w->fView->WaitFor("draw"));
  EXPECT_TRUE(headless::WaitForIdle());
  w->fView->Clear();
  return w;
}

// Holds the window's lock from the test thread while the display sends,
// then lets the window go once every event has reached the window's sink.
template <typename Send>
void WhileLocked(BWindow* w, Send send) {
  ASSERT_TRUE(w->Lock());
  send();
  display::DisplayServer::Get().Sync();
  w->Unlock();
}

}  // namespace

TEST(WindowInput, EscapeAndAButtonReleaseAfterManyMovesToALockedWindowArrive) {
  InputWindow* w = ShownWindow();
  WhileLocked(w, [&] {
    for (int i = 0; i < kManyMoves; i++)
      headless::MouseMove(w, BPoint(i % 90, i % 70));
    headless::KeyDown(w, "\x1b");
    headless::MouseDown(w, BPoint(40, 40));
    for (int i = 0; i < kManyMoves; i++)
      headless::MouseMove(w, BPoint(41 + i % 50, 42), B_PRIMARY_MOUSE_BUTTON);
    headless::MouseUp(w, BPoint(91, 43));
  });
  ASSERT_TRUE(w->fView->WaitFor("up"));
  ASSERT_TRUE(headless::WaitForIdle());

  std::vector<Recorded> got = Input(w->fView);
  // One move for each run of moves, carrying the last position of its run.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].what, "moved");
  EXPECT_EQ(got[0].where, BPoint((kManyMoves - 1) % 90, (kManyMoves - 1) % 70));
  EXPECT_EQ(got[0].buttons, 0);
  EXPECT_EQ(got[1].what, "key");
  EXPECT_EQ(got[1].bytes, "\x1b");
  EXPECT_EQ(got[2].what, "down");
  EXPECT_EQ(got[2].where, BPoint(40, 40));
  EXPECT_EQ(got[3].what, "moved");
  EXPECT_EQ(got[3].where, BPoint(41 + (kManyMoves - 1) % 50, 42));
  EXPECT_EQ(got[3].buttons, static_cast<int32>(B_PRIMARY_MOUSE_BUTTON));
  EXPECT_EQ(got[4].what, "up");
  EXPECT_EQ(got[4].where, BPoint(91, 43));
  CloseWindow(w);
}

TEST(WindowInput, AMoveAfterAButtonChangeIsNotFoldedIntoAMoveBeforeIt) {
  InputWindow* w = ShownWindow();
  WhileLocked(w, [&] {
    headless::MouseMove(w, BPoint(5, 5));
    headless::MouseMove(w, BPoint(6, 6));
    headless::MouseDown(w, BPoint(10, 10));
    headless::MouseMove(w, BPoint(11, 11), B_PRIMARY_MOUSE_BUTTON);
    headless::MouseMove(w, BPoint(12, 12), B_PRIMARY_MOUSE_BUTTON);
    headless::MouseUp(w, BPoint(20, 20));
    headless::MouseMove(w, BPoint(30, 30));
    headless::KeyDown(w, "a");
    headless::MouseMove(w, BPoint(31, 31));
    display::DisplayServer::Get().Sync();
    // The application's own messages are no input: a move is folded across
    // them.
    EXPECT_EQ(w->PostMessage(kTick), B_OK);
    headless::MouseMove(w, BPoint(32, 32));
  });
  ASSERT_TRUE(headless::WaitUntil([&] { return Input(w->fView).size() >= 7; }));
  ASSERT_TRUE(headless::WaitForIdle());

  std::vector<Recorded> got = Input(w->fView);
  std::vector<std::string> order;
  for (const Recorded& r : got)
    order.push_back(r.what + "@" + std::to_string(int(r.where.x)) + "," + std::to_string(int(r.where.y)));
  EXPECT_EQ(order, (std::vector<std::string>{"moved@6,6", "down@10,10", "moved@12,12", "up@20,20",
                                             "moved@30,30", "key@0,0", "moved@32,32"}));
  CloseWindow(w);
}

TEST(WindowInput, NoKeyButtonDropCloseFocusOrFrameMessageIsLostToAFullQueue) {
  InputWindow* w = ShownWindow();
  constexpr int kKeys = 300;
  display::DisplayEvent frame;
  frame.type = display::EventType::FrameChanged;
  frame.window = w->NativeWindow();
  frame.frame = BRect(30, 40, 129, 139);
  WhileLocked(w, [&] {
    // The application fills the queue first.
    int posted = 0;
    while (w->PostMessage(kTick) == B_OK)
      posted++;
    EXPECT_EQ(posted, B_LOOPER_PORT_DEFAULT_CAPACITY);
    for (int i = 0; i < kKeys; i++)
      headless::KeyDown(w, std::string(1, static_cast<char>('a' + i % 26)));
    headless::MouseDown(w, BPoint(10, 11));
    headless::MouseUp(w, BPoint(12, 13));
    headless::Drop(w, BPoint(20, 20), {"/home/user/Pictures/beach.jpg"});
    headless::Focus(w, true);
    headless::Inject(frame);
    headless::CloseBox(w);
  });
  ASSERT_TRUE(headless::WaitUntil([&] { return w->fQuitAsked.load() == 1; }));
  ASSERT_TRUE(headless::WaitForIdle());

  std::vector<Recorded> keys = w->fView->EventsOf("key");
  ASSERT_EQ(keys.size(), static_cast<size_t>(kKeys));
  for (int i = 0; i < kKeys; i++)
    EXPECT_EQ(keys[i].bytes, std::string(1, static_cast<char>('a' + i % 26))) << i;
  std::vector<Recorded> got = Input(w->fView);
  ASSERT_EQ(got.size(), static_cast<size_t>(kKeys + 3));
  EXPECT_EQ(got[kKeys].what, "down");
  EXPECT_EQ(got[kKeys].where, BPoint(10, 11));
  EXPECT_EQ(got[kKeys + 1].what, "up");
  EXPECT_EQ(got[kKeys + 1].where, BPoint(12, 13));
  EXPECT_EQ(got[kKeys + 2].what, "drop");
  ASSERT_EQ(got[kKeys + 2].refs.size(), 1u);
  EXPECT_EQ(got[kKeys + 2].refs[0].name, "beach.jpg");
  ASSERT_TRUE(w->Lock());
  EXPECT_EQ(w->fActivations, std::vector<bool>{true});
  EXPECT_TRUE(w->IsActive());
  EXPECT_EQ(w->Frame(), BRect(30, 40, 129, 139));
  EXPECT_EQ(w->fMovedTo, BPoint(30, 40));
  w->Unlock();
  CloseWindow(w);
}
