/*
 * Keeps a column of rows, finds and draws them by their vertical offsets, and tracks which are
 * selected. Mouse and key input goes through ClickSelect, MouseMoved and KeySelect to Select,
 * which changes rows through SetSelected and then calls Notify once, so one gesture step sends at
 * most one selection message. The offsets in fTops are computed on demand by TopOf, so a change to
 * the rows must call ItemsChangedFrom before offsets are read again. fAnchor, the row with the
 * focus ring, and fLastClick are indices, with -1 for none, and must be shifted when rows come or
 * go.
 */
#include "platform/interface/BListView.h"

#include <algorithm>
#include <cmath>

#include "platform/app/AppDefs.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BScrollBar.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ControlLook.h"
#include "platform/kernel/OS.h"

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode, uint32 flags)
  : BView(frame, name, resizingMode, flags), fListType(type) {
  SetViewColor(look::Field());
  SetLowColor(look::Field());
  SetHighColor(look::Text());
}

BListView::~BListView() {
  delete fSelectionMessage;
}

void BListView::AttachedToWindow() {
  // Without a target of its own the list talks to its window.
  if (!Messenger().IsValid())
    SetTarget(Window());
  FixupScrollBars();
}

// --- Items ----------------------------------------------------------------

void BListView::MeasureItem(BListItem* item) {
  // fMaxWidth only grows here; RemoveItem works it out afresh when a widest row leaves.
  BFont font;
  GetFont(&font);
  item->Update(this, &font);
  fMaxWidth = std::max(fMaxWidth, item->Width());
}

// Returns the top of a row, filling the cache only as far as needed. There is one entry more than
// there are rows: the last is the bottom of the list. Heights are rounded down, so rows of 16.5,
// 16 and 20 give offsets 0, 16, 32 and 52. fTopsValid counts the leading entries that hold good.
float BListView::TopOf(int32 index) const {
  int32 count = CountItems();
  index = std::clamp<int32>(index, 0, count);
  if (fTops.size() != static_cast<size_t>(count) + 1)
    fTops.resize(static_cast<size_t>(count) + 1);
  if (fTopsValid == 0) {
    fTops[0] = 0;
    fTopsValid = 1;
  }
  for (int32 i = fTopsValid; i <= index; i++)
    fTops[i] = fTops[i - 1] + std::floor(fItems[i - 1]->Height());
  fTopsValid = std::max(fTopsValid, index + 1);
  return fTops[index];
}

// The top of the changed row depends only on the rows above it, so it stays valid. With six known
// offsets and a change at row 3, offsets 0 to 3 are kept and 4 onward are computed again.
void BListView::ItemsChangedFrom(int32 index) {
  fTopsValid = std::min(fTopsValid, std::max<int32>(index, 0) + 1);
  if (fTopsValid < 1)
    fTopsValid = 0;
}

bool BListView::AddItem(BListItem* item) {
  return AddItem(item, CountItems());
}

// Accepts an index from 0 to CountItems(), the latter appending. The item is measured before it
// goes in, since the offsets below it need its height.
bool BListView::AddItem(BListItem* item, int32 index) {
  if (item == nullptr || index < 0 || index > CountItems())
    return false;
  MeasureItem(item);
  fItems.insert(fItems.begin() + index, item);
  // Appending keeps every known offset; inserting moves the later ones.
  ItemsChangedFrom(index);
  // The indices follow their rows: with the anchor at 3, inserting at 3 makes it 4. A value of -1
  // is below any valid index and stays.
  if (fAnchor >= index)
    fAnchor++;
  if (fLastClick >= index)
    fLastClick++;
  // A row arriving selected would give a single-selection list a second selected row. It is
  // deselected without a notification.
  if (item->IsSelected() && fListType == B_SINGLE_SELECTION_LIST)
    item->Deselect();
  FixupScrollBars();
  // Everything from the new row down moves.
  BRect b = Bounds();
  Invalidate(BRect(b.left, std::max(b.top, TopOf(index)), b.right, b.bottom));
  return true;
}

