// Windows and views on the headless display: what the first frame shows,
// input delivery, drops, the close box, geometry and resizing modes,
// redraws asked for from other threads, and views drawing into bitmaps.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/display/DisplayServer.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BScreen.h"
#include "platform/interface/BStringView.h"
#include "tests/platform/interface/WindowTestSupport.h"

namespace {

// Pixel values here are written 0xAARRGGBB. This grey is what a window shows where no view has
// painted.
constexpr uint32 kPanel = 0xffd8d8d8;

// A view that paints its bounds in one colour and records its draws.
class PaintView : public RecordingView {
public:
  PaintView(BRect frame, rgb_color c, uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP)
    : RecordingView(frame, "paint", mode), fColour(c) {
    // With a transparent view colour nothing is erased before Draw, so the pixels of this view
    // come from Draw alone.
    SetViewColor(B_TRANSPARENT_32_BIT);
  }
  // Paints the whole bounds, whatever part was asked for, and records the draw last. A test woken
  // by WaitFor("draw") therefore knows the colour has been filled in, but not that the frame has
  // reached the display, which is why a WaitForIdle follows where pixels are compared.
  void Draw(BRect r) override {
    SetHighColor(fColour);
    FillRect(Bounds());
    RecordingView::Draw(r);
  }
  // Read by Draw on the window's thread. Once the window is shown, change it with the window
  // locked.
  rgb_color fColour;
};

// Counts how often the window is asked to quit and answers as the test wishes. Both values belong
// to the test and are reached through pointers, because a window that agrees to quit is deleted
// and could no longer be asked for its count.
class QuitCounter : public BWindow {
public:
  QuitCounter(BRect frame, uint32 flags, std::atomic<int>* asked, std::atomic<bool>* agree)
    : BWindow(frame, "counter", B_TITLED_WINDOW, flags), fAsked(asked), fAgree(agree) {}
  // Runs on the window's thread while the test polls from its own, hence the atomics. Returning
  // false keeps the window open.
  bool QuitRequested() override {
    (*fAsked)++;
    return fAgree->load();
  }
  std::atomic<int>* fAsked;
  std::atomic<bool>* fAgree;
};

// Compares addresses without following w, so it may be called with a window that has already been
// deleted.
bool WindowExists(BWindow* w) {
  for (BWindow* x : BWindow::AllWindows())
    if (x == w)
      return true;
  return false;
}

}  // namespace

// The window is 40 by 30 pixels, as BRect edges are inclusive: 139 - 100 + 1 and 149 - 120 + 1.
// The views are attached before Show, so the first frame must already hold them.
TEST(Window, FirstShowDrawsTheViewsAndMapsTheWindowWithThatFrame) {
  ASSERT_TRUE(headless::IsActive());
  BWindow* w = new BWindow(BRect(100, 120, 139, 149), "first", B_TITLED_WINDOW, 0);
  BView* red = new BView(BRect(2, 3, 11, 8), "red", B_FOLLOW_NONE, B_WILL_DRAW);
  red->SetViewColor(255, 0, 0);
  PaintView* blue = new PaintView(BRect(20, 10, 29, 19), {0, 0, 255, 255});
  // A child of red, partly outside it: clipped to red's frame.
  BView* inner = new BView(BRect(8, 4, 20, 20), "inner", B_FOLLOW_NONE, 0);
  inner->SetViewColor(0, 255, 0);
  w->AddChild(red);
  w->AddChild(blue);
  red->AddChild(inner);
  EXPECT_EQ(blue->Window(), w);
  w->Show();
  ASSERT_TRUE(blue->WaitFor("draw"));
  ASSERT_TRUE(headless::WaitForIdle());

  Picture expected(40, 30, kPanel);
  expected.Fill(2, 3, 11, 8, 0xffff0000);
  // Inner starts at (8,4) in red, which starts at (2,3) in the window, giving (10,7). Its own
  // right and bottom would be 22 and 23, but red ends at 11 and 8, so a green square of 2 by 2
  // pixels is left.
  expected.Fill(10, 7, 11, 8, 0xff00ff00);
  expected.Fill(20, 10, 29, 19, 0xff0000ff);
  EXPECT_TRUE(SamePicture(Shown(w), expected));
  BRect native;
  bool shown = false;
  ASSERT_TRUE(headless::NativeState(w, &native, &shown));
  EXPECT_TRUE(shown);
  EXPECT_EQ(native, BRect(100, 120, 139, 149));
  // find_thread(nullptr) gives the calling thread, here the one running the test.
  EXPECT_NE(blue->Events()[0].thread, find_thread(nullptr));  // drawn on the window's thread
  CloseWindow(w);
}

