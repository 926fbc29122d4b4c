// The application object on the headless display: documents opened from
// outside (playlists go to the setup window, pictures alone change
// nothing), the About box, the playlist type's registration, a second
// launch handing its playlist to the running program, and the program
// refusing to start without a display.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "platform/interface/BButton.h"
#include "platform/storage/BMimeType.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/interface/ControlTestSupport.h"

extern char** environ;

using namespace apptest;

namespace {

struct Outcome {
  bool exited = false;
  int status = -1;
  std::string errors;
};

// Runs the real program with extra (or removed: value null) environment
// variables and waits for it to end, up to timeout.
Outcome RunProgram(const std::vector<std::string>& args, const std::vector<std::pair<const char*, const char*>>& env,
                   bigtime_t timeout = 30000000) {
  // No session bus here: without an address libdbus (which SDL opens)
  // forks dbus-launch, and that child of a sanitized program can hang in
  // the allocator before it execs, keeping the program's sockets open
  // (XvfbSession.h does the same for the Xvfb tests).
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; e++) {
    std::string var = *e;
    bool replaced = false;
    for (const auto& [name, value] : env)
      replaced = replaced || var.rfind(std::string(name) + "=", 0) == 0;
    if (!replaced)
      vars.push_back(var);
  }
  for (const auto& [name, value] : env)
    if (value != nullptr)
      vars.push_back(std::string(name) + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& v : vars)
    envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> all = {ZIV_EXECUTABLE};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  Outcome out;
  if (pipe(pipeFds) != 0)
    return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return out;
  }
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  const bigtime_t end = system_time() + timeout;
  int status = 0;
  for (;;) {
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
      out.errors.append(buffer, static_cast<size_t>(n));
    if (waitpid(pid, &status, WNOHANG) == pid) {
      out.exited = true;
      break;
    }
    if (system_time() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    snooze(10000);
  }
  close(pipeFds[0]);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

class Application : public ::testing::Test {
protected:
  void SetUp() override {
    headless::SetScreenSize(1024, 768);
    ASSERT_TRUE(fEnv.Valid());
    fRed = fPictures.Png("red.png", 40, 30, slidetest::kRed);
    fBlue = fPictures.Png("blue.png", 40, 30, slidetest::kBlue);
  }

  AppEnvironment fEnv;
  PictureFolder fPictures;
  std::string fRed, fBlue;
};

}  // namespace

TEST_F(Application, RegistersThePlaylistTypeWithItsDescription) {
  Zivezerez app;
  BMimeType type(gListMimeType);
  char description[B_MIME_TYPE_LENGTH] = "";
  ASSERT_EQ(type.GetShortDescription(description), B_OK);
  EXPECT_STREQ(description, "Vistrola Playlist");
}

TEST_F(Application, OpenedPlaylistsReachTheSetupWindowAndPicturesAloneChangeNothing) {
  const std::string list = WritePlaylistFile(fPictures.Path("opened.list"), {fBlue, "/elsewhere/x.png"});
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    BMessage pictures = RefsMessage(B_REFS_RECEIVED, {fRed, fBlue});
    app.PostMessage(&pictures);
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_TRUE(PathsOf(w).empty());

    // Another window has the focus; the playlist brings the list back.
    auto* other = new BWindow(BRect(300, 300, 400, 400), "other", B_TITLED_WINDOW, 0);
    other->Show();
    ASSERT_TRUE(headless::WaitUntil([&] { return headless::FocusedWindow() == other->NativeWindow(); }));
    // All refs reach the list, last first: blue, then the playlist, which
    // replaces it, then red.
    BMessage mixed = RefsMessage(B_REFS_RECEIVED, {fRed, list, fBlue});
    app.PostMessage(&mixed);
    ASSERT_TRUE(WaitForPaths(w, {fBlue, "/elsewhere/x.png", fRed}));
    EXPECT_TRUE(headless::WaitUntil([&] { return headless::FocusedWindow() == w->NativeWindow(); }));
    CloseWindow(other);

    // Two playlists: the message goes to the window twice, with the result
    // of once (the first ref's playlist replaces what came before it).
    Drop(w, {fBlue});
    BMessage two = RefsMessage(B_REFS_RECEIVED, {list, fRed, list});
    app.PostMessage(&two);
    ASSERT_TRUE(WaitForPaths(w, {fBlue, "/elsewhere/x.png"}));
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(PathsOf(w), (std::vector<std::string>{fBlue, "/elsewhere/x.png"}));
  });
}

TEST_F(Application, AboutShowsOneAlertTitledWithTheProgramsName) {
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    // File > About posts the request to the application.
    w->PostMessage(B_ABOUT_REQUESTED);
    BAlert* alert = nullptr;
    ASSERT_TRUE(headless::WaitUntil([&] { return (alert = ShownAlert()) != nullptr; }));
    ASSERT_TRUE(headless::WaitUntil([&] {
      BRect frame;
      bool shown = false;
      return headless::NativeState(alert, &frame, &shown) && shown;
    }));
    Locked(alert, [&] {
      EXPECT_STREQ(alert->Title(), "Zivezerez");
      EXPECT_EQ(alert->Type(), B_INFO_ALERT);
      EXPECT_NE(alert->ButtonAt(0), nullptr);
      EXPECT_EQ(alert->ButtonAt(1), nullptr);
      if (alert->ButtonAt(0) != nullptr) {
        EXPECT_STREQ(alert->ButtonAt(0)->Label(), "OK");
      }
      const std::string text = alert->Text();
      EXPECT_NE(text.find("Zivezerez"), std::string::npos) << text;
      EXPECT_NE(text.find("1.0"), std::string::npos) << text;
    });
    Screenshot(alert, "about");
    EXPECT_EQ(WindowsOf<BAlert>().size(), 1u);
    headless::KeyDown(alert, "\n");
    EXPECT_TRUE(headless::WaitUntil([] { return WindowsOf<BAlert>().empty(); }));
  });
}

TEST_F(Application, ASecondLaunchHandsItsPlaylistToTheRunningProgram) {
  const std::string list = WritePlaylistFile(fPictures.Path("handed over.list"), {fRed, fBlue});
  Zivezerez app;
  RunApp(app, [&](SetupWnd* w) {
    Drop(w, {fBlue});
    ASSERT_TRUE(WaitForPaths(w, {fBlue}));
    // The same user's runtime folder, so the same single-launch socket.
    Outcome second = RunProgram({list}, {{"ZIV_DISPLAY", "headless"}});
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_TRUE(WaitForPaths(w, {fRed, fBlue}));
    EXPECT_EQ(WindowsOf<SetupWnd>().size(), 1u);
  });
}

TEST(Program, WithoutADisplayItSaysSoAndFails) {
  Outcome run =
    RunProgram({}, {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"ZIV_DISPLAY", nullptr}}, 30000000);
  ASSERT_TRUE(run.exited);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("display"), std::string::npos) << run.errors;

  // A display that cannot be opened is no better.
  run = RunProgram({}, {{"DISPLAY", ":9999"}, {"WAYLAND_DISPLAY", nullptr}, {"ZIV_DISPLAY", nullptr}}, 30000000);
  ASSERT_TRUE(run.exited);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find(":9999"), std::string::npos) << run.errors;
}