// Takes the row out and hands it back undeleted; null for an index out of range.
BListItem* BListView::RemoveItem(int32 index) {
  if (index < 0 || index >= CountItems())
    return nullptr;
  BListItem* item = fItems[index];
  bool wasSelected = item->IsSelected();
  // Read before the erase, while the offsets still describe the old rows; everything from here
  // down is redrawn.
  float top = TopOf(index);
  fItems.erase(fItems.begin() + index);
  ItemsChangedFrom(index);
  if (fAnchor == index)
    fAnchor = -1;
  else if (fAnchor > index)
    fAnchor--;
  if (fLastClick == index)
    fLastClick = -1;
  else if (fLastClick > index)
    fLastClick--;
  // Only a row as wide as the maximum can lower it, so the scan over the others is skipped for
  // narrower ones.
  if (item->Width() >= fMaxWidth) {
    fMaxWidth = 0;
    for (BListItem* other : fItems)
      fMaxWidth = std::max(fMaxWidth, other->Width());
  }
  FixupScrollBars();
  BRect b = Bounds();
  Invalidate(BRect(b.left, std::max(b.top, top), b.right, b.bottom));
  // Notified last, so SelectionChanged sees the list without the row and with its indices already
  // adjusted.
  if (wasSelected) {
    fChanged = true;
    Notify();
  }
  return item;
}

bool BListView::RemoveItem(BListItem* item) {
  return RemoveItem(IndexOf(item)) != nullptr;
}

bool BListView::RemoveItems(int32 index, int32 count) {
  if (index < 0 || count < 0 || index + count > CountItems())
    return false;
  // Each removal moves the next row up to the same index. A selected row notifies as it goes, so
  // several can send several messages.
  for (int32 i = 0; i < count; i++)
    RemoveItem(index);
  return true;
}

void BListView::MakeEmpty() {
  // Must be asked before the rows are cleared. The items themselves are not deleted.
  bool hadSelection = CurrentSelection() >= 0;
  fItems.clear();
  fTops.clear();
  fTopsValid = 0;
  fMaxWidth = 0;
  fAnchor = fLastClick = -1;
  FixupScrollBars();
  ScrollTo(BPoint(0, 0));
  Invalidate();
  if (hadSelection) {
    fChanged = true;
    Notify();
  }
}

BListItem* BListView::ItemAt(int32 index) const {
  return index >= 0 && index < CountItems() ? fItems[index] : nullptr;
}

