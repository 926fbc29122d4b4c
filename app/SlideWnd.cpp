#include "app/SlideWnd.h"

#include "app/SlideView.h"
#include "platform/app/BMessenger.h"

SlideWnd::SlideWnd(float width, float height, BList* list, long mode, float delay, BPoint leftTop,
                   BMessenger* opened)
  : TWindow("SlideWnd", false, BRect(leftTop.x, leftTop.y, leftTop.x + width, leftTop.y + height), nullptr,
            B_BORDERED_WINDOW, B_NOT_MOVABLE | B_NOT_RESIZABLE, false, B_CURRENT_WORKSPACE) {
  // Locked until shown: the looper starts before the view is in place and
  // may reach for the view through this window's lock at any time.
  Lock();
  SlideView* view = new SlideView(Bounds(), list, static_cast<int32>(mode));
  view->StartShow(delay);
  AddChild(view);
  view->MakeFocus(true);
  if (opened != nullptr)
    *opened = BMessenger(nullptr, this);
  Show();
  Unlock();
}

SlideWnd::~SlideWnd() = default;