// Two views that touch only at a corner region, a over 10 to 49 and b over 50 to 89, let each
// position below belong to one view or the other without doubt.
TEST(Window, MouseGoesToTheViewUnderThePointerInItsCoordinates) {
  BWindow* w = new BWindow(BRect(0, 0, 99, 99), "mouse", B_TITLED_WINDOW, 0);
  RecordingView* a = new RecordingView(BRect(10, 10, 49, 49), "a");
  RecordingView* b = new RecordingView(BRect(50, 50, 89, 89), "b");
  w->AddChild(a);
  w->AddChild(b);
  w->Show();
  struct Case {
    uint32 buttons;
  };
  for (uint32 buttons : {B_PRIMARY_MOUSE_BUTTON, B_SECONDARY_MOUSE_BUTTON, B_TERTIARY_MOUSE_BUTTON}) {
    SCOPED_TRACE(buttons);
    a->Clear();
    headless::MouseDown(w, BPoint(15, 22), buttons);
    headless::MouseUp(w, BPoint(15, 22));
    ASSERT_TRUE(a->WaitFor("up"));
    auto downs = a->EventsOf("down");
    ASSERT_EQ(downs.size(), 1u);
    // The press at (15,22) in the window less a's left-top (10,10).
    EXPECT_EQ(downs[0].where, BPoint(5, 12));
    EXPECT_EQ(downs[0].buttons, static_cast<int32>(buttons));
  }
  // Moving across views: b is entered, a exited. (A move that finds the
  // previous one still queued replaces it, so a must see the first before
  // the second is made.)
  headless::MouseMove(w, BPoint(20, 20));
  ASSERT_TRUE(a->WaitFor("moved"));
  headless::MouseMove(w, BPoint(60, 70));
  ASSERT_TRUE(b->WaitFor("moved"));
  ASSERT_TRUE(headless::WaitForIdle());
  auto bm = b->EventsOf("moved");
  EXPECT_EQ(bm[0].transit, static_cast<uint32>(B_ENTERED_VIEW));
  EXPECT_EQ(bm[0].where, BPoint(10, 20));
  // View a also recorded the first move, so the exit is looked for in its last event rather than
  // its first.
  auto am = a->EventsOf("moved");
  ASSERT_FALSE(am.empty());
  EXPECT_EQ(am.back().transit, static_cast<uint32>(B_EXITED_VIEW));
  // A press keeps the mouse on its view while the button is held.
  b->Clear();
  // The pointer goes to (20,20), which lies over a, yet b must get the release because the press
  // began there. In b's coordinates that is 20 - 50 = -30 on both axes, so positions outside the
  // bounds, even negative ones, are passed on as they are.
  headless::MouseDown(w, BPoint(60, 60));
  headless::MouseMove(w, BPoint(20, 20), B_PRIMARY_MOUSE_BUTTON);
  headless::MouseUp(w, BPoint(20, 20));
  ASSERT_TRUE(b->WaitFor("up"));
  EXPECT_EQ(b->EventsOf("up")[0].where, BPoint(-30, -30));
  CloseWindow(w);
}

TEST(Window, KeysReachTheFocusViewAsTheirBytes) {
  BWindow* w = new BWindow(BRect(0, 0, 49, 49), "keys", B_TITLED_WINDOW, 0);
  RecordingView* v = new RecordingView(BRect(0, 0, 49, 49), "v");
  w->AddChild(v);
  w->Show();
  // Without focus no view gets keys.
  headless::KeyDown(w, "x");
  // An event that must not come cannot be waited for. Without this pause the list could be empty
  // just because the key was still on its way.
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(v->EventsOf("key").empty());
  // The window's thread is running since Show, so the focus may be changed only with the window
  // locked.
  ASSERT_TRUE(w->Lock());
  v->MakeFocus(true);
  EXPECT_TRUE(v->IsFocus());
  w->Unlock();
  // Seven control bytes, a plain letter and one character that takes two bytes in UTF-8. That last
  // one must come as a single key event holding both bytes, so nine events are expected for nine
  // strings.
  const std::string keys[] = {"\x1b", "\x08", "\x7f", "\x1c", "\x1d", "\x1e", "\x1f", "a", "\xc3\xa9"};
  for (const std::string& k : keys)
    headless::KeyDown(w, k);
  ASSERT_TRUE(v->WaitFor("key", std::size(keys)));
  auto got = v->EventsOf("key");
  for (size_t i = 0; i < std::size(keys); i++)
    EXPECT_EQ(got[i].bytes, keys[i]) << i;
  CloseWindow(w);
}

// Checks the "byte" field the way a dialog's DispatchMessage reads it.
class ByteWindow : public BWindow {
public:
  ByteWindow() : BWindow(BRect(0, 0, 9, 9), "byte", B_TITLED_WINDOW, 0) {}
  // Looks at the message on the window's thread before handing it on, so the normal dispatch still
  // takes place. The byte is used only when FindInt8 succeeded, as it has no value otherwise.
  void DispatchMessage(BMessage* m, BHandler* h) override {
    int8 byte;
    if (m->what == B_KEY_DOWN && m->FindInt8("byte", &byte) == B_OK)
      fByte = byte;
    BWindow::DispatchMessage(m, h);
  }
  // Starts at -1, which differs from the 27 the test waits for.
  std::atomic<int> fByte{-1};
};

// The window has no views and so no focus view, yet the key message still has to pass through
// DispatchMessage. 0x1b is 27.
TEST(Window, KeyMessagesCarryTheFirstByte) {
  ByteWindow* w = new ByteWindow;
  w->Show();
  headless::KeyDown(w, "\x1b");
  ASSERT_TRUE(headless::WaitUntil([&] { return w->fByte.load() == 27; }));
  CloseWindow(w);
}

