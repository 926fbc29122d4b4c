// The window itself: building and closing it, showing and hiding, its
// properties and its tree of views. The other parts are in
// WindowRegistry.cpp (every window), WindowSink.cpp (display events to
// messages), WindowInput.cpp (input to views), WindowGeometry.cpp (frame
// and conversions) and WindowBackingStore.cpp (drawing and presenting).

#include "platform/interface/BWindow.h"

#include <algorithm>
#include <cmath>

#include "platform/app/BApplication.h"
#include "platform/interface/BButton.h"
#include "platform/display/DisplayServer.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/MenuTracker.h"
#include "platform/interface/WindowPrivate.h"
#include "platform/interface/WindowRegistry.h"
#include "platform/interface/WindowSink.h"

using namespace window_private;

namespace {

struct TypeLook {
  window_type type;
  window_look look;
  window_feel feel;
};

constexpr TypeLook kTypes[] = {
  {B_UNTYPED_WINDOW, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL},
  {B_TITLED_WINDOW, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL},
  {B_MODAL_WINDOW, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL},
  {B_DOCUMENT_WINDOW, B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL},
  {B_BORDERED_WINDOW, B_BORDERED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL},
  {B_FLOATING_WINDOW, B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL},
};

}  // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
  : BLooper(title) {
  TypeLook tl = kTypes[1];
  for (const TypeLook& t : kTypes)
    if (t.type == type)
      tl = t;
  fType = type;
  Init(frame, title, tl.look, tl.feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
  : BLooper(title) {
  fType = B_UNTYPED_WINDOW;
  for (const TypeLook& t : kTypes)
    if (t.look == look && t.feel == feel)
      fType = t.type;
  Init(frame, title, look, feel, flags, workspace);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspace) {
  fTitle = title != nullptr ? title : "";
  fLook = look;
  fFeel = feel;
  fFlags = flags;
  fWorkspaces = workspace;
  frame.left = std::round(frame.left);
  frame.top = std::round(frame.top);
  frame.right = std::max(frame.left, std::round(frame.right));
  frame.bottom = std::max(frame.top, std::round(frame.bottom));
  fFrame = frame;
  fFrameSeen = frame;

  fRoot = new BView(Bounds(), "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
  fRoot->fViewColor = ui_color(B_PANEL_BACKGROUND_COLOR);
  fRoot->SetOwner(this, nullptr);
  fRoot->SetNextHandler(this);

  display::WindowSpec spec;
  spec.frame = frame;
  spec.title = fTitle;
  spec.decorated = look != B_BORDERED_WINDOW_LOOK && look != B_NO_BORDER_WINDOW_LOOK;
  spec.resizable = spec.decorated && !(flags & B_NOT_RESIZABLE);
  spec.floating = IsFloating(feel) || IsModal(feel);
  spec.avoidFocus = (flags & B_AVOID_FOCUS) != 0;
  spec.tooltip = look == B_NO_BORDER_WINDOW_LOOK && spec.floating && spec.avoidFocus;
  fSink = std::make_unique<Sink>(this);
  fNative = display::DisplayServer::Get().CreateWindow(spec, fSink.get());
  // After asking for the native window, which the display makes on its own
  // thread meanwhile: a screen-sized store takes milliseconds to allocate.
  ResizeStore(static_cast<int32>(frame.Width()) + 1, static_cast<int32>(frame.Height()) + 1);
  fDirty = Bounds();

  window_registry::Add(this);
  if (be_app != nullptr)
    be_app->RegisterWindow(this, this);
}

BWindow::~BWindow() {
  if (!fQuitDone) {
    // Not closed by Quit (a window deleted before it ever ran): close the
    // native window and unregister here.
    fQuitDone = true;
    display::DisplayServer::Get().DestroyWindow(fNative);
    if (be_app != nullptr)
      be_app->UnregisterWindow(this);
    window_registry::Remove(this);
  }
  if (fShowLevel <= 0 && IsModal(fFeel))
    window_registry::ModalShown()--;
  fFocus = fMouseView = fMouseDownView = nullptr;
  fDefaultButton = nullptr;
  BView* root = fRoot;
  fRoot = nullptr;
  root->SetOwner(nullptr, nullptr);
  delete root;
}

void BWindow::Quit() {
  if (!fQuitDone) {
    fQuitDone = true;
    // From here on no input reaches this window: DestroyWindow returns only
    // once the display no longer calls the sink.
    display::DisplayServer::Get().DestroyWindow(fNative);
    if (fShowLevel <= 0 && IsModal(fFeel)) {
      window_registry::ModalShown()--;
      fShowLevel = 1;
    }
    if (be_app != nullptr)
      be_app->UnregisterWindow(this);
    window_registry::Remove(this);
  }
  BLooper::Quit();
}

bool BWindow::QuitRequested() {
  return true;
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}

void BWindow::MessageReceived(BMessage* message) {
  BLooper::MessageReceived(message);
}

void BWindow::Show() {
  bool wasHidden = fShowLevel > 0;
  fShowLevel--;
  if (!wasHidden || fShowLevel > 0)
    return;
  if (IsModal(fFeel))
    window_registry::ModalShown()++;
  fShowPending = true;
  ChangedAll();
  fDirty = Bounds();
  if (!fStarted) {
    fStarted = true;
    Run();
  }
  // The first frame is drawn on the window's thread, and the native window
  // appears with it.
  if (!fWakePosted.exchange(true))
    PostMessage(kWake);
}

void BWindow::Hide() {
  fShowLevel++;
  if (fShowLevel != 1)
    return;
  if (fMenuTracking != nullptr)
    fMenuTracking->Cancel();
  if (IsModal(fFeel))
    window_registry::ModalShown()--;
  fShowPending = false;
  display::DisplayServer::Get().ShowWindow(fNative, false);
}

bool BWindow::IsHidden() const {
  return fShowLevel > 0;
}

void BWindow::Activate(bool active) {
  if (active && !IsHidden())
    display::DisplayServer::Get().ActivateWindow(fNative);
}

void BWindow::SetTitle(const char* title) {
  fTitle = title != nullptr ? title : "";
  SetName(fTitle.c_str());
  display::DisplayServer::Get().SetTitle(fNative, fTitle);
}

void BWindow::AddChild(BView* child, BView* before) {
  fRoot->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child) {
  return fRoot->RemoveChild(child);
}

int32 BWindow::CountChildren() const {
  return fRoot->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const {
  return fRoot->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const {
  return fRoot->FindView(name);
}

BView* BWindow::FindView(BPoint where) const {
  if (!Bounds().Contains(where))
    return nullptr;
  return fRoot->ViewAt(where);
}

void BWindow::SetFocus(BView* view) {
  if (view == fFocus)
    return;
  BView* old = fFocus;
  fFocus = view;
  // The old focus hears of it (a text field hides its caret, a control its
  // ring); it is no longer the focus, so this does not come back here.
  if (old != nullptr)
    old->MakeFocus(false);
}

void BWindow::SetDefaultButton(BButton* button) {
  if (button == fDefaultButton)
    return;
  BButton* old = fDefaultButton;
  fDefaultButton = button;
  // Each button keeps its own flag for drawing; these calls find the window
  // already set and so do not come back here.
  if (old != nullptr)
    old->MakeDefault(false);
  if (button != nullptr)
    button->MakeDefault(true);
}

void BWindow::ViewRemoved(BView* view) {
  auto inside = [view](BView* v) {
    for (; v != nullptr; v = v->fParent)
      if (v == view)
        return true;
    return false;
  };
  if (inside(fFocus))
    fFocus = nullptr;
  if (inside(fMouseView))
    fMouseView = nullptr;
  if (inside(fMouseDownView))
    fMouseDownView = nullptr;
}
