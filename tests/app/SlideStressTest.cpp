// Many shows opened and closed in every mode, often while the looper is
// decoding a large picture or swapping it in with the window locked: every
// close must end within a deadline (no deadlock between the window and its
// looper), and nothing may stay behind (windows, tooltips; a decode the
// close left running frees its picture; leaks are the sanitizers').

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/app/SlideTestSupport.h"

using namespace slidetest;

TEST(SlideStress, ShowsClosedAtAnyMomentEndCleanly) {
  headless::SetScreenSize(320, 240);
  PictureFolder folder;
  std::string large = folder.Path("large.jpg");
  ASSERT_TRUE(WritePicture(large, 2400, 1600, 0, B_JPEG_FORMAT, true));
  std::vector<std::string> paths = {large, folder.Png("a.png", 64, 48, kRed), folder.Path("missing.png"),
                                    folder.Png("b.png", 48, 64, kBlue)};

  std::mt19937 random(12345);
  for (int round = 0; round < 24; round++) {
    const long mode = round % 3;
    SCOPED_TRACE("round " + std::to_string(round) + ", mode " + std::to_string(mode));
    SlideWnd* w = new SlideWnd(319, 239, PathList(paths), mode, 0.0f);
    const BMessenger show(nullptr, LooperOf(w));
    // Let the show get somewhere: into the large decode, or past it.
    snooze(std::uniform_int_distribution<int>(0, 250000)(random));
    if (mode == 2 && round % 2 == 0) {
      // A single-picture window over the sheet, closed with it.
      headless::MouseDown(w, BPoint(80, 60));
      headless::MouseUp(w, BPoint(80, 60));
    } else if (mode == 1) {
      headless::MouseDown(w, BPoint(10, 10), round % 2 ? B_PRIMARY_MOUSE_BUTTON : B_SECONDARY_MOUSE_BUTTON);
    }
    if (round % 2 == 0) {
      headless::KeyDown(w, "\x1b");
    } else {
      CloseWindow(w);
    }
    ASSERT_TRUE(headless::WaitUntil([&] { return !WindowExists(w); }, 20000000)) << "the show did not close";
    for (SlideWnd* other : SlideWindows())
      CloseWindow(other);
    ASSERT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }, 20000000))
      << "windows stayed behind";
    ASSERT_TRUE(headless::WaitUntil([&] { return !show.IsValid(); }, 20000000)) << "the show's looper stayed behind";
  }
}