TEST(Window, DroppedFilesArriveAsRefsAtTheViewUnderTheDropPoint) {
  BWindow* w = new BWindow(BRect(30, 40, 129, 139), "drop", B_TITLED_WINDOW, 0);
  RecordingView* left = new RecordingView(BRect(0, 0, 49, 99), "left");
  RecordingView* right = new RecordingView(BRect(50, 0, 99, 99), "right");
  w->AddChild(left);
  w->AddChild(right);
  w->Show();
  // The drop point is in window coordinates, not screen ones: x = 70 falls in the right view,
  // which starts at 50, although the window itself starts at 30 on the screen. Of the three paths
  // the relative one yields no ref, and the others keep their order.
  headless::Drop(w, BPoint(70, 10), {"/tmp/pictures/a.jpg", "/b.png", "relative/ignored.png"});
  ASSERT_TRUE(right->WaitFor("drop"));
  auto drops = right->EventsOf("drop");
  ASSERT_EQ(drops[0].refs.size(), 2u);
  EXPECT_EQ(drops[0].refs[0], entry_ref("/tmp/pictures", "a.jpg"));
  EXPECT_EQ(drops[0].refs[1], entry_ref("/", "b.png"));
  EXPECT_TRUE(left->EventsOf("drop").empty());
  CloseWindow(w);
}

// Dropped paths are split by the storage kit's rule: a folder dropped with
// a slash at the end arrives like one without, doubled slashes count as one,
// and the root, which has no ref, is left out.
TEST(Window, DroppedPathsWithDoubledOrTrailingSlashesArriveAsTheirEntries) {
  BWindow* w = new BWindow(BRect(30, 40, 129, 139), "drop", B_TITLED_WINDOW, 0);
  RecordingView* view = new RecordingView(BRect(0, 0, 99, 99), "all");
  w->AddChild(view);
  w->Show();
  headless::Drop(w, BPoint(10, 10), {"/tmp/pictures/", "//x.png", "/a//b/c.jpg", "/a/b//", "/", "//", "relative/"});
  ASSERT_TRUE(view->WaitFor("drop"));
  auto drops = view->EventsOf("drop");
  // Seven paths go in and four refs come out: "/" and "//" are the root, and "relative/" is not
  // absolute.
  std::vector<entry_ref> expected = {
    entry_ref("/tmp", "pictures"),
    entry_ref("/", "x.png"),
    entry_ref("/a/b", "c.jpg"),
    entry_ref("/a", "b"),
  };
  EXPECT_EQ(drops[0].refs, expected);
  CloseWindow(w);
}

TEST(Window, TheCloseBoxAsksQuitRequestedUnlessTheWindowIsNotClosable) {
  std::atomic<int> asked{0};
  std::atomic<bool> agree{false};
  QuitCounter* w = new QuitCounter(BRect(0, 0, 19, 19), 0, &asked, &agree);
  w->Show();
  headless::CloseBox(w);
  ASSERT_TRUE(headless::WaitUntil([&] { return asked.load() == 1; }));
  // Gives a window that wrongly took the refusal for consent the time to go away before its
  // existence is checked.
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(WindowExists(w));
  // The second window shares this flag, so it would also agree to quit if it were asked. Its
  // survival then shows that the question was never put.
  agree = true;
  headless::CloseBox(w);
  ASSERT_TRUE(headless::WaitUntil([&] { return !WindowExists(w); }));

  // A separate counter, since the first has already been raised by the window above.
  std::atomic<int> asked2{0};
  QuitCounter* fixed = new QuitCounter(BRect(0, 0, 19, 19), B_NOT_CLOSABLE, &asked2, &agree);
  fixed->Show();
  headless::CloseBox(fixed);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(asked2.load(), 0);
  EXPECT_TRUE(WindowExists(fixed));
  CloseWindow(fixed);
}

