#pragma once

// Shared pieces of the application's tests on the headless display: a
// private environment per test (settings, runtime, data folders), the real
// application object run on the main thread while a driver thread works it
// as a user would, and reading the setup window's list under its lock.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Identity.h"
#include "app/SetupWnd.h"
#include "app/SlideList.h"
#include "app/SlideWnd.h"
#include "app/Zivezerez.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BAlert.h"
#include "platform/interface/BStringItem.h"
#include "platform/storage/BEntry.h"
#include "tests/app/SlideTestSupport.h"
#include "tests/platform/storage/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "toolkit/TPreferences.h"

namespace apptest {

using slidetest::PictureFolder;

// Points every folder the application uses into a fresh temporary folder,
// so that settings, the single-launch socket and the type database are
// the test's own.
class AppEnvironment {
public:
  AppEnvironment() {
    for (const char* sub : {"config", "runtime", "data", "system"})
      mkdir((fTemp / sub).c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (fTemp / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (fTemp / "runtime").c_str(), 1);
    setenv("XDG_DATA_HOME", (fTemp / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (fTemp / "system").c_str(), 1);
  }
  bool Valid() const { return fTemp.Valid(); }
  std::string operator/(const std::string& leaf) const { return fTemp / leaf; }

private:
  TempFolder fTemp;
};

// The setup window once it is built and on the display (the window is
// known from its first moment of construction on).
// Windows are looked at through the registry: one may be quitting on its
// own thread meanwhile, and a pointer from AllWindows could then be freed
// before its type is read.
inline SetupWnd* FindSetup() {
  std::vector<BWindow*> setups = BWindow::WindowsWhere([](BWindow* w) { return dynamic_cast<SetupWnd*>(w) != nullptr; });
  if (setups.empty())
    return nullptr;
  auto* setup = static_cast<SetupWnd*>(setups.front());
  BRect frame;
  bool shown = false;
  return headless::NativeState(setup, &frame, &shown) && shown ? setup : nullptr;
}

// The windows of type T. Their types are told while none can go: a window
// quitting meanwhile would otherwise be looked at after it was deleted.
template <typename T>
std::vector<T*> WindowsOf() {
  std::vector<T*> out;
  for (BWindow* w : BWindow::WindowsWhere([](BWindow* w) { return dynamic_cast<T*>(w) != nullptr; }))
    out.push_back(static_cast<T*>(w));
  return out;
}

// Runs the application's loop on this (the main) thread while driver works
// it from another, given the setup window once it is up. The application
// is asked to quit when the driver returns; a loop that does not end is
// ended, and the test fails.
inline void RunApp(Zivezerez& app, const std::function<void(SetupWnd*)>& driver, bool quitAfter = true) {
  std::atomic<bool> returned{false}, forced{false};
  std::thread thread([&] {
    SetupWnd* setup = nullptr;
    EXPECT_TRUE(headless::WaitUntil([&] { return (setup = FindSetup()) != nullptr; }, 10000000));
    if (setup != nullptr) {
      EXPECT_TRUE(headless::WaitForIdle());
      driver(setup);
    }
    if (quitAfter)
      app.PostMessage(B_QUIT_REQUESTED);
    if (!headless::WaitUntil([&] { return returned.load(); }, 30000000)) {
      forced = true;
      app.Quit();
    }
  });
  app.Run();
  returned = true;
  thread.join();
  EXPECT_FALSE(forced) << "the application did not quit";
  EXPECT_TRUE(headless::WaitUntil([] { return BWindow::AllWindows().empty(); }, 10000000));
}

// The entries' shown names and kept paths, read under the window's lock.
struct Entries {
  std::vector<std::string> names, paths;
  std::vector<int32> selected;
};

inline Entries EntriesOf(SetupWnd* w) {
  Entries e;
  if (!w->Lock())
    return e;
  SlideList* list = w->List();
  for (int32 i = 0; i < list->CountItems(); i++) {
    e.names.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
    if (list->IsItemSelected(i))
      e.selected.push_back(i);
  }
  for (int32 i = 0; i < list->Paths().CountItems(); i++)
    e.paths.push_back(static_cast<BStringItem*>(list->Paths().ItemAt(i))->Text());
  w->Unlock();
  return e;
}

inline std::vector<std::string> PathsOf(SetupWnd* w) { return EntriesOf(w).paths; }

// Waits until the list holds exactly these paths; names must be their
// leaves.
inline bool WaitForPaths(SetupWnd* w, const std::vector<std::string>& paths, bigtime_t timeout = 10000000) {
  const bool ok = headless::WaitUntil([&] { return PathsOf(w) == paths; }, timeout);
  Entries e = EntriesOf(w);
  EXPECT_EQ(e.names.size(), e.paths.size());
  for (size_t i = 0; i < e.names.size() && i < e.paths.size(); i++)
    EXPECT_EQ(e.names[i], e.paths[i].substr(e.paths[i].rfind('/') + 1));
  return ok;
}

// A point inside the list, in the window's coordinates.
inline BPoint ListPoint(SetupWnd* w, float y = 20) {
  BPoint p;
  if (w->Lock()) {
    BRect frame = w->List()->Frame();
    p = w->List()->Parent()->ConvertToScreen(BPoint(frame.left + 20, frame.top + y));
    p = w->ConvertFromScreen(p);
    w->Unlock();
  }
  return p;
}

// Files dropped on the list, as the display delivers a drop.
inline void Drop(SetupWnd* w, const std::vector<std::string>& paths) { headless::Drop(w, ListPoint(w), paths); }

// A playlist file with the type, written as the program writes it.
inline std::string WritePlaylistFile(const std::string& path, const std::vector<std::string>& entries) {
  std::string bytes;
  for (const std::string& e : entries)
    bytes += e + "\n";
  FILE* f = std::fopen(path.c_str(), "w");
  EXPECT_NE(f, nullptr) << path;
  if (f != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  TApplication::SetType(path.c_str(), gListMimeType);
  return path;
}

inline BMessage RefsMessage(uint32 what, const std::vector<std::string>& paths) {
  BMessage m(what);
  for (const std::string& p : paths) {
    entry_ref ref;
    BEntry(p.c_str()).GetRef(&ref);
    m.AddRef("refs", &ref);
  }
  return m;
}

// The one alert that is up, or null.
inline BAlert* ShownAlert() {
  std::vector<BAlert*> alerts = WindowsOf<BAlert>();
  return alerts.size() == 1 ? alerts[0] : nullptr;
}

}  // namespace apptest
