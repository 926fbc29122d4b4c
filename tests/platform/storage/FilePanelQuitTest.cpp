// Quitting the application while file panels are about: one up, one
// asking whether to replace a file, one hidden after use and one never
// shown. Run must return with every window gone. A binary of its own: the
// application object is the process's.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/app/BApplication.h"
#include "tests/platform/storage/FilePanelTestSupport.h"
#include "tests/platform/storage/TempFolder.h"

TEST(FilePanelQuit, TheApplicationQuitsWhateverItsPanelsAreDoing) {
  headless::SetScreenSize(1024, 768);
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_TRUE(folder.Write("taken.png", "x"));
  status_t error = B_OK;
  BApplication app("application/x-vnd.ziv-file-panel-quit-test", &error);
  ASSERT_EQ(error, B_OK);
  PanelTarget* target = NewTarget();
  BMessenger messenger(target);
  entry_ref start = FolderRefOf(RealPath(folder.Path()));

  auto* up = new BFilePanel(B_OPEN_PANEL, &messenger, &start);
  auto* asking = new BFilePanel(B_SAVE_PANEL, &messenger, &start);
  auto* hidden = new BFilePanel(B_OPEN_PANEL, &messenger, &start);
  auto* never = new BFilePanel(B_SAVE_PANEL, &messenger, &start);
  up->Show();
  hidden->Show();
  hidden->Hide();
  asking->SetSaveText("taken.png");
  asking->Show();
  ASSERT_TRUE(headless::WaitUntil([&] { return asking->Window() != nullptr && asking->Window()->FramesShown() > 0; }));
  headless::KeyDown(asking->Window(), "\n");
  ASSERT_NE(WaitForAlert(), nullptr);

  // A hang is reported, not waited out by the test's own time-out.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    if (!headless::WaitUntil([&] { return done.load(); }, 60000000)) {
      std::fprintf(stderr, "the application did not quit\n");
      std::abort();
    }
  });
  app.PostMessage(B_QUIT_REQUESTED);
  app.Run();
  done = true;
  watchdog.join();

  EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }));
  EXPECT_EQ(app.CountWindows(), 0);
  EXPECT_FALSE(up->IsShowing());
  EXPECT_EQ(up->Window(), nullptr);
  // Their owner deletes them after the loop, as an application does.
  delete up;
  delete asking;
  delete hidden;
  delete never;
}