// Done before Show, with the test's thread holding the lock, so layout results can be read
// straight after each call without waiting for the window's thread.
TEST(Window, ResizingMovesAndStretchesViewsByTheirModes) {
  BWindow* w = new BWindow(BRect(10, 10, 209, 109), "resize", B_DOCUMENT_WINDOW, 0);
  RecordingView* all = new RecordingView(BRect(0, 0, 199, 99), "all", B_FOLLOW_ALL_SIDES);
  RecordingView* bar = new RecordingView(BRect(0, 86, 199, 99), "bar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
  RecordingView* corner = new RecordingView(BRect(180, 0, 199, 19), "corner", B_FOLLOW_RIGHT | B_FOLLOW_TOP);
  RecordingView* fixed = new RecordingView(BRect(5, 5, 14, 14), "fixed", B_FOLLOW_LEFT | B_FOLLOW_TOP);
  w->AddChild(all);
  w->AddChild(bar);
  w->AddChild(corner);
  w->AddChild(fixed);
  ASSERT_TRUE(w->Lock());
  // ResizeTo takes the distance between edges, not a pixel count, so the window becomes 300 by 150
  // pixels. It grows by 100 across and 50 down: bar stretches by 100 and moves from 86 to 136,
  // while corner keeps its size and moves from 180 to 280.
  w->ResizeTo(299, 149);
  EXPECT_EQ(w->Frame(), BRect(10, 10, 309, 159));
  EXPECT_EQ(w->Bounds(), BRect(0, 0, 299, 149));
  EXPECT_EQ(all->Frame(), BRect(0, 0, 299, 149));
  EXPECT_EQ(bar->Frame(), BRect(0, 136, 299, 149));
  EXPECT_EQ(corner->Frame(), BRect(280, 0, 299, 19));
  EXPECT_EQ(fixed->Frame(), BRect(5, 5, 14, 14));
  auto resized = bar->EventsOf("resized");
  ASSERT_EQ(resized.size(), 1u);
  // The recorded point holds the new width and height: 299 across, and 149 - 136 = 13 down,
  // unchanged.
  EXPECT_EQ(resized[0].where, BPoint(299, 13));
  EXPECT_TRUE(fixed->EventsOf("resized").empty());

  // The arguments are minimum and maximum width, then minimum and maximum height. The current size
  // is fitted at once: 299 comes down to 200 and 149 goes up to 200. Later sizes are clamped on
  // each axis by itself, so (50, 20000) gives 200 by 10000 and (250, 300) gives 200 by 300.
  w->SetSizeLimits(200, 200, 200, 10000);
  EXPECT_EQ(w->Bounds(), BRect(0, 0, 200, 200));
  w->ResizeTo(50, 20000);
  EXPECT_EQ(w->Bounds(), BRect(0, 0, 200, 10000));
  w->ResizeTo(250, 300);
  w->MoveTo(-100, -100);  // off screen is allowed
  EXPECT_EQ(w->Frame(), BRect(-100, -100, 100, 200));
  w->Unlock();
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  BRect native;
  ASSERT_TRUE(headless::NativeState(w, &native, nullptr));
  EXPECT_EQ(native, BRect(-100, -100, 100, 200));
  // A width of 200 between the edges covers 201 columns of pixels.
  EXPECT_EQ(Shown(w).width, 201);
  CloseWindow(w);
}

TEST(Window, InvalidateFromAnotherThreadRedrawsOnTheWindowThread) {
  BWindow* w = new BWindow(BRect(0, 0, 9, 9), "inv", B_BORDERED_WINDOW, 0);
  PaintView* v = new PaintView(BRect(0, 0, 9, 9), {255, 0, 0, 255});
  w->AddChild(v);
  w->Show();
  ASSERT_TRUE(v->WaitFor("draw"));
  ASSERT_TRUE(headless::WaitForIdle());
  // The test's thread is the other thread here. Changing the colour and invalidating under one
  // lock keeps the window's thread from drawing between the two.
  ASSERT_TRUE(w->Lock());
  v->fColour = {0, 0, 255, 255};
  v->Invalidate();
  w->Unlock();
  // Nothing has been cleared since the first draw, so the count to wait for is two, not one.
  ASSERT_TRUE(v->WaitFor("draw", 2));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(SamePicture(Shown(w), Picture(10, 10, 0xff0000ff)));
  auto draws = v->EventsOf("draw");
  EXPECT_EQ(draws[0].thread, draws[1].thread);
  CloseWindow(w);
}


TEST(Window, AFrameWatcherSeesEveryFrameEvenThoseTheDisplayMerges) {
  BWindow* w = new BWindow(BRect(0, 0, 9, 9), "watched", B_BORDERED_WINDOW, 0);
  PaintView* v = new PaintView(BRect(0, 0, 9, 9), {0, 0, 0, 255});
  w->AddChild(v);
  std::mutex seenLock;
  std::vector<uint32> seen;
  const display::window_id id = w->NativeWindow();
  // Set before Show so that the very first frame is caught. Frames of other windows are passed
  // over, and so are those without pixels, since the top-left pixel is read below.
  headless::WatchFrames([&](display::window_id from, const display::DisplayFrame& f) {
    if (from != id || f.width < 1)
      return;
    std::lock_guard<std::mutex> g(seenLock);
    // The bytes of a pixel lie blue, green, red in memory. They are put together as 0xRRGGBB, so a
    // red shade of 40 becomes 40 << 16.
    seen.push_back(uint32(f.pixels[2]) << 16 | uint32(f.pixels[1]) << 8 | f.pixels[0]);
  });
  w->Show();
  ASSERT_TRUE(v->WaitFor("draw"));
  ASSERT_TRUE(headless::WaitForIdle());

  // The display is kept busy, so the frames that follow wait for it and
  // only the newest would reach the screen.
  std::mutex gate;
  // Held by the test's thread. The work given to the display stops at this mutex until the test
  // unlocks it, and then lets it go again at once.
  gate.lock();
  std::atomic<bool> blocked{false};
  // A thread of its own makes this call, leaving the test's thread free to go on and to open the
  // gate later.
  std::thread busy([&] {
    display::DisplayServer::Get().RunOnServer([&](display::DisplayBackend&) {
      blocked = true;
      gate.lock();
      gate.unlock();
    });
  });
  EXPECT_TRUE(headless::WaitUntil([&] { return blocked.load(); }));
  // Read only after the display is known to be held, so no present can slip in between this count
  // and the frames that follow.
  const uint64 presents = display::DisplayServer::Get().PresentCount();
  const uint8 shades[] = {40, 80, 120, 160, 200};
  // No ASSERT while the display is held: the test must let it go.
  for (uint8 s : shades) {
    // Taken before the change and waited on after it, so each shade gets a frame of its own.
    // Without the wait, two invalidations could be answered by one Draw and a shade would be
    // missing from the list.
    const uint64 frames = w->FramesShown();
    if (w->Lock()) {
      v->fColour = {s, 0, 0, 255};
      v->Invalidate();
      w->Unlock();
    }
    EXPECT_TRUE(headless::WaitUntil([&] { return w->FramesShown() > frames; })) << int(s);
  }
  gate.unlock();
  busy.join();
  ASSERT_TRUE(headless::WaitForIdle());
  // The watcher refers to locals of this test, so it is removed before they go.
  headless::WatchFrames(nullptr);
  // Five frames were made while the display was held, and one present has to cover them.
  EXPECT_EQ(display::DisplayServer::Get().PresentCount(), presents + 1) << "the display merged nothing";

  // The black of the first frame comes first, then the five shades in the order they were set.
  std::vector<uint32> expected = {0};
  for (uint8 s : shades)
    expected.push_back(uint32(s) << 16);
  std::lock_guard<std::mutex> g(seenLock);
  EXPECT_EQ(seen, expected);
  // The screen shows the newest.
  EXPECT_TRUE(SamePicture(Shown(w), Picture(10, 10, 0xffc80000)));
  CloseWindow(w);
}
// A grid of 8 x 8 cells, each in its own colour; Draw paints only the
// cells the update touches.
class GridView : public BView {
public:
  // Eight columns and six rows of 8-pixel cells make 64 by 48 pixels, the size of the view the
  // test creates. The cells leave no gaps, so no background shows through.
  static constexpr int32 kColumns = 8, kRows = 6, kCell = 8;
  explicit GridView(BRect frame) : BView(frame, "grid", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW) {
    SetViewColor(B_TRANSPARENT_32_BIT);
    for (uint32& c : fColours)
      c = 0xff000000;
  }
  // Cells are numbered row by row. Cell 10 is column 2, row 1, so it covers (16,8) to (23,15); the
  // right and bottom edges are inclusive, hence the - 1.
  static BRect CellRect(int32 i) {
    const float l = float(i % kColumns * kCell), t = float(i / kColumns * kCell);
    return BRect(l, t, l + kCell - 1, t + kCell - 1);
  }
  // Used by Draw and also called straight from the test, which must hold the window's lock then.
  void PaintCell(int32 i) {
    const uint32 c = fColours[i];
    SetHighColor(uint8(c >> 16), uint8(c >> 8), uint8(c), 255);
    FillRect(CellRect(i));
  }
  void Draw(BRect update) override {
    // A fresh BRect is not valid and stands for "nothing drawn yet". Several updates are joined
    // into the rectangle around them.
    fDrawn = fDrawn.IsValid() ? (fDrawn | update) : update;
    for (int32 i = 0; i < kColumns * kRows; i++)
      if (CellRect(i).Intersects(update))
        PaintCell(i);
  }
  // Builds the picture from the colours alone, independent of what was drawn. Call it with the
  // window locked once the window is running.
  Picture Expected() const {
    Picture p(kColumns * kCell, kRows * kCell);
    for (int32 i = 0; i < kColumns * kRows; i++) {
      const BRect r = CellRect(i);
      p.Fill(int32(r.left), int32(r.top), int32(r.right), int32(r.bottom), fColours[i]);
    }
    return p;
  }
  uint32 fColours[kColumns * kRows];
  BRect fDrawn;  // what Draw was asked to update since last cleared
};

// Changes a few cells at a time and checks three things: the damage each frame names, the screen
// put together from that damage, and the full pixels of the newest frame.
TEST(Window, FramesNameWhatChangedAndTheScreenBuiltFromThemShowsTheWindow) {
  BWindow* w = new BWindow(BRect(0, 0, 63, 47), "grid", B_BORDERED_WINDOW, 0);
  GridView* v = new GridView(BRect(0, 0, 63, 47));
  w->AddChild(v);
  const display::window_id id = w->NativeWindow();
  std::mutex seenLock;
  display::DisplayFrame last;  // the newest frame handed over, whole
  std::vector<std::vector<BRect>> changes;
  headless::WatchFrames([&](display::window_id from, const display::DisplayFrame& f) {
    if (from != id)
      return;
    std::lock_guard<std::mutex> g(seenLock);
    last = f;
    changes.push_back(f.changed);
  });
  // Stops the watcher before what it uses goes, however the test ends.
  struct Unwatch {
    // Locals are destroyed in reverse order, and this one is declared after the mutex, the frame
    // and the list the watcher uses, so it acts first, even when an ASSERT leaves the test early.
    ~Unwatch() { headless::WatchFrames(nullptr); }
  } unwatch;
  w->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  {
    std::lock_guard<std::mutex> g(seenLock);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.front().empty()) << "the first frame is whole";
    // From here on the list holds just the frames of the change under test, which lets the checks
    // below ask for exactly one.
    changes.clear();
  }

  // Cells change one at a time through Invalidate, by drawing outside
  // Draw, or two at once; now and then while the display is busy, so that
  // frames it has not shown yet are replaced and their damage must add up.
  uint32 seed = 7;
  auto next = [&seed](uint32 n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly and are dropped. The 24 bits left are just
    // enough for a full RGB colour.
    return (seed >> 8) % n;
  };
  const int32 cells = GridView::kColumns * GridView::kRows;
  for (int round = 0; round < 60; round++) {
    // Rounds 9, 19 and so on up to 59, six in all. They make three changes while the display is
    // held.
    const bool busy = round % 10 == 9;
    std::mutex gate;
    std::atomic<bool> blocked{false};
    std::thread holder;
    if (busy) {
      gate.lock();
      holder = std::thread([&] {
        display::DisplayServer::Get().RunOnServer([&](display::DisplayBackend&) {
          blocked = true;
          gate.lock();
          gate.unlock();
        });
      });
      EXPECT_TRUE(headless::WaitUntil([&] { return blocked.load(); }));
    }
    for (int change = 0; change < (busy ? 3 : 1); change++) {
      const uint64 frames = w->FramesShown();
      const int32 a = int32(next(cells)), b = int32(next(cells));
      const uint32 kind = next(3);
      if (w->Lock()) {
        v->fColours[a] = 0xff000000 | next(0x1000000);
        // Cleared under the same lock as the change, so what it holds afterwards comes from this
        // change.
        v->fDrawn = BRect();
        if (kind == 0) {
          v->Invalidate(GridView::CellRect(a));
        } else if (kind == 1) {
          v->PaintCell(a);
        } else {
          // b may be the same cell as a. The second colour then wins, and the damage shrinks to
          // that one cell.
          v->fColours[b] = 0xff000000 | next(0x1000000);
          v->Invalidate(GridView::CellRect(a));
          v->Invalidate(GridView::CellRect(b));
        }
        // Must come before the wait below, as the window's thread needs the lock to draw.
        w->Unlock();
      }
      // EXPECT and not ASSERT, because in a busy round leaving here would abandon a running thread
      // that waits for the gate.
      EXPECT_TRUE(headless::WaitUntil([&] { return w->FramesShown() > frames; })) << round;
      if (!busy && w->Lock()) {
        // Two cells are reported as the one rectangle around both. Cells 0 and 9 give (0,0) to
        // (15,15), so cells 1 and 8 are repainted too. For a direct drawing of cell 0 the extra
        // pixel gives (-1,-1) to (8,8), cut to the window as (0,0) to (8,8).
        BRect want = kind == 2 ? GridView::CellRect(a) | GridView::CellRect(b) : GridView::CellRect(a);
        // A drawing call's damage takes a pixel more on every side.
        if (kind == 1)
          want = want.InsetByCopy(-1, -1) & BRect(0, 0, 63, 47);
        const BRect redrawn = kind == 2 ? want : GridView::CellRect(a);
        // Only the cells invalidated are redrawn; a drawing outside Draw
        // redraws nothing.
        EXPECT_EQ(v->fDrawn.IsValid(), kind != 1) << round;
        if (kind != 1) {
          EXPECT_EQ(v->fDrawn, redrawn) << round;
        }
        // Given back before seenLock is taken, so this thread does not hold both locks at once.
        w->Unlock();
        std::lock_guard<std::mutex> g(seenLock);
        ASSERT_EQ(changes.size(), 1u) << round;
        ASSERT_EQ(changes.back().size(), 1u) << round;
        EXPECT_EQ(changes.back().front(), want) << round;
        changes.clear();
      }
    }
    if (busy) {
      gate.unlock();
      holder.join();
      std::lock_guard<std::mutex> g(seenLock);
      // Frames made while the display was held are judged by the final picture, not one by one,
      // and must not be counted in the next round.
      changes.clear();
    }
    ASSERT_TRUE(headless::WaitForIdle()) << round;
    // The screen, built from the damage alone, and the newest frame, which
    // the window builds from an older one, both show the window.
    ASSERT_TRUE(w->Lock());
    const Picture expected = v->Expected();
    w->Unlock();
    ASSERT_TRUE(SamePicture(Shown(w), expected)) << round;
    std::lock_guard<std::mutex> g(seenLock);
    Picture whole(last.width, last.height);
    // Copied row by row, because a row in the frame may take more bytes than its pixels need,
    // while Picture has none to spare.
    for (int32 y = 0; y < last.height; y++)
      std::memcpy(&whole.pixels[size_t(y) * last.width * 4], &last.pixels[size_t(y) * last.bytesPerRow],
                  size_t(last.width) * 4);
    ASSERT_TRUE(SamePicture(whole, expected)) << round;
  }
  CloseWindow(w);
}

