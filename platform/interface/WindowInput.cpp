// Input routing: which view a message from the display reaches, and the
// window's own private messages. Runs on the window's thread.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/interface/BButton.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/MenuTracker.h"
#include "platform/interface/WindowPrivate.h"
#include "platform/interface/WindowRegistry.h"

using namespace window_private;

// DispatchMessage sorts the window's messages and afterwards brings the picture up to date. Input
// addressed to the window itself is routed here: pointer, wheel and drop messages by position,
// keys by focus. An open menu may consume pointer and key input before a view gets it, and a modal
// window elsewhere blocks most input unless this window is modal too or avoids focus. Between
// messages, fMouseDownView holds the view where a press began, and fMouseView the one last told
// that the pointer is inside.
bool BWindow::InputBlockedByModal() const {
  return !IsModal(fFeel) && window_registry::ModalShown().load() > 0 && !(Flags() & B_AVOID_FOCUS);
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
  switch (message->what) {
    // Nothing to do here: the message exists only to reach UpdateIfNeeded after the switch.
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
        // Forgotten before the hook runs, so the next move over the same view counts as an entry
        // again.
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
    case B_MOUSE_WHEEL_CHANGED:
      if (handler == this)
        HandleWheel(message);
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
      // The display already has this frame, hence false.
      if (message->FindRect("frame", &f) == B_OK)
        ApplyFrame(f, false);
      break;
    }
    case B_WINDOW_ACTIVATED: {
      bool active = message->GetBool("active", false);
      // Repeated reports of the same state are dropped, so the hooks run only on a real change.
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
    // A press or release taken by the menu ends any drag under way; otherwise later moves with a
    // button held would still go to the old view.
    if (message->what != B_MOUSE_MOVED)
      fMouseDownView = nullptr;
    return;
  }
  // Comes before the modal check, so even a press that is then blocked closes menus open in other
  // windows.
  if (message->what == B_MOUSE_DOWN)
    MenuTracker::CloseMenusElsewhere(this);
  // Moves pass even when blocked, which keeps the entered and exited calls in pairs.
  if (InputBlockedByModal() && message->what != B_MOUSE_MOVED)
    return;
  BView* view = nullptr;
  if (message->what == B_MOUSE_MOVED) {
    // While a button is held, the pressed view keeps getting the moves, even outside its edges.
    // With the view at (50, 20) and the pointer at (40, 25), it is told (-10, 5).
    view = fMouseDownView != nullptr && buttons != 0 ? fMouseDownView : FindView(where);
  } else if (message->what == B_MOUSE_DOWN) {
    view = FindView(where);
    fMouseDownView = view;
  } else {
    view = fMouseDownView != nullptr ? fMouseDownView : FindView(where);
    // The drag ends with the last button: with two held, releasing one leaves the view in charge.
    if (buttons == 0)
      fMouseDownView = nullptr;
  }
  if (view == nullptr)
    return;
  BPoint local = where - view->OwnerOffset();
  message->AddPoint("be:view_where", local);
  // From here the message carries the view's coordinates, the same point that the hook receives.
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
          // The old view hears of the exit before the new one hears of the entry, with the point
          // in its own coordinates.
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

// The wheel goes to the view under the pointer, which scrolls itself or
// passes it up to the nearest view with a scroll bar.
void BWindow::HandleWheel(BMessage* message) {
  if (InputBlockedByModal())
    return;
  BPoint where;
  if (message->FindPoint("where", &where) != B_OK)
    return;
  BView* view = FindView(where);
  if (view == nullptr)
    return;
  BLooper::DispatchMessage(message, view);
}

void BWindow::HandleKey(BMessage* message) {
  // Unlike in HandleMouse, the modal check comes before the menu, so a blocked window's open menu
  // gets no keys.
  if (InputBlockedByModal())
    return;
  const char* bytes = nullptr;
  if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr)
    return;
  // An open menu takes the keys; otherwise Ctrl and a key may be a
  // shortcut of the key menu bar.
  if (fMenuTracking != nullptr && fMenuTracking->Key(message->what, bytes))
    return;
  int32 length = static_cast<int32>(std::strlen(bytes));
  uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0));
  if (message->what == B_KEY_DOWN && (modifiers & B_COMMAND_KEY) &&
      MenuTracker::Shortcut(this, fKeyMenuBar, bytes, modifiers))
    return;
  // Shift is left out because Shift with Tab moves the focus backwards. Chords skip the Tab and
  // Enter handling and go to the focus view.
  bool chord = (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) != 0;
  // The length counts bytes, so a character of several bytes goes straight to the focus view.
  if (message->what == B_KEY_DOWN && length == 1 && !chord) {
    if (bytes[0] == B_TAB) {
      NavigateFocus((modifiers & B_SHIFT_KEY) == 0);
      return;
    }
    // The default button takes Enter ahead of the focus view; if it is disabled or hidden, the key
    // goes on to the focus view.
    if (bytes[0] == B_ENTER && fDefaultButton != nullptr && fDefaultButton->IsEnabled() &&
        !fDefaultButton->IsHidden()) {
      fDefaultButton->Invoke();
      return;
    }
  }
  if (fFocus == nullptr)
    return;
  if (message->what == B_KEY_DOWN)
    fFocus->KeyDown(bytes, length);
  else
    fFocus->KeyUp(bytes, length);
}

void BWindow::HandleDrop(BMessage* message) {
  if (InputBlockedByModal())
    return;
  // The drop point is in screen coordinates, while FindView takes the window's: with the frame's
  // left at 100, a drop at x = 130 becomes 30.
  BPoint where = ConvertFromScreen(message->DropPoint());
  BView* view = FindView(where);
  // A drop that hits no view, or just the root, is the window's own to handle.
  if (view == nullptr || view == fRoot) {
    MessageReceived(message);
    return;
  }
  BLooper::DispatchMessage(message, view);
}

namespace {

// Views in the order Tab visits them: the tree depth first, parents before
// their children, siblings in the order they were added.
void CollectNavigable(BView* view, std::vector<BView*>* out) {
  // A hidden view takes its whole subtree out of the order; a disabled control is only skipped
  // itself, and its children are still visited.
  if (view->IsHidden())
    return;
  bool enabled = true;
  if (BControl* control = dynamic_cast<BControl*>(view))
    enabled = control->IsEnabled();
  if ((view->Flags() & B_NAVIGABLE) && enabled)
    out->push_back(view);
  for (int32 i = 0; i < view->CountChildren(); i++)
    CollectNavigable(view->ChildAt(i), out);
}

}  // namespace

void BWindow::NavigateFocus(bool forward) {
  std::vector<BView*> views;
  CollectNavigable(fRoot, &views);
  if (views.empty())
    return;
  // Without a focus, or with one that is not in the list, the search gives end, and Tab starts at
  // the first view or, going backwards, at the last.
  auto at = std::find(views.begin(), views.end(), fFocus);
  // Both directions wrap around. Of three views, forward from 2 gives 3 % 3 = 0, and backward from
  // 0 gives (0 + 3 - 1) % 3 = 2; adding the size first keeps the unsigned value from going below
  // zero.
  size_t next;
  if (at == views.end())
    next = forward ? 0 : views.size() - 1;
  else if (forward)
    next = (static_cast<size_t>(at - views.begin()) + 1) % views.size();
  else
    next = (static_cast<size_t>(at - views.begin()) + views.size() - 1) % views.size();
  views[next]->MakeFocus(true);
}
