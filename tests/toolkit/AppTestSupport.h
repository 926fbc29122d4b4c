#pragma once

// Shared pieces of the application base's tests: a private environment per
// test (settings, runtime, data and type folders), an application that
// runs functions on its own thread, and a driver thread that works the
// application while the test's main thread is inside Run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/app/BMessage.h"
#include "tests/platform/interface/WindowTestSupport.h"
#include "tests/platform/storage/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/TApplication.h"
#include "toolkit/TPreferences.h"

inline constexpr uint32 kCallOnApp = 'call';

// Points every folder the application uses into a fresh temporary folder.
class AppEnvironment {
public:
  AppEnvironment()
  {
    for (const char* sub : {"config", "runtime", "data", "system"})
      create_directory((fTemp / sub).c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (fTemp / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (fTemp / "runtime").c_str(), 1);
    setenv("XDG_DATA_HOME", (fTemp / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (fTemp / "system").c_str(), 1);
  }
  bool Valid() const { return fTemp.Valid(); }
  std::string operator/(const std::string& leaf) const { return fTemp / leaf; }
  const TempFolder& Folder() const { return fTemp; }

private:
  TempFolder fTemp;
};

inline std::string TestSignature(const char* what)
{
  return std::string("application/x-vnd.ziv-test-") + what + "-" + std::to_string(getpid());
}

// Runs functions posted to it on its own thread and notes ReadyToRun.
class TestApp : public TApplication {
public:
  explicit TestApp(const std::string& signature, const char* prefsFile = "ziv_test_app_prefs")
    : TApplication(signature.c_str(), prefsFile)
  {
  }

  void ReadyToRun() override { fReady = true; }

  void MessageReceived(BMessage* message) override
  {
    if (message->what == kCallOnApp) {
      void* call = nullptr;
      if (message->FindPointer("call", &call) == B_OK)
        (*static_cast<std::function<void()>*>(call))();
      return;
    }
    TApplication::MessageReceived(message);
  }

  // Runs fn on the application's thread and waits for it.
  bool OnApp(const std::function<void()>& fn)
  {
    std::atomic<bool> done{false};
    std::function<void()> call = [&] {
      fn();
      done = true;
    };
    BMessage message(kCallOnApp);
    message.AddPointer("call", &call);
    if (PostMessage(&message) != B_OK)
      return false;
    return testwait::WaitUntil([&] { return done.load(); }, 30000000);
  }

  BFilePanel* OpenPanelMember() const { return fOpenPanel; }
  BFilePanel* SavePanelMember() const { return fSavePanel; }
  BRefFilter* OpenFilterMember() const { return fOpenFilter; }
  int32 StringCount() const { return fStringCount; }

  std::atomic<bool> fReady{false};
};

// Runs the application's loop on the calling (main) thread while driver
// works it from another; the application is asked to quit when the driver
// returns.
inline void RunWhile(TestApp& app, const std::function<void()>& driver)
{
  std::thread thread([&] {
    driver();
    app.PostMessage(B_QUIT_REQUESTED);
  });
  app.Run();
  thread.join();
}