// Calls to Hide are counted. After the first Show, two Hides need two Shows: the first of them
// leaves the window hidden, the second brings it back.
TEST(Window, HideAndShowNest) {
  BWindow* w = new BWindow(BRect(0, 0, 9, 9), "nest", B_TITLED_WINDOW, 0);
  EXPECT_TRUE(w->IsHidden());
  w->Show();
  ASSERT_TRUE(w->Lock());
  w->Hide();
  w->Hide();
  w->Show();
  EXPECT_TRUE(w->IsHidden());
  w->Show();
  EXPECT_FALSE(w->IsHidden());
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());
  bool shown = false;
  ASSERT_TRUE(headless::NativeState(w, nullptr, &shown));
  EXPECT_TRUE(shown);
  CloseWindow(w);
}

TEST(Window, WindowsThatAvoidFocusDoNotTakeIt) {
  BWindow* main = new BWindow(BRect(0, 0, 9, 9), "main", B_TITLED_WINDOW, 0);
  main->Show();
  // Shown after main, so it would be the one to take the focus if it were allowed to.
  BWindow* tip = new BWindow(BRect(-100, -100, -99, -99), "tip", B_NO_BORDER_WINDOW_LOOK,
                             B_FLOATING_ALL_WINDOW_FEEL, B_AVOID_FOCUS, B_ALL_WORKSPACES);
  tip->Show();
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(headless::FocusedWindow(), main->NativeWindow());
  EXPECT_TRUE(main->IsActive());
  CloseWindow(tip);
  CloseWindow(main);
}

