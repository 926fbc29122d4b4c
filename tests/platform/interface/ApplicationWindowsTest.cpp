// B_QUIT_REQUESTED to the application closes every window before Run
// returns. A binary of its own: the application object is the process's.

#include <gtest/gtest.h>

#include "platform/app/BApplication.h"
#include "tests/platform/interface/WindowTestSupport.h"

TEST(ApplicationWindows, QuitRequestedClosesEveryWindow) {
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
  EXPECT_EQ(app.CountWindows(), 3);
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
  EXPECT_EQ(asked.load(), 3);
  EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }));
  EXPECT_EQ(app.CountWindows(), 0);
}
