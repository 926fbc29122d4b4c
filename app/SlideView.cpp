#include "app/SlideView.h"

#include "app/SlideLooper.h"
#include "app/SlideWnd.h"
#include "foundation/MString.h"
#include "platform/interface/BBitmap.h"
#include "platform/interface/BStringItem.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BList.h"
#include "toolkit/TTooltip.h"

SlideView::SlideView(BRect frame, BList* list, int32 mode)
  : BView(frame, nullptr, B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
    fIndex(-1),
    fList(list != nullptr ? list : new BList(20)),
    fMode(mode),
    fLooper(nullptr),
    fTooltip(nullptr) {
  // Draw paints every pixel itself, so the window never erases the view.
  SetViewColor(B_TRANSPARENT_32_BIT);
}

SlideView::~SlideView() {
  fTooltipMessenger.SendMessage(B_QUIT_REQUESTED);
  // A looper in the middle of a decode is not waited for: it frees the
  // picture and quits by itself when the decode ends. One between decodes
  // gives up its lock while it sleeps and waits at most 1000 us for this
  // window, so waiting for it to quit ends soon.
  if (fLooper != nullptr && !fLooper->LeaveView() && fLooper->Lock())
    fLooper->Quit();
  while (!fList->IsEmpty())
    delete static_cast<BStringItem*>(fList->RemoveItem(static_cast<int32>(0)));
  delete fList;
}

int32 SlideView::CountEntries() const {
  return fList->CountItems();
}

void SlideView::StartShow(float delay) {
  if (fMode == 2)
    delay = 0;
  fLooper = new SlideLooper(this, delay);
  switch (fMode) {
    case 0:
      fLooper->PostTick();
      break;
    case 1:
      fLooper->PostMessage(kSlideNext);
      break;
    case 2: {
      // One sheet pixel per point of the view. Without a sheet (too large
      // a screen for memory) the show stays black and the looper idle.
      const BRect b = Bounds();
      if (fImage.InitializeWithView(static_cast<long>(b.Width() + 1), static_cast<long>(b.Height() + 1), 4)) {
        fImage.Clear(0, 0, 0, nullptr);
        fLooper->PostTick();
      }
      break;
    }
    default:
      break;
  }
  fTooltip = new TTooltip;
  fTooltipMessenger = BMessenger(fTooltip);
}

void SlideView::Draw(BRect) {
  const BRect b = Bounds();
  const bool sheetShown = fMode == 2 && fIndex >= 0 && fImage.IsValid();
  if (!sheetShown) {
    SetHighColor(0, 0, 0, 255);
    FillRect(b, B_SOLID_HIGH);
  }
  if (fImage.IsValid()) {
    bool scaled = false;
    const BRect dest = SlideLooper::Place(fImage.GetWidth(), fImage.GetHeight(), b, &scaled);
    // A picture with alpha is blended over the black, so that what its
    // transparent pixels store (often white) never shows.
    SetDrawingMode(B_OP_ALPHA);
    if (scaled)
      DrawBitmap(fImage.GetBitmap(), dest);
    else
      DrawBitmap(fImage.GetBitmap(), dest.LeftTop());
    SetDrawingMode(B_OP_COPY);
  } else if (fIndex >= 0 && fMode != 2) {
    // The picture could not be loaded.
    SetHighColor(128, 128, 128, 255);
    StrokeLine(BPoint(b.left, b.top), BPoint(b.right, b.bottom), B_SOLID_HIGH);
    StrokeLine(BPoint(b.left, b.bottom), BPoint(b.right, b.top), B_SOLID_HIGH);
  }
  // Keep the show going: every redraw of an automatic show feeds the
  // looper, a sheet until its last cell has been drawn. The looper keeps
  // only one 'tick' queued, so redraws without an advance add none.
  if (fMode == 0)
    fLooper->PostTick();
  else if (fMode == 2 && fImage.IsValid() && fIndex < fList->CountItems() - 1)
    fLooper->PostTick();
}

void SlideView::KeyDown(const char* bytes, int32 numBytes) {
  // Escape ends the show; every other key is swallowed.
  if (numBytes > 0 && bytes[0] == B_ESCAPE)
    Window()->PostMessage(B_QUIT_REQUESTED);
}

int32 SlideView::CellAt(BPoint where) const {
  if (!fImage.IsValid())
    return -1;
  const int32 count = fList->CountItems();
  const float width = static_cast<float>(fImage.GetWidth()), height = static_cast<float>(fImage.GetHeight());
  for (int32 i = 0; i < count; i++)
    if (SlideLooper::Cell(i, count, width, height).Contains(where))
      return i;
  return -1;
}

void SlideView::MouseDown(BPoint where) {
  if (fMode == 1 && fList->CountItems() <= 1) {
    Window()->PostMessage(B_QUIT_REQUESTED);
    return;
  }
  if (fMode == 2) {
    // One single-picture window at a time: clicks that reach the sheet
    // while it opens (or later, beside it) would each decode the picture
    // anew in a window of their own.
    if (fSingle.IsValid())
      return;
    const int32 i = CellAt(where);
    if (i < 0)
      return;
    auto* entry = static_cast<BStringItem*>(fList->ItemAt(i));
    BList* single = new BList(20);
    single->AddItem(new BStringItem(entry->Text(), 0, true));
    // Over the sheet, so on the monitor the sheet fills.
    const BRect b = Bounds();
    new SlideWnd(b.right - b.left, b.bottom - b.top, single, 1, 1.0f, Window()->Frame().LeftTop(), &fSingle);
    return;
  }
  int32 buttons = 0;
  if (BMessage* current = Window()->CurrentMessage())
    current->FindInt32("buttons", &buttons);
  if (buttons & B_PRIMARY_MOUSE_BUTTON)
    fLooper->PostMessage(kSlideNext);
  else if (buttons & B_SECONDARY_MOUSE_BUTTON)
    fLooper->PostMessage(kSlidePrevious);
}

void SlideView::MouseMoved(BPoint where, uint32, const BMessage*) {
  if (fMode != 2)
    return;
  const int32 i = CellAt(where);
  if (i < 0)
    return;
  auto* entry = static_cast<BStringItem*>(fList->ItemAt(i));
  BMessage tip(kTooltipShow);
  tip.AddString("text", MString(entry->Text()).RightAfter('/').GetBuffer());
  fTooltipMessenger.SendMessage(&tip);
}
