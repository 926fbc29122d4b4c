#pragma once

// Shared pieces of the file panel tests: a target window that records
// what panels send, and the panel window's parts found by name.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/interface/BAlert.h"
#include "platform/interface/BListView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/PanelEntryItem.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/BPath.h"
#include "tests/platform/interface/ControlTestSupport.h"
#include "tests/platform/interface/WindowTestSupport.h"

// One message a panel sent, with the fields panels send.
struct PanelResult {
  uint32 what = 0;
  std::vector<entry_ref> refs;
  entry_ref directory;
  bool hasDirectory = false;
  std::string name;
  bool hasName = false;
  void* source = nullptr;
  bool hasSource = false;
  int32 extra = -1;  // the field "extra" of a custom message
};

class PanelTarget : public BWindow {
public:
  PanelTarget() : BWindow(BRect(0, 0, 99, 99), "target", B_TITLED_WINDOW, 0) {}

  void MessageReceived(BMessage* message) override {
    PanelResult r;
    r.what = message->what;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
      r.refs.push_back(ref);
    r.hasDirectory = message->FindRef("directory", &r.directory) == B_OK;
    std::string name;
    r.hasName = message->FindString("name", &name) == B_OK;
    r.name = name;
    r.hasSource = message->FindPointer("source", &r.source) == B_OK;
    r.extra = message->GetInt32("extra", -1);
    std::lock_guard<std::mutex> g(fLock);
    fResults.push_back(r);
  }

  std::vector<PanelResult> Results() {
    std::lock_guard<std::mutex> g(fLock);
    return fResults;
  }
  std::vector<uint32> Codes() {
    std::vector<uint32> codes;
    for (const PanelResult& r : Results())
      codes.push_back(r.what);
    return codes;
  }
  bool WaitForCount(size_t count) {
    return headless::WaitUntil([&] { return Results().size() >= count; });
  }
  void Clear() {
    std::lock_guard<std::mutex> g(fLock);
    fResults.clear();
  }

private:
  std::mutex fLock;
  std::vector<PanelResult> fResults;
};

inline PanelTarget* NewTarget() {
  auto* t = new PanelTarget;
  t->Show();
  return t;
}

// The panel's parts, by the names its window gives them.
inline BListView* FileList(BWindow* w) {
  return dynamic_cast<BListView*>(w->FindView("files"));
}
inline BListView* PlaceList(BWindow* w) {
  return dynamic_cast<BListView*>(w->FindView("places"));
}
inline BTextControl* PathField(BWindow* w) {
  return dynamic_cast<BTextControl*>(w->FindView("path"));
}
inline BTextControl* NameField(BWindow* w) {
  return dynamic_cast<BTextControl*>(w->FindView("name"));
}

// The labels (or real names) of the listed entries, read under the lock.
inline std::vector<std::string> Listed(BWindow* w, bool realNames = false) {
  std::vector<std::string> out;
  if (!w->Lock())
    return out;
  BListView* list = FileList(w);
  for (int32 i = 0; i < list->CountItems(); i++) {
    auto* item = static_cast<PanelEntryItem*>(list->ItemAt(i));
    out.push_back(realNames ? item->Entry().name : item->Entry().label);
  }
  w->Unlock();
  return out;
}

// The centre of row i of a list, in window coordinates (the list scrolled
// to show it first).
inline BPoint RowPoint(BListView* list, int32 i) {
  BWindow* w = list->Window();
  BPoint p;
  if (!w->Lock())
    return p;
  list->ScrollTo(0, 0);
  BRect frame = list->ItemFrame(i);
  if (frame.bottom > list->Bounds().bottom)
    list->ScrollTo(0, frame.top);
  frame = list->ItemFrame(i);
  p = w->ConvertFromScreen(list->ConvertToScreen(BPoint(frame.left + 30, (frame.top + frame.bottom) / 2)));
  w->Unlock();
  return p;
}

inline int32 RowOf(BWindow* w, const std::string& realName) {
  std::vector<std::string> names = Listed(w, true);
  for (size_t i = 0; i < names.size(); i++)
    if (names[i] == realName)
      return static_cast<int32>(i);
  return -1;
}

inline std::string PanelFolder(const BFilePanel& panel) {
  entry_ref ref;
  panel.GetPanelDirectory(&ref);
  BEntry entry(&ref);
  BPath path;
  entry.GetPath(&path);
  return path.Path() != nullptr ? path.Path() : "";
}

// The alert a panel asks with, once it is on the screen; NULL when none
// comes.
inline BAlert* WaitForAlert() {
  BAlert* found = nullptr;
  headless::WaitUntil([&] {
    // Through the registry: a window in the list may be quitting.
    for (BWindow* w : BWindow::WindowsWhere([](BWindow* w) {
           auto* alert = dynamic_cast<BAlert*>(w);
           return alert != nullptr && alert->FramesShown() > 0;
         }))
      found = static_cast<BAlert*>(w);
    return found != nullptr;
  });
  return found;
}

// Whether any alert is up.
inline bool AlertShown() {
  return !BWindow::WindowsWhere([](BWindow* w) { return dynamic_cast<BAlert*>(w) != nullptr; }).empty();
}

// Types text key by key (one UTF-8 character per key).
inline void Type(BWindow* w, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xf0)
      n = 4;
    else if (c >= 0xe0)
      n = 3;
    else if (c >= 0xc0)
      n = 2;
    headless::KeyDown(w, text.substr(i, n));
    i += n;
  }
}

// By the window's display id: the second press may close the panel, and
// its window is gone by the time the release is sent.
inline void DoubleClick(BWindow* w, BPoint where) {
  display::window_id id = w->NativeWindow();
  auto send = [&](display::EventType type, uint32 buttons, int32 clicks) {
    display::DisplayEvent e;
    e.type = type;
    e.window = id;
    e.x = where.x;
    e.y = where.y;
    e.buttons = buttons;
    e.clicks = clicks;
    headless::Inject(e);
  };
  send(display::EventType::MouseDown, 1, 1);
  send(display::EventType::MouseUp, 0, 1);
  send(display::EventType::MouseDown, 1, 2);
  send(display::EventType::MouseUp, 0, 1);
}

inline void ClickView(BWindow* w, const char* name) {
  BPoint where;
  if (w->Lock()) {
    where = CentreInWindow(w->FindView(name));
    w->Unlock();
  }
  Click(w, where);
}

// The ref of an entry of a folder, as a panel sends it.
inline entry_ref RefIn(const std::string& folder, const std::string& name) {
  return entry_ref(folder, name);
}

// A folder path as a ref (the panel's start folder).
inline entry_ref FolderRefOf(const std::string& folder) {
  entry_ref ref;
  BEntry(folder.c_str()).GetRef(&ref);
  return ref;
}

// The folder's real path (the panel shows folders with links resolved).
inline std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string out = real != nullptr ? real : "";
  free(real);
  return out;
}