TEST(Screen, FrameIsTheDisplaysScreen) {
  headless::SetScreenSize(800, 600);
  EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 799, 599));
  headless::SetScreenSize(1024, 768);
  // The cast selects the constructor that takes a window. A null window means the main screen.
  EXPECT_EQ(BScreen(static_cast<BWindow*>(nullptr)).Frame(), BRect(0, 0, 1023, 767));
}

// The primary, a smaller one right of it, and a tall one left of it at
// negative coordinates.
const std::vector<BRect> kMonitors = {BRect(0, 0, 1023, 767), BRect(1024, 0, 1823, 599),
                                      BRect(-1280, -200, -1, 823)};

TEST(Screen, EachWindowIsOnTheMonitorHoldingMostOfIt) {
  headless::SetMonitors(kMonitors);
  struct Case {
    BRect frame;
    int32 monitor;
  };
  // In the fourth case 24 columns lie on the first monitor and 176 on the second; in the fifth it
  // is 100 on each. The sixth starts 77 pixels right of the first monitor's edge and 101 below the
  // second's, so the first is nearer.
  const Case cases[] = {
    {BRect(100, 100, 299, 299), 0},
    {BRect(1100, 50, 1199, 149), 1},
    {BRect(-300, 0, -100, 100), 2},
    {BRect(1000, 10, 1199, 109), 1},     // across two, most of it on the second
    {BRect(924, 0, 1123, 99), 0},        // half and half: the first of them
    {BRect(1100, 700, 1199, 799), 0},    // below the second monitor, off every one: the nearest
    {BRect(5000, 5000, 5009, 5009), 1},  // far off: the nearest
  };
  for (const Case& c : cases) {
    BWindow* w = new BWindow(c.frame, "where", B_TITLED_WINDOW, 0);
    ASSERT_TRUE(w->Lock());
    // The window has not been shown; its frame is enough to find the monitor.
    BScreen screen(w);
    EXPECT_EQ(screen.ID().id, c.monitor) << c.frame.left << ", " << c.frame.top;
    EXPECT_EQ(screen.Frame(), kMonitors[c.monitor]);
    w->Unlock();
    CloseWindow(w);
  }
  EXPECT_EQ(BScreen().Frame(), kMonitors[0]);
  EXPECT_EQ(BScreen(BPoint(1500, 10)).Frame(), kMonitors[1]);
  EXPECT_EQ(BScreen(screen_id{2}).Frame(), kMonitors[2]);
  // A monitor that is not there is not valid and falls back to the main one.
  EXPECT_FALSE(BScreen(screen_id{3}).IsValid());
  EXPECT_EQ(BScreen(screen_id{3}).Frame(), kMonitors[0]);
  // Back to a single screen for the tests that follow. Monitor 1, valid a moment ago, is gone with
  // it.
  headless::SetScreenSize(1024, 768);
  EXPECT_FALSE(BScreen(screen_id{1}).IsValid());
}

