#include "platform/interface/BWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/app/BApplication.h"
#include "platform/display/DisplayServer.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/kernel/OS.h"

namespace {

// Private codes the window posts to itself.
enum : uint32 {
  kWake = four_char_code("_zwk"),         // something to redraw or show
  kFrameChanged = four_char_code("_zfr"),  // the window manager moved or resized us
  kMouseExited = four_char_code("_zmx"),
};

// The registry of windows. Never destroyed: window threads may still be
// ending while the process exits.
struct Registry {
  std::mutex lock;
  std::vector<BWindow*> windows;
};
Registry& Windows() {
  static Registry* registry = new Registry;
  return *registry;
}
std::atomic<int32> gModalShown{0};

bool IsModal(window_feel feel) {
  return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL ||
         feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

bool IsFloating(window_feel feel) {
  return feel == B_FLOATING_ALL_WINDOW_FEEL || feel == B_FLOATING_APP_WINDOW_FEEL ||
         feel == B_FLOATING_SUBSET_WINDOW_FEEL;
}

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

entry_ref RefFromPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == 0)
    return entry_ref("/", path.substr(1));
  return entry_ref(path.substr(0, slash), path.substr(slash + 1));
}

}  // namespace

// Turns display events into messages to the window. Runs on the display
// server thread, so it only reads what never changes and posts.
class BWindow::Sink : public display::DisplaySink {
public:
  explicit Sink(BWindow* window) : fWindow(window) {}

  void HandleDisplayEvent(const display::DisplayEvent& e) override {
    using display::EventType;
    switch (e.type) {
      case EventType::MouseDown:
      case EventType::MouseUp:
      case EventType::MouseMoved: {
        uint32 what = e.type == EventType::MouseDown ? B_MOUSE_DOWN
                      : e.type == EventType::MouseUp ? B_MOUSE_UP
                                                     : B_MOUSE_MOVED;
        BMessage m(what);
        m.AddInt64("when", system_time());
        m.AddPoint("where", BPoint(e.x, e.y));
        m.AddInt32("buttons", static_cast<int32>(e.buttons));
        m.AddInt32("modifiers", static_cast<int32>(e.modifiers));
        if (what == B_MOUSE_DOWN)
          m.AddInt32("clicks", e.clicks);
        fWindow->PostMessage(&m);
        return;
      }
      case EventType::MouseExited:
        fWindow->PostMessage(kMouseExited);
        return;
      case EventType::KeyDown:
      case EventType::KeyUp: {
        if (e.bytes.empty())
          return;
        BMessage m(e.type == EventType::KeyDown ? B_KEY_DOWN : B_KEY_UP);
        m.AddInt64("when", system_time());
        m.AddInt32("modifiers", static_cast<int32>(e.modifiers));
        m.AddInt32("key", e.key);
        m.AddInt8("byte", static_cast<int8>(e.bytes[0]));
        m.AddString("bytes", e.bytes);
        m.AddInt32("raw_char", static_cast<uint8>(e.bytes[0]));
        fWindow->PostMessage(&m);
        return;
      }
      case EventType::FilesDropped: {
        BMessage m(B_SIMPLE_DATA);
        int32 count = 0;
        for (const std::string& path : e.paths) {
          if (path.size() < 2 || path[0] != '/')
            continue;
          entry_ref ref = RefFromPath(path);
          if (ref.name.empty())
            continue;
          m.AddRef("refs", &ref);
          count++;
        }
        if (count == 0)
          return;
        BRect f = fWindow->FrameSeen();
        m.SetDropPoint(BPoint(f.left + e.x, f.top + e.y), BPoint(0, 0));
        fWindow->PostMessage(&m);
        return;
      }
      case EventType::CloseRequested:
        if (!(fWindow->fFlags & B_NOT_CLOSABLE))
          fWindow->PostMessage(B_QUIT_REQUESTED);
        return;
      case EventType::FrameChanged: {
        BMessage m(kFrameChanged);
        m.AddRect("frame", e.frame);
        fWindow->PostMessage(&m);
        return;
      }
      case EventType::FocusChanged: {
        BMessage m(B_WINDOW_ACTIVATED);
        m.AddBool("active", e.focused);
        fWindow->PostMessage(&m);
        return;
      }
      case EventType::Exposed:
        fWindow->PostMessage(kWake);
        return;
    }
  }

private:
  BWindow* fWindow;
};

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

  fStoreWidth = static_cast<int32>(frame.Width()) + 1;
  fStoreHeight = static_cast<int32>(frame.Height()) + 1;
  fStore.assign(static_cast<size_t>(fStoreWidth) * fStoreHeight * 4, 0);
  fDirty = Bounds();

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

  {
    Registry& r = Windows();
    std::lock_guard<std::mutex> g(r.lock);
    r.windows.push_back(this);
  }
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
    Registry& r = Windows();
    std::lock_guard<std::mutex> g(r.lock);
    r.windows.erase(std::remove(r.windows.begin(), r.windows.end(), this), r.windows.end());
  }
  if (fShowLevel <= 0 && IsModal(fFeel))
    gModalShown--;
  fFocus = fMouseView = fMouseDownView = nullptr;
  BView* root = fRoot;
  fRoot = nullptr;
  root->SetOwner(nullptr, nullptr);
  delete root;
}