int32 BListView::IndexOf(const BListItem* item) const {
  auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

int32 BListView::IndexOf(BPoint point) const {
  int32 count = CountItems();
  if (count == 0 || point.y < 0 || point.y >= ContentHeight())
    return -1;
  // The offsets rise with the index: a binary search over them.
  const float* begin = fTops.data();
  // Finds the first offset beyond the point; the row before it holds the point. With offsets 0,
  // 16, 32 and 48, y = 20 stops at 32, entry 2, and gives row 1; y = 16 gives row 1 as well.
  const float* found = std::upper_bound(begin, begin + count + 1, point.y);
  return static_cast<int32>(found - begin) - 1;
}

BRect BListView::ItemFrame(int32 index) const {
  if (index < 0 || index >= CountItems())
    return BRect();
  BRect b = Bounds();
  // The bottom is inclusive: offsets 16 and 32 give a frame from 16 to 31, so neighbouring rows
  // share no pixel line.
  return BRect(b.left, TopOf(index), b.right, TopOf(index + 1) - 1);
}

void BListView::InvalidateItem(int32 index) {
  BRect r = ItemFrame(index);
  if (r.IsValid())
    Invalidate(r);
}

void BListView::FixupScrollBars() {
  BRect b = Bounds();
  float height = ContentHeight();
  // Ten rows of 16 pixels in bounds of height 99 show 100 of 160 pixels: the range is 0 to 60 and
  // the proportion 0.625. An arrow step is the first row's height, 16, and a page step is 84,
  // leaving one row in view as context.
  if (BScrollBar* bar = ScrollBar(B_VERTICAL)) {
    float visible = b.Height() + 1;
    bar->SetRange(0, std::max(0.0f, height - visible));
    bar->SetProportion(height > 0 ? std::min(1.0f, visible / height) : 1);
    float row = CountItems() > 0 ? std::max(1.0f, TopOf(1)) : 16;
    bar->SetSteps(row, std::max(row, visible - row));
  }
  if (BScrollBar* bar = ScrollBar(B_HORIZONTAL)) {
    float visible = b.Width() + 1;
    bar->SetRange(0, std::max(0.0f, fMaxWidth - visible));
    bar->SetProportion(fMaxWidth > 0 ? std::min(1.0f, visible / fMaxWidth) : 1);
    bar->SetSteps(10, std::max(10.0f, visible - 10));
  }
}

void BListView::FrameResized(float, float) {
  FixupScrollBars();
}

// --- Drawing --------------------------------------------------------------

void BListView::Draw(BRect updateRect) {
  int32 count = CountItems();
  if (count == 0)
    return;
  ContentHeight();  // makes every offset known for the search below
  // The search starts at the first row touching the update area and the loop ends past its bottom,
  // so a long list draws only what is needed. An area wholly below the rows gives -1.
  int32 first = IndexOf(BPoint(0, std::max(0.0f, updateRect.top)));
  if (first < 0)
    return;
  for (int32 i = first; i < count; i++) {
    BRect frame = ItemFrame(i);
    if (frame.top > updateRect.bottom)
      break;
    fItems[i]->DrawItem(this, frame, true);
  }
  // Drawn after the rows, which would otherwise paint over the ring.
  if (IsFocus() && fAnchor >= 0 && fAnchor < count && Window() != nullptr && Window()->IsActive())
    look::DrawFocusRing(this, ItemFrame(fAnchor));
}

void BListView::MakeFocus(bool focused) {
  bool was = IsFocus();
  BView::MakeFocus(focused);
  if (was != IsFocus())
    InvalidateItem(fAnchor);
}

// --- Selection ------------------------------------------------------------

bool BListView::SetSelected(int32 index, bool selected) {
  BListItem* item = ItemAt(index);
  if (item == nullptr || item->IsSelected() == selected)
    return false;
  if (selected)
    item->Select();
  else
    item->Deselect();
  InvalidateItem(index);
  fChanged = true;
  return true;
}

void BListView::Notify() {
  if (!fChanged)
    return;
  // Cleared before the hook runs, so a selection change made inside SelectionChanged is marked
  // anew and not lost.
  fChanged = false;
  SelectionChanged();
  if (fSelectionMessage != nullptr)
    Invoke(fSelectionMessage);
}

void BListView::Select(int32 index, bool extend) {
  Select(index, index, extend);
}

// Selects the rows between the two indices, given in either order and cut to the list: 7 and 2 in
// a list of five rows select 2 to 4. A range wholly outside the list changes nothing. A
// single-selection list takes only the higher end.
void BListView::Select(int32 from, int32 to, bool extend) {
  int32 count = CountItems();
  if (from > to)
    std::swap(from, to);
  if (to < 0 || from >= count)
    return;
  from = std::max<int32>(from, 0);
  to = std::min<int32>(to, count - 1);
  if (fListType == B_SINGLE_SELECTION_LIST) {
    from = to;
    extend = false;
  }
  // Rows inside the new range are left alone, so choosing an already selected range neither
  // redraws nor notifies.
  if (!extend)
    for (int32 i = 0; i < count; i++)
      if (i < from || i > to)
        SetSelected(i, false);
  for (int32 i = from; i <= to; i++)
    SetSelected(i, true);
  Notify();
}

bool BListView::IsItemSelected(int32 index) const {
  BListItem* item = ItemAt(index);
  return item != nullptr && item->IsSelected();
}

int32 BListView::CurrentSelection(int32 n) const {
  if (n < 0)
    return -1;
  int32 count = CountItems();
  // n is counted down only on selected rows: with rows 2, 5 and 7 selected, n = 1 returns 5.
  for (int32 i = 0; i < count; i++)
    if (fItems[i]->IsSelected() && n-- == 0)
      return i;
  return -1;
}

void BListView::Deselect(int32 index) {
  SetSelected(index, false);
  Notify();
}

void BListView::DeselectAll() {
  int32 count = CountItems();
  for (int32 i = 0; i < count; i++)
    SetSelected(i, false);
  Notify();
}

void BListView::DeselectExcept(int32 exceptFrom, int32 exceptTo) {
  if (exceptFrom > exceptTo)
    std::swap(exceptFrom, exceptTo);
  int32 count = CountItems();
  for (int32 i = 0; i < count; i++)
    if (i < exceptFrom || i > exceptTo)
      SetSelected(i, false);
  Notify();
}

void BListView::SelectionChanged() {}

void BListView::SetListType(list_view_type type) {
  if (type == fListType)
    return;
  fListType = type;
  // Of several selected rows the topmost stays; Select drops the others.
  if (type == B_SINGLE_SELECTION_LIST) {
    int32 keep = CurrentSelection();
    if (keep >= 0)
      Select(keep);
  }
}

void BListView::SetSelectionMessage(BMessage* message) {
  // Setting the same message again must not delete it. Any other message replaces the old one,
  // which is deleted here.
  if (message == fSelectionMessage)
    return;
  delete fSelectionMessage;
  fSelectionMessage = message;
}

status_t BListView::Invoke(BMessage* message) {
  if (message == nullptr)
    message = Message();
  if (message == nullptr)
    return B_BAD_VALUE;
  BMessage copy(*message);
  copy.AddInt64("when", system_time());
  copy.AddPointer("source", this);
  int32 count = CountItems();
  // Adds one "index" entry for each selected row, in rising order; with nothing selected the
  // message goes out without the field.
  for (int32 i = 0; i < count; i++)
    if (fItems[i]->IsSelected())
      copy.AddInt32("index", i);
  return BInvoker::Invoke(&copy);
}

void BListView::ScrollToIndex(int32 index) {
  BRect item = ItemFrame(index);
  if (!item.IsValid())
    return;
  BRect b = Bounds();
  // Scrolls by the least that shows the row: a row above goes to the top edge, one below to the
  // bottom edge. With a bounds height of 99, a row ending at 159 scrolls to 60.
  if (item.top < b.top)
    ScrollTo(BPoint(b.left, item.top));
  else if (item.bottom > b.bottom)
    ScrollTo(BPoint(b.left, std::max(0.0f, item.bottom - b.Height())));
}

void BListView::ScrollToSelection() {
  ScrollToIndex(CurrentSelection());
}

// --- Input ----------------------------------------------------------------

void BListView::ClickSelect(int32 index, uint32 modifiers, int32 clicks) {
  bool multiple = fListType == B_MULTIPLE_SELECTION_LIST;
  if (index < 0) {
    // A click below the last row clears the selection.
    if (!(modifiers & (B_SHIFT_KEY | B_COMMAND_KEY)))
      DeselectAll();
    fLastClick = -1;
    return;
  }
  int32 previous = fAnchor;
  // Shift selects from the anchor to the clicked row; with Command held too, rows outside that
  // range stay selected.
  if (multiple && (modifiers & B_SHIFT_KEY) && fAnchor >= 0) {
    // The range keeps its anchor, so further Shift-clicks resize it.
    Select(fAnchor, index, (modifiers & B_COMMAND_KEY) != 0);
  } else if (multiple && (modifiers & B_COMMAND_KEY)) {
    if (IsItemSelected(index))
      Deselect(index);
    else
      Select(index, true);
    fAnchor = index;
  } else {
    Select(index, false);
    fAnchor = index;
  }
  if (previous != fAnchor) {
    InvalidateItem(previous);
    InvalidateItem(fAnchor);
  }
  // Both clicks must land on the same row, so fLastClick is updated only after this test. The
  // selection is already set, so the message names the clicked row.
  if (clicks >= 2 && index == fLastClick && !(modifiers & (B_SHIFT_KEY | B_COMMAND_KEY)))
    Invoke();
  fLastClick = index;
}

void BListView::MouseDown(BPoint where) {
  if (IsHidden())
    return;
  if ((Flags() & B_NAVIGABLE) && !IsFocus())
    MakeFocus(true);
  uint32 modifiers = 0;
  int32 clicks = 1;
  if (Window() != nullptr && Window()->CurrentMessage() != nullptr) {
    BMessage* m = Window()->CurrentMessage();
    modifiers = static_cast<uint32>(m->GetInt32("modifiers", 0));
    clicks = m->GetInt32("clicks", 1);
  }
  ClickSelect(IndexOf(where), modifiers, clicks);
  fTracking = true;
}

void BListView::MouseMoved(BPoint where, uint32, const BMessage*) {
  if (!fTracking || CountItems() == 0)
    return;
  uint32 buttons = 0;
  if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
    buttons = static_cast<uint32>(Window()->CurrentMessage()->GetInt32("buttons", 0));
  // With no button down the release went unseen; tracking ends here, so plain movement cannot
  // change the selection.
  if (buttons == 0) {
    fTracking = false;
    return;
  }
  // Past the top or the bottom the list scrolls toward the pointer.
  BRect b = Bounds();
  if (where.y < b.top)
    ScrollTo(BPoint(b.left, std::max(0.0f, where.y)));
  else if (where.y > b.bottom)
    ScrollTo(BPoint(b.left, std::max(0.0f, std::min(where.y, ContentHeight() - 1) - b.Height())));
  // The pointer is clamped to the rows, so dragging past either end selects up to the first or
  // last row.
  int32 index = IndexOf(BPoint(where.x, std::clamp(where.y, 0.0f, ContentHeight() - 1)));
  if (index < 0 || fAnchor < 0)
    return;
  if (fListType == B_MULTIPLE_SELECTION_LIST) {
    Select(fAnchor, index, false);
  } else {
    Select(index);
    fAnchor = index;
  }
  // A drag breaks a double-click: the row must be clicked afresh before a second click invokes.
  fLastClick = -1;
}

void BListView::MouseUp(BPoint) {
  fTracking = false;
}

int32 BListView::ClampIndex(int32 index) const {
  // Needs at least one row, or the upper limit would be -1; KeySelect returns early for an empty
  // list.
  return std::clamp<int32>(index, 0, CountItems() - 1);
}

void BListView::KeySelect(int32 index, bool extend) {
  if (CountItems() == 0)
    return;
  index = ClampIndex(index);
  int32 previous = fAnchor;
  if (extend && fListType == B_MULTIPLE_SELECTION_LIST && fAnchor >= 0) {
    // Shift-arrows grow the range from the first selected item.
    int32 start = CurrentSelection();
    if (start < 0)
      start = fAnchor;
    int32 last = start;
    for (int32 i = start; i < CountItems() && IsItemSelected(i); i++)
      last = i;
    // The anchor is the end that moves, so the pivot is the opposite end of the selected run. With
    // 2 to 5 selected and the anchor at 5, Down selects 2 to 6; with the anchor at 2, Up selects 1
    // to 5.
    int32 pivot = fAnchor == start ? last : start;
    Select(pivot, index, false);
  } else {
    Select(index, false);
  }
  fAnchor = index;
  InvalidateItem(previous);
  InvalidateItem(fAnchor);
  ScrollToIndex(index);
}

void BListView::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes < 1) {
    BView::KeyDown(bytes, numBytes);
    return;
  }
  uint32 modifiers = 0;
  if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
    modifiers = static_cast<uint32>(Window()->CurrentMessage()->GetInt32("modifiers", 0));
  bool shift = (modifiers & B_SHIFT_KEY) != 0;
  int32 current = fAnchor >= 0 ? fAnchor : CurrentSelection();
  // Whole rows that fit, judged by the first row's height and at least one: 100 pixels with
  // 16-pixel rows give 6.
  float page = std::max(1.0f, std::floor((Bounds().Height() + 1) / std::max(1.0f, TopOf(1))));
  switch (bytes[0]) {
    case B_UP_ARROW:
      // With no current row, Up starts at the last row and Down at the first. Steps past either
      // end are clamped by KeySelect.
      KeySelect(current < 0 ? CountItems() - 1 : current - 1, shift);
      break;
    case B_DOWN_ARROW:
      KeySelect(current < 0 ? 0 : current + 1, shift);
      break;
    case B_HOME:
      KeySelect(0, shift);
      break;
    case B_END:
      KeySelect(CountItems() - 1, shift);
      break;
    case B_PAGE_UP:
      KeySelect(current - static_cast<int32>(page), shift);
      break;
    case B_PAGE_DOWN:
      KeySelect(current + static_cast<int32>(page), shift);
      break;
    case B_ENTER:
      if (CurrentSelection() >= 0)
        Invoke();
      break;
    default:
      BView::KeyDown(bytes, numBytes);
      break;
  }
}
