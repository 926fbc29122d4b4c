#pragma once

// A list view: a column of items (BListItem) of which the user selects one
// or several. A click selects one item; in a multiple-selection list
// Shift-click selects the range from the last clicked item and Ctrl-click
// toggles one item; dragging extends the selection and scrolls the list
// when the pointer leaves it. A double click or Enter invokes the list:
// its invocation message (the BInvoker's message) goes to the target with
// "when", "source" and one "index" per selected item. A change of the
// selection calls SelectionChanged and sends the selection message.
//
// The list does not own its items: whoever adds them deletes them. Only
// the rows inside the update area are drawn, so long lists stay fast.

#include <vector>

#include "platform/app/BInvoker.h"
#include "platform/interface/BListItem.h"
#include "platform/interface/BView.h"

enum list_view_type {
  B_SINGLE_SELECTION_LIST,
  B_MULTIPLE_SELECTION_LIST,
};

class BListView : public BView, public BInvoker {
public:
  BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
  ~BListView() override;

  void AttachedToWindow() override;
  void Draw(BRect updateRect) override;
  void MouseDown(BPoint where) override;
  void MouseUp(BPoint where) override;
  void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
  void KeyDown(const char* bytes, int32 numBytes) override;
  void FrameResized(float newWidth, float newHeight) override;
  void MakeFocus(bool focused = true) override;

  // Items.
  virtual bool AddItem(BListItem* item);
  virtual bool AddItem(BListItem* item, int32 index);
  virtual BListItem* RemoveItem(int32 index);
  virtual bool RemoveItem(BListItem* item);
  virtual bool RemoveItems(int32 index, int32 count);
  // Removes every item (without deleting them).
  virtual void MakeEmpty();
  BListItem* ItemAt(int32 index) const;
  BListItem* FirstItem() const { return ItemAt(0); }
  BListItem* LastItem() const { return ItemAt(CountItems() - 1); }
  int32 IndexOf(const BListItem* item) const;
  // The item under a point in the view's coordinates, or -1.
  int32 IndexOf(BPoint point) const;
  int32 CountItems() const { return static_cast<int32>(fItems.size()); }
  bool IsEmpty() const { return fItems.empty(); }
  bool HasItem(const BListItem* item) const { return IndexOf(item) >= 0; }
  // The item's rectangle in the view's coordinates; invalid when out of range.
  BRect ItemFrame(int32 index) const;
  void InvalidateItem(int32 index);

  // Selection. extend keeps the current selection (multiple lists only).
  void Select(int32 index, bool extend = false);
  void Select(int32 from, int32 to, bool extend = false);
  bool IsItemSelected(int32 index) const;
  // The index of the n-th selected item, or -1.
  int32 CurrentSelection(int32 n = 0) const;
  void Deselect(int32 index);
  void DeselectAll();
  void DeselectExcept(int32 exceptFrom, int32 exceptTo);
  virtual void SelectionChanged();
  void ScrollToSelection();

  list_view_type ListType() const { return fListType; }
  virtual void SetListType(list_view_type type);

  // The selection message is owned by the list; the invocation message is
  // the invoker's message.
  virtual void SetSelectionMessage(BMessage* message);
  BMessage* SelectionMessage() const { return fSelectionMessage; }
  uint32 SelectionCommand() const { return fSelectionMessage ? fSelectionMessage->what : 0; }
  virtual void SetInvocationMessage(BMessage* message) { SetMessage(message); }
  BMessage* InvocationMessage() const { return Message(); }
  uint32 InvocationCommand() const { return Command(); }

  status_t Invoke(BMessage* message = nullptr) override;

private:
  // Top of item i (0 <= i <= count, where count gives the content height);
  // offsets are kept lazily from the first changed index on.
  float TopOf(int32 index) const;
  float ContentHeight() const { return TopOf(CountItems()); }
  void ItemsChangedFrom(int32 index);
  void MeasureItem(BListItem* item);
  void FixupScrollBars();
  void ScrollToIndex(int32 index);
  // Selection changes with the notification once at the end.
  bool SetSelected(int32 index, bool selected);
  void Notify();
  void ClickSelect(int32 index, uint32 modifiers, int32 clicks);
  void KeySelect(int32 index, bool extend);
  int32 ClampIndex(int32 index) const;

  std::vector<BListItem*> fItems;
  mutable std::vector<float> fTops;  // fTops[i] = top of item i, valid below fTopsValid
  mutable int32 fTopsValid = 0;
  float fMaxWidth = 0;
  list_view_type fListType;
  BMessage* fSelectionMessage = nullptr;
  int32 fAnchor = -1;     // the last item clicked or moved to
  int32 fLastClick = -1;  // for double clicks
  bool fTracking = false;
  bool fChanged = false;  // the selection changed since the last notification
};
