#include "app/SlideWnd.h"

#include "app/SlideLooper.h"
#include "app/SlideView.h"
#include "platform/app/BMessenger.h"

namespace {

// How long a window waits for a first picture that is ready: the swap
// takes well under a millisecond, unless the machine is very busy.
constexpr bigtime_t kFirstPictureWait = 20000;

}  // namespace

SlideWnd::SlideWnd(float width, float height, BList* list, long mode, float delay, BPoint leftTop,
                   BMessenger* opened)
  : TWindow("SlideWnd", false, BRect(leftTop.x, leftTop.y, leftTop.x + width, leftTop.y + height), nullptr,
            B_BORDERED_WINDOW, B_NOT_MOVABLE | B_NOT_RESIZABLE, false, B_CURRENT_WORKSPACE) {
  // The view is in place before its looper starts, which may reach for it
  // through this window's lock at any time.
  Lock();
  SlideView* view = new SlideView(Bounds(), list, static_cast<int32>(mode));
  AddChild(view);
  view->MakeFocus(true);
  if (opened != nullptr)
    *opened = BMessenger(nullptr, this);
  Unlock();
  // The looper's first step finds the window free: it does not run before
  // Show. A first picture decoded ahead thus goes into the view before the
  // window's first frame, which shows it at once instead of black.
  view->StartShow(delay);
  view->Looper()->WaitForFirstPicture(kFirstPictureWait);
  Lock();
  Show();
  Unlock();
}

SlideWnd::~SlideWnd() = default;
