/*
 * Restores, constrains and saves a window's frame, and manages the file panels with their filters.
 * Both constructors end in FinishConstruct, where the order matters: the saved frame is applied
 * first, then pulled onto the screen, and the status bar is laid out last from the resulting
 * bounds. A closing panel reports back with B_CANCEL, which MessageReceived matches by pointer and
 * hands to ClosePanel.
 */
#include "toolkit/TWindow.h"

#include <string>

#include "platform/interface/BMenuBar.h"
#include "platform/interface/BScreen.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFilePanel.h"
#include "platform/storage/BPath.h"
#include "platform/storage/BRefFilter.h"
#include "toolkit/PanelFolder.h"
#include "toolkit/TPreferences.h"
#include "toolkit/TStatusBar.h"

TWindow::TWindow(const char* name, bool constrain, BRect frame, const char* title, window_type type,
                 uint32 flags, bool statusBar, uint32 workspace)
  : BWindow(frame, title, type, flags | B_ASYNCHRONOUS_CONTROLS, workspace) {
  FinishConstruct(name, constrain, statusBar);
}

TWindow::TWindow(const char* name, bool constrain, BRect frame, const char* title, window_look look,
                 window_feel feel, uint32 flags, bool statusBar, uint32 workspace)
  : BWindow(frame, title, look, feel, flags | B_ASYNCHRONOUS_CONTROLS, workspace) {
  FinishConstruct(name, constrain, statusBar);
}

TWindow::~TWindow() {
  // The menu bar and the status bar are child views and go with the
  // window. A panel goes before its filter, which it may still be using.
  delete fSaveImagePanel;
  delete fOpenPanel;
  delete fSavePanel;
  delete fOpenFilter;
  delete fSaveFilter;
}

void TWindow::FinishConstruct(const char* name, bool constrain, bool statusBar) {
  // These members have no initialisers, and the destructor and MessageReceived rely on null
  // meaning "no panel".
  fMenuBar = nullptr;
  fSaveImagePanel = nullptr;
  fOpenPanel = nullptr;
  fSavePanel = nullptr;
  fOpenFilter = nullptr;
  fSaveFilter = nullptr;
  if (name != nullptr) {
    fName = name;
    MString key(name);
    key += "_pos";
    BRect saved;
    // Without a saved frame the one given to the constructor stands.
    if (gPrefs != nullptr && gPrefs->GetRect(key, &saved) == B_OK) {
      MoveTo(saved.left, saved.top);
      ResizeTo(saved.right - saved.left, saved.bottom - saved.top);
    }
  }
  if (constrain)
    ConstrainPosition();
  if (statusBar) {
    BRect r = Bounds();
    // Both edges count as pixels, so 13 less gives 14 rows: 286 to 299 when the bottom is 299.
    r.top = r.bottom - 13;
    fStatusBar = new TStatusBar(r);
    AddChild(fStatusBar);
  } else {
    fStatusBar = nullptr;
  }
}

void TWindow::MessageReceived(BMessage* message) {
  if (message->what != B_CANCEL) {
    BWindow::MessageReceived(message);
    return;
  }
  void* source = nullptr;
  if (message->FindPointer("source", &source) != B_OK)
    return;
  // A panel-closed message whose source is none of this window's panels is
  // dropped.
  if (source == nullptr)
    return;
  // A null source must not get this far: it would equal the member of a panel that is not open,
  // and ClosePanel would be called without a panel.
  if (source == fSaveImagePanel) {
    ClosePanel(&fSaveImagePanel, nullptr);
  } else if (source == fOpenPanel) {
    ClosePanel(&fOpenPanel, &fOpenFilter);
  } else if (source == fSavePanel) {
    ClosePanel(&fSavePanel, &fSaveFilter);
  }
}

// The folder is recorded while the panel still exists, and the filter goes after the panel that
// uses it. Clearing the caller's members lets ShowPanel make a new panel and keeps the destructor
// from deleting the old one again.
void TWindow::ClosePanel(BFilePanel** panel, BRefFilter** filter) {
  RememberPanelFolder(*panel);
  delete *panel;
  *panel = nullptr;
  if (filter != nullptr) {
    delete *filter;
    *filter = nullptr;
  }
}

void TWindow::OpenPanel(BRefFilter* filter, bool modal) {
  ShowPanel(false, &fOpenPanel, &fOpenFilter, filter, modal);
}

void TWindow::SavePanel(BRefFilter* filter, bool modal) {
  ShowPanel(true, &fSavePanel, &fSaveFilter, filter, modal);
}

void TWindow::ShowPanel(bool save, BFilePanel** panel, BRefFilter** kept, BRefFilter* filter,
                        bool modal) {
  // While the panel exists, modal has no effect either, since it is only passed at creation.
  if (*panel == nullptr) {
    *kept = filter;
    BMessenger target(this);
    *panel = new BFilePanel(save ? B_SAVE_PANEL : B_OPEN_PANEL, &target, nullptr, 0, false, nullptr, filter, modal, true);
  } else {
    // The panel keeps the filter it was made with.
    delete filter;
  }
  // This runs for an existing panel too, so it also moves to the folder remembered last.
  OpenAtRememberedFolder(*panel);
  (*panel)->Show();
}

// Only the top left corner is constrained, and the size stays as it was. On a screen from 0 to
// 1023, a left edge of -20 becomes 8 and one of 1000 becomes 959, while the right side may still
// reach past the screen.
void TWindow::ConstrainPosition() {
  BRect s = BScreen(this).Frame();
  BRect f = Frame();
  if (s.left + 8 > f.left)
    f.OffsetTo(s.left + 8, f.top);
  if (s.top + 8 > f.top)
    f.OffsetTo(f.left, s.top + 8);
  if (s.right - 64 < f.left)
    f.OffsetTo(s.right - 64, f.top);
  if (s.bottom - 64 < f.top)
    f.OffsetTo(f.left, s.bottom - 64);
  MoveTo(f.left, f.top);
  ResizeTo(f.Width(), f.Height());
}

void TWindow::ConstrainSize() {
  BRect s = BScreen(this).Frame();
  BRect f = Frame();
  if (f.Width() > s.Width() - 64)
    ResizeTo(s.Width() - 64, f.Height());
  // The frame is read again so that the height step keeps a width just reduced.
  f = Frame();
  if (f.Height() > s.Height() - 64)
    ResizeTo(f.Width(), s.Height() - 64);
}

void TWindow::CenterWindow() {
  BRect s = BScreen(this).Frame();
  BRect f = Frame();
  MoveTo(s.left + s.Width() * 0.5f - f.Width() * 0.5f, s.top + s.Height() * 0.5f - f.Height() * 0.5f);
}

// Leaves out the rows of both bars: a menu bar ending at 19 gives top 20, a status bar starting at
// 286 gives bottom 285.
BRect TWindow::GetUseableRect() {
  BRect r = Bounds();
  if (fMenuBar != nullptr)
    r.top = fMenuBar->Frame().bottom + 1;
  if (fStatusBar != nullptr)
    r.bottom = fStatusBar->Frame().top - 1;
  return r;
}

void TWindow::SavePrefs() {
  if (fName.IsEmpty() || gPrefs == nullptr)
    return;
  MString key(fName);
  key += "_pos";
  // This changes only the store in memory; the file is written when the store is destroyed.
  gPrefs->SetRect(key, Frame());
}

void TWindow::SetStatusBar(const char* text) {
  if (fStatusBar != nullptr)
    fStatusBar->SetLabel(text);
}