TEST(Screen, ABorderlessWindowCoveringAMonitorFromItsLeftTopIsFullScreenThere) {
  headless::SetMonitors(kMonitors);
  // Three windows with the same frame, so that only their look and feel can make the results
  // differ: a title bar or a floating feel rules full screen out.
  BWindow* show = new BWindow(kMonitors[1], "show", B_BORDERED_WINDOW, 0);
  BWindow* titled = new BWindow(kMonitors[1], "titled", B_TITLED_WINDOW, 0);
  BWindow* floating = new BWindow(kMonitors[1], "floating", B_NO_BORDER_WINDOW_LOOK,
                                  B_FLOATING_APP_WINDOW_FEEL, 0);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(headless::FullScreenMonitor(show), 1);
  EXPECT_EQ(headless::FullScreenMonitor(titled), -1);
  EXPECT_EQ(headless::FullScreenMonitor(floating), -1);
  struct Step {
    BPoint to;
    float width, height;
    int32 monitor;
  };
  // Sizes are distances between edges, so 1279 by 1023 covers the third monitor's 1280 by 1024
  // pixels exactly. The last step reaches to (120, 900), well into the main monitor, and still
  // counts for the one whose left-top it shares.
  const Step steps[] = {
    {BPoint(0, 0), 1023, 767, 0},          // the main monitor's frame
    {BPoint(0, 10), 1023, 767, -1},        // lower: covers no monitor
    {BPoint(-1280, -200), 1279, 1023, 2},  // the one at negative coordinates
    {BPoint(-1280, -200), 1400, 1100, 2},  // larger than it, from its left-top
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(show->Lock());
    show->MoveTo(s.to);
    show->ResizeTo(s.width, s.height);
    show->Unlock();
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(headless::FullScreenMonitor(show), s.monitor) << s.to.x << ", " << s.to.y;
  }
  CloseWindow(floating);
  CloseWindow(titled);
  CloseWindow(show);
  headless::SetScreenSize(1024, 768);
}