std::vector<BWindow*> BWindow::AllWindows() {
  Registry& r = Windows();
  std::lock_guard<std::mutex> g(r.lock);
  return r.windows;
}

bool BWindow::AllWindowsIdle() {
  // Under the registry lock no window can finish quitting, so every pointer
  // stays valid while it is looked at.
  Registry& r = Windows();
  std::lock_guard<std::mutex> g(r.lock);
  for (BWindow* w : r.windows) {
    if (!w->fStarted)
      continue;
    if (w->CountQueuedMessages() > 0 || w->LockingThread() > 0)
      return false;
  }
  return true;
}

void BWindow::Quit() {
  if (!fQuitDone) {
    fQuitDone = true;
    // From here on no input reaches this window: DestroyWindow returns only
    // once the display no longer calls the sink.
    display::DisplayServer::Get().DestroyWindow(fNative);
    if (fShowLevel <= 0 && IsModal(fFeel)) {
      gModalShown--;
      fShowLevel = 1;
    }
    if (be_app != nullptr)
      be_app->UnregisterWindow(this);
    Registry& r = Windows();
    std::lock_guard<std::mutex> g(r.lock);
    r.windows.erase(std::remove(r.windows.begin(), r.windows.end(), this), r.windows.end());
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

bool BWindow::InputBlockedByModal() const {
  return !IsModal(fFeel) && gModalShown.load() > 0 && !(fFlags & B_AVOID_FOCUS);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
  switch (message->what) {
    case kWake:
      break;
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
    case B_MOUSE_MOVED:
      if (handler == this)
        HandleMouse(message);
      else
        BLooper::DispatchMessage(message, handler);
      break;
    case kMouseExited:
      if (fMouseView != nullptr) {
        BView* v = fMouseView;
        fMouseView = nullptr;
        BPoint p;
        v->GetMouse(&p, nullptr);
        v->MouseMoved(p, B_EXITED_VIEW, nullptr);
      }
      break;
    case B_KEY_DOWN:
    case B_KEY_UP:
      if (handler == this)
        HandleKey(message);
      else
        BLooper::DispatchMessage(message, handler);
      break;
    case B_SIMPLE_DATA:
      if (handler == this && message->WasDropped())
        HandleDrop(message);
      else
        BLooper::DispatchMessage(message, handler);
      break;
    case kFrameChanged: {
      BRect f;
      if (message->FindRect("frame", &f) == B_OK)
        ApplyFrame(f, false);
      break;
    }
    case B_WINDOW_ACTIVATED: {
      bool active = message->GetBool("active", false);
      if (active != fActive) {
        fActive = active;
        WindowActivated(active);
        if (fFocus != nullptr)
          fFocus->WindowActivated(active);
      }
      break;
    }
    default:
      BLooper::DispatchMessage(message, handler);
      break;
  }
  if (!fQuitDone)
    UpdateIfNeeded();
}

void BWindow::HandleMouse(BMessage* message) {
  BPoint where;
  if (message->FindPoint("where", &where) != B_OK)
    return;
  int32 buttons = message->GetInt32("buttons", 0);
  if (InputBlockedByModal() && message->what != B_MOUSE_MOVED)
    return;
  BView* view = nullptr;
  if (message->what == B_MOUSE_MOVED) {
    view = fMouseDownView != nullptr && buttons != 0 ? fMouseDownView : FindView(where);
  } else if (message->what == B_MOUSE_DOWN) {
    view = FindView(where);
    fMouseDownView = view;
  } else {
    view = fMouseDownView != nullptr ? fMouseDownView : FindView(where);
    if (buttons == 0)
      fMouseDownView = nullptr;
  }
  if (view == nullptr)
    return;
  BPoint local = where - view->OwnerOffset();
  message->AddPoint("be:view_where", local);
  message->ReplacePoint("where", local);
  switch (message->what) {
    case B_MOUSE_DOWN:
      view->MouseDown(local);
      break;
    case B_MOUSE_UP:
      view->MouseUp(local);
      break;
    default: {
      if (view != fMouseView) {
        if (fMouseView != nullptr) {
          BView* old = fMouseView;
          old->MouseMoved(where - old->OwnerOffset(), B_EXITED_VIEW, nullptr);
        }
        fMouseView = view;
        view->MouseMoved(local, B_ENTERED_VIEW, nullptr);
      } else {
        view->MouseMoved(local, B_INSIDE_VIEW, nullptr);
      }
      break;
    }
  }
}

void BWindow::HandleKey(BMessage* message) {
  if (InputBlockedByModal())
    return;
  const char* bytes = nullptr;
  if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr)
    return;
  if (fFocus == nullptr)
    return;
  int32 length = static_cast<int32>(std::strlen(bytes));
  if (message->what == B_KEY_DOWN)
    fFocus->KeyDown(bytes, length);
  else
    fFocus->KeyUp(bytes, length);
}

void BWindow::HandleDrop(BMessage* message) {
  if (InputBlockedByModal())
    return;
  BPoint where = ConvertFromScreen(message->DropPoint());
  BView* view = FindView(where);
  if (view == nullptr || view == fRoot) {
    MessageReceived(message);
    return;
  }
  BLooper::DispatchMessage(message, view);
}

void BWindow::Show() {
  bool wasHidden = fShowLevel > 0;
  fShowLevel--;
  if (!wasHidden || fShowLevel > 0)
    return;
  if (IsModal(fFeel))
    gModalShown++;
  fShowPending = true;
  fChanged = true;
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
  if (IsModal(fFeel))
    gModalShown--;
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

BRect BWindow::Frame() const {
  return fFrame;
}

BRect BWindow::Bounds() const {
  return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::MoveTo(BPoint where) {
  BRect f = fFrame;
  f.OffsetTo(std::round(where.x), std::round(where.y));
  ApplyFrame(f, true);
}

void BWindow::MoveBy(float dx, float dy) {
  MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BWindow::ResizeTo(float width, float height) {
  BRect f = fFrame;
  f.right = f.left + std::round(width);
  f.bottom = f.top + std::round(height);
  ApplyFrame(f, true);
}

void BWindow::ResizeBy(float dw, float dh) {
  ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BWindow::ApplyFrame(BRect f, bool tellDisplay) {
  float w = std::clamp(f.Width(), fMinWidth, std::max(fMinWidth, fMaxWidth));
  float h = std::clamp(f.Height(), fMinHeight, std::max(fMinHeight, fMaxHeight));
  w = std::max(0.f, std::round(w));
  h = std::max(0.f, std::round(h));
  f.right = f.left + w;
  f.bottom = f.top + h;
  BRect old = fFrame;
  bool moved = f.LeftTop() != old.LeftTop();
  bool resized = f.Width() != old.Width() || f.Height() != old.Height();
  fFrame = f;
  {
    std::lock_guard<std::mutex> g(fFrameSeenLock);
    fFrameSeen = f;
  }
  display::DisplayServer& server = display::DisplayServer::Get();
  if (moved && tellDisplay)
    server.MoveWindow(fNative, f.left, f.top);
  if (resized) {
    if (tellDisplay)
      server.ResizeWindow(fNative, static_cast<int32>(w) + 1, static_cast<int32>(h) + 1);
    fStoreWidth = static_cast<int32>(w) + 1;
    fStoreHeight = static_cast<int32>(h) + 1;
    fStore.assign(static_cast<size_t>(fStoreWidth) * fStoreHeight * 4, 0);
    fRoot->ResizeTo(w, h);
    fDirty = Bounds();
    fChanged = true;
    if (!fWakePosted.exchange(true))
      PostMessage(kWake);
  }
  if (moved)
    FrameMoved(f.LeftTop());
  if (resized)
    FrameResized(w, h);
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
  fMinWidth = std::max(0.f, minWidth);
  fMaxWidth = std::max(fMinWidth, maxWidth);
  fMinHeight = std::max(0.f, minHeight);
  fMaxHeight = std::max(fMinHeight, maxHeight);
  display::DisplayServer::Get().SetSizeLimits(
    fNative, static_cast<int32>(fMinWidth) + 1, static_cast<int32>(fMinHeight) + 1,
    static_cast<int32>(std::min(fMaxWidth, 32767.f)) + 1, static_cast<int32>(std::min(fMaxHeight, 32767.f)) + 1);
  ApplyFrame(fFrame, true);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const {
  if (minWidth) *minWidth = fMinWidth;
  if (maxWidth) *maxWidth = fMaxWidth;
  if (minHeight) *minHeight = fMinHeight;
  if (maxHeight) *maxHeight = fMaxHeight;
}

BPoint BWindow::ConvertToScreen(BPoint p) const {
  return BPoint(p.x + fFrame.left, p.y + fFrame.top);
}

BPoint BWindow::ConvertFromScreen(BPoint p) const {
  return BPoint(p.x - fFrame.left, p.y - fFrame.top);
}

BRect BWindow::ConvertToScreen(BRect r) const {
  return r.OffsetByCopy(fFrame.left, fFrame.top);
}

BRect BWindow::ConvertFromScreen(BRect r) const {
  return r.OffsetByCopy(-fFrame.left, -fFrame.top);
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
  fFocus = view;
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

BRect BWindow::FrameSeen() {
  std::lock_guard<std::mutex> g(fFrameSeenLock);
  return fFrameSeen;
}

raster::Target BWindow::BackingStore() {
  raster::Target t;
  t.bits = fStore.data();
  t.width = fStoreWidth;
  t.height = fStoreHeight;
  t.bytesPerRow = fStoreWidth * 4;
  return t;
}

void BWindow::Invalidated(BRect r) {
  if (!r.IsValid())
    return;
  fDirty = fDirty.IsValid() ? (fDirty | r) : r;
  if (!(fInUpdate || (InWindowThread())) && !fWakePosted.exchange(true))
    PostMessage(kWake);
}

void BWindow::Drew() {
  fChanged = true;
  if (!(fInUpdate || InWindowThread()) && !fWakePosted.exchange(true))
    PostMessage(kWake);
}

bool BWindow::InWindowThread() const {
  // On the window's own thread, DispatchMessage brings the store up to date
  // after every message, so no wake-up is needed.
  return fStarted && Thread() == find_thread(nullptr);
}

void BWindow::DrawTree(BView* view, const raster::Clip& dirtyClip, BRect dirty) {
  if (view->fHidden)
    return;
  BRect visible = view->VisibleInOwner() & dirty;
  if (!visible.IsValid())
    return;
  raster::Clip clip = dirtyClip;
  view->fUpdateClip = &clip;
  if (view->fViewColor != B_TRANSPARENT_32_BIT) {
    raster::Target t = BackingStore();
    raster::Clip c = clip & raster::Clip{raster::PixelOf(visible.left), raster::PixelOf(visible.top),
                                         raster::PixelOf(visible.right), raster::PixelOf(visible.bottom)};
    raster::FillRect(t, c, visible, view->fViewColor, B_OP_COPY);
  }
  if (view->fFlags & B_WILL_DRAW) {
    BPoint o = view->OwnerOffset();
    view->Draw(visible.OffsetByCopy(-o.x, -o.y));
  }
  view->fUpdateClip = nullptr;
  // Draw may have removed children; walk a copy.
  std::vector<BView*> children = view->fChildren;
  for (BView* child : children) {
    if (std::find(view->fChildren.begin(), view->fChildren.end(), child) != view->fChildren.end())
      DrawTree(child, dirtyClip, dirty);
  }
}

void BWindow::UpdateIfNeeded() {
  if (fQuitDone || !IsLocked())
    return;
  fWakePosted = false;
  if (fDirty.IsValid()) {
    BRect dirty = fDirty & Bounds();
    fDirty = BRect();
    if (dirty.IsValid()) {
      raster::Clip clip{raster::PixelOf(dirty.left), raster::PixelOf(dirty.top), raster::PixelOf(dirty.right),
                        raster::PixelOf(dirty.bottom)};
      fInUpdate = true;
      DrawTree(fRoot, clip, dirty);
      fInUpdate = false;
      fChanged = true;
    }
  }
  if (fChanged && (fShowLevel <= 0 || fShowPending))
    Present();
}

void BWindow::Present() {
  auto frame = std::make_shared<display::DisplayFrame>();
  frame->width = fStoreWidth;
  frame->height = fStoreHeight;
  frame->bytesPerRow = fStoreWidth * 4;
  frame->pixels = fStore;
  display::DisplayServer& server = display::DisplayServer::Get();
  server.Present(fNative, std::move(frame));
  fFramesShown++;
  fChanged = false;
  if (fShowPending && fShowLevel <= 0) {
    fShowPending = false;
    server.ShowWindow(fNative, true);
  }
}

void BWindow::Flush() {
  UpdateIfNeeded();
}

void BWindow::Sync() {
  UpdateIfNeeded();
}
