// Input routing: which view a message from the display reaches, and the
// window's own private messages. Runs on the window's thread.

#include <cstring>

#include "platform/interface/BWindow.h"
#include "platform/interface/MenuTracker.h"
#include "platform/interface/WindowPrivate.h"
#include "platform/interface/WindowRegistry.h"

using namespace window_private;

bool BWindow::InputBlockedByModal() const {
  return !IsModal(fFeel) && window_registry::ModalShown().load() > 0 && !(Flags() & B_AVOID_FOCUS);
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
    case kMenuInput:
      if (fMenuTracking != nullptr)
        fMenuTracking->PopupInput(message);
      break;
    case kMenuCancel:
      if (fMenuTracking != nullptr)
        fMenuTracking->Cancel();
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
  // An open menu takes all of the pointer.
  if (fMenuTracking != nullptr && fMenuTracking->WindowMouse(message)) {
    if (message->what != B_MOUSE_MOVED)
      fMouseDownView = nullptr;
    return;
  }
  if (message->what == B_MOUSE_DOWN)
    MenuTracker::CloseMenusElsewhere(this);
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
  // An open menu takes the keys; otherwise Ctrl and a key may be a
  // shortcut of the key menu bar.
  if (fMenuTracking != nullptr && fMenuTracking->Key(message->what, bytes))
    return;
  uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0));
  if (message->what == B_KEY_DOWN && (modifiers & B_COMMAND_KEY) &&
      MenuTracker::Shortcut(this, fKeyMenuBar, bytes, modifiers))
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