TEST(View, ConversionsFollowTheTreeToTheScreen) {
  BWindow* w = new BWindow(BRect(100, 200, 299, 399), "conv", B_TITLED_WINDOW, 0);
  BView* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_NONE, 0);
  BView* inner = new BView(BRect(5, 6, 50, 60), "inner", B_FOLLOW_NONE, 0);
  w->AddChild(outer);
  outer->AddChild(inner);
  // Each level adds its left-top: 1 + 5 + 10 + 100 = 116 and 2 + 6 + 20 + 200 = 228.
  EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 2)), BPoint(116, 228));
  EXPECT_EQ(inner->ConvertFromScreen(BPoint(116, 228)), BPoint(1, 2));
  EXPECT_EQ(inner->ConvertToParent(BPoint(0, 0)), BPoint(5, 6));
  EXPECT_EQ(w->FindView("inner"), inner);
  // Bounds start at zero whatever the frame's position: 50 - 5 = 45 and 60 - 6 = 54.
  EXPECT_EQ(inner->Bounds(), BRect(0, 0, 45, 54));
  CloseWindow(w);
}

TEST(View, GetMouseReadsThePointerInViewCoordinates) {
  BWindow* w = new BWindow(BRect(100, 50, 199, 149), "mouse", B_TITLED_WINDOW, 0);
  BView* v = new BView(BRect(10, 10, 49, 49), "v", B_FOLLOW_NONE, 0);
  w->AddChild(v);
  w->Show();
  headless::MouseMove(w, BPoint(30, 40), B_SECONDARY_MOUSE_BUTTON);
  ASSERT_TRUE(headless::WaitForIdle());
  ASSERT_TRUE(w->Lock());
  BPoint p;
  uint32 buttons = 0;
  // The last argument asks for the pointer as it is now, without looking through queued messages.
  // The view starts at (10,10), so (30,40) in the window reads as (20,30).
  v->GetMouse(&p, &buttons, false);
  EXPECT_EQ(p, BPoint(20, 30));
  EXPECT_EQ(v->ConvertToScreen(p), BPoint(130, 90));
  EXPECT_EQ(buttons, static_cast<uint32>(B_SECONDARY_MOUSE_BUTTON));
  w->Unlock();
  CloseWindow(w);
}

TEST(View, AViewOfABitmapDrawsIntoItsPixels) {
  // The last argument lets the bitmap take views, which AddChild below needs.
  BBitmap bitmap(BRect(0, 0, 19, 9), B_RGB32, true);
  ASSERT_TRUE(bitmap.IsValid());
  BView* v = new BView(bitmap.Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
  bitmap.AddChild(v);
  EXPECT_EQ(v->Window(), nullptr);
  ASSERT_TRUE(bitmap.Lock());
  v->SetHighColor(0, 0, 255);
  v->FillRect(BRect(2, 2, 5, 4));
  v->SetHighColor(255, 0, 0);
  v->StrokeLine(BPoint(0, 9), BPoint(19, 9));
  BBitmap small(BRect(0, 0, 1, 1), B_RGB32);
  // Fills each byte, so the four pixels are white with their top byte set as well.
  std::memset(small.Bits(), 0xff, small.BitsLength());
  v->DrawBitmap(&small, BPoint(18, 0));
  // Given a rectangle instead of a point, the 2 by 2 bitmap is stretched to 4 by 4 pixels.
  v->DrawBitmap(&small, BRect(10, 2, 13, 5));
  // Drawing has to be finished before the pixels are read below.
  v->Sync();
  bitmap.Unlock();

  Picture actual(20, 10);
  for (int32 y = 0; y < 10; y++)
    std::memcpy(&actual.pixels[y * 80], static_cast<uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow(), 80);
  // Pixels that nothing was drawn on must still be zero, top byte included, while drawn ones have
  // 0xff there.
  Picture expected(20, 10, 0);
  expected.Fill(2, 2, 5, 4, 0xff0000ff);
  expected.Fill(0, 9, 19, 9, 0xffff0000);
  expected.Fill(18, 0, 19, 1, 0xffffffff);
  expected.Fill(10, 2, 13, 5, 0xffffffff);
  EXPECT_TRUE(SamePicture(actual, expected));
  // The bitmap owns the view and deletes it with itself.
}

TEST(View, StringViewCentresItsText) {
  BWindow* w = new BWindow(BRect(0, 0, 99, 19), "text", B_BORDERED_WINDOW, 0);
  BStringView* s = new BStringView(BRect(0, 0, 99, 19), nullptr, "", B_FOLLOW_ALL_SIDES);
  s->SetViewColor(255, 255, 255);
  s->SetAlignment(B_ALIGN_CENTER);
  w->AddChild(s);
  w->Show();
  ASSERT_TRUE(w->Lock());
  // Set after Show, so the new text has to bring about a redraw by itself.
  s->SetText("mmmm");
  EXPECT_STREQ(s->Text(), "mmmm");
  float width = s->StringWidth("mmmm");
  w->Unlock();
  ASSERT_TRUE(headless::WaitForIdle());
  Picture p = Shown(w);
  // Starting values beyond both ends: if no dark pixel is found, first stays above last and the
  // ASSERT below fails.
  int32 first = 100, last = -1;
  for (int32 y = 0; y < 20; y++)
    for (int32 x = 0; x < 100; x++)
      if ((p.At(x, y) & 0xff) < 128) {
        // Ink is where the blue byte is below half. On the white ground, faint smoothed edges of
        // the letters do not count, which is one reason the checks allow some pixels of
        // difference.
        first = std::min(first, x);
        last = std::max(last, x);
      }
  ASSERT_LE(first, last);
  // Ink is centred: equal margins within a pixel or two of the glyphs' sides.
  EXPECT_NEAR(first, 99 - last, 3);
  EXPECT_NEAR(last - first + 1, width, 4);
  CloseWindow(w);
}
