// B_QUIT_REQUESTED to the application closes every window, shown or not,
// before Run returns. A binary of its own: the application object is the process's.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/app/BApplication.h"
#include "tests/platform/interface/WindowTestSupport.h"

TEST(ApplicationWindows, QuitRequestedClosesEveryWindowShownOrNot) {
  status_t error = B_OK;
  BApplication app("application/x-vnd.ziv-interface-windows-test", &error);
  ASSERT_EQ(error, B_OK);
  std::atomic<int> asked{0};
  class Counted : public BWindow {
  public:
    Counted(std::atomic<int>* asked, float x)
      : BWindow(BRect(x, 0, x + 49, 49), "counted", B_TITLED_WINDOW, 0), fAsked(asked) {}
    bool QuitRequested() override {
      (*fAsked)++;
      return true;
    }
    std::atomic<int>* fAsked;
  };
  for (int i = 0; i < 3; i++)
    (new Counted(&asked, i * 60))->Show();
  // A panel built but never shown has no thread of its own yet.
  new Counted(&asked, 200);
  EXPECT_EQ(app.CountWindows(), 4);
  app.PostMessage(B_QUIT_REQUESTED);
  // Ends a Run that hangs, so that the test fails instead of timing out.
  std::atomic<bool> returned{false}, forced{false};
  std::thread watchdog([&] {
    if (!headless::WaitUntil([&] { return returned.load(); }, 10000000)) {
      forced = true;
      app.Quit();
    }
  });
  app.Run();
  returned = true;
  watchdog.join();
  EXPECT_FALSE(forced) << "Run did not return while a window was never shown";
  EXPECT_EQ(asked.load(), 4);
  EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }));
  EXPECT_EQ(app.CountWindows(), 0);
}
