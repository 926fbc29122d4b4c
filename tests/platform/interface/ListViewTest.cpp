// The list view on the headless display: each selection gesture, the
// invocation and selection messages, removal while selected, and a long
// list in a scroll view that scrolls by bar, wheel, keys and dragging and
// draws only the rows it shows.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/interface/BListView.h"
#include "platform/interface/BScrollView.h"
#include "platform/interface/BStringItem.h"
#include "tests/platform/interface/Screenshot.h"
#include "tests/platform/interface/WindowTestSupport.h"

namespace {

constexpr uint32 kInvoked = 'invk';
constexpr uint32 kSelected = 'selc';

// A string item that counts how often it is drawn.
class CountingItem : public BStringItem {
public:
  explicit CountingItem(const char* text) : BStringItem(text) {}
  void DrawItem(BView* owner, BRect frame, bool complete) override {
    fDraws++;
    BStringItem::DrawItem(owner, frame, complete);
  }
  int fDraws = 0;
};

// A window with one list (in a scroll view with both bars) that records
// the list's messages.
class ListWindow : public BWindow {
public:
  ListWindow(list_view_type type, int32 items, BRect listFrame = BRect(0, 0, 185, 185))
    : BWindow(BRect(100, 100, 299, 299), "List", B_TITLED_WINDOW, 0) {
    fList = new BListView(listFrame, "list", type, B_FOLLOW_ALL_SIDES);
    for (int32 i = 0; i < items; i++)
      fList->AddItem(new CountingItem(("item " + std::to_string(i)).c_str()));
    fList->SetInvocationMessage(new BMessage(kInvoked));
    fList->SetSelectionMessage(new BMessage(kSelected));
    fScroll = new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, true, true, B_NO_BORDER);
    AddChild(fScroll);
  }
  ~ListWindow() override {
    while (BListItem* item = fList->RemoveItem(int32(0)))
      delete item;
  }
  void MessageReceived(BMessage* m) override {
    if (m->what == kInvoked || m->what == kSelected) {
      std::vector<int32> indexes;
      int32 index;
      for (int32 i = 0; m->FindInt32("index", i, &index) == B_OK; i++)
        indexes.push_back(index);
      std::lock_guard<std::mutex> hold(fLock);
      (m->what == kInvoked ? fInvocations : fSelections).push_back(indexes);
      return;
    }
    BWindow::MessageReceived(m);
  }
  std::vector<std::vector<int32>> Invocations() {
    std::lock_guard<std::mutex> hold(fLock);
    return fInvocations;
  }
  size_t SelectionMessages() {
    std::lock_guard<std::mutex> hold(fLock);
    return fSelections.size();
  }
  // The selected indexes, read under the window's lock.
  std::vector<int32> Selected() {
    std::vector<int32> out;
    if (Lock()) {
      for (int32 i = 0; i < fList->CountItems(); i++)
        if (fList->IsItemSelected(i))
          out.push_back(i);
      Unlock();
    }
    return out;
  }
  float RowHeight() {
    Lock();
    float h = fList->ItemFrame(0).Height() + 1;
    Unlock();
    return h;
  }
  // A point in the middle of row i, in window coordinates (unscrolled).
  BPoint Row(int32 i) {
    float h = RowHeight();
    return BPoint(40, h * i + h / 2);
  }

  BListView* fList;
  BScrollView* fScroll;
  std::mutex fLock;
  std::vector<std::vector<int32>> fInvocations, fSelections;
};

ListWindow* Open(list_view_type type, int32 items) {
  auto* w = new ListWindow(type, items);
  w->Show();
  EXPECT_TRUE(headless::WaitForIdle());
  return w;
}

struct Click {
  int32 row;
  uint32 modifiers;
};

struct GestureCase {
  const char* name;
  list_view_type type;
  std::vector<Click> clicks;
  std::vector<int32> selected;
};

}  // namespace

TEST(ListView, EachSelectionGestureSelectsWhatTheUserExpects) {
  const uint32 shift = B_SHIFT_KEY, ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
  const GestureCase cases[] = {
    {"a click selects one row", B_MULTIPLE_SELECTION_LIST, {{2, 0}}, {2}},
    {"a second click moves the selection", B_MULTIPLE_SELECTION_LIST, {{2, 0}, {4, 0}}, {4}},
    {"shift-click selects the range", B_MULTIPLE_SELECTION_LIST, {{1, 0}, {4, shift}}, {1, 2, 3, 4}},
    {"shift-click upward", B_MULTIPLE_SELECTION_LIST, {{4, 0}, {1, shift}}, {1, 2, 3, 4}},
    {"shift-click again resizes from the anchor", B_MULTIPLE_SELECTION_LIST, {{2, 0}, {5, shift}, {3, shift}}, {2, 3}},
    {"ctrl-click adds and removes", B_MULTIPLE_SELECTION_LIST, {{1, 0}, {3, ctrl}, {5, ctrl}, {1, ctrl}}, {3, 5}},
    {"ctrl-shift adds a range", B_MULTIPLE_SELECTION_LIST, {{0, 0}, {3, ctrl}, {5, shift | ctrl}}, {0, 3, 4, 5}},
    {"a click below the rows clears", B_MULTIPLE_SELECTION_LIST, {{1, 0}, {3, shift}, {9, 0}}, {}},
    {"a single list keeps one row", B_SINGLE_SELECTION_LIST, {{1, 0}, {4, shift}, {2, ctrl}}, {2}},
  };
  headless::SetScreenSize(1024, 768);
  for (const GestureCase& c : cases) {
    ListWindow* w = Open(c.type, 7);
    for (const Click& click : c.clicks) {
      headless::MouseDown(w, w->Row(click.row), 1, 1, click.modifiers);
      headless::MouseUp(w, w->Row(click.row));
      ASSERT_TRUE(headless::WaitForIdle());
    }
    EXPECT_EQ(w->Selected(), c.selected) << c.name;
    CloseWindow(w);
  }
}

TEST(ListView, DoubleClickAndEnterInvokeWithTheSelectedIndexes) {
  headless::SetScreenSize(1024, 768);
  ListWindow* w = Open(B_MULTIPLE_SELECTION_LIST, 6);
  headless::MouseDown(w, w->Row(1));
  headless::MouseUp(w, w->Row(1));
  headless::MouseDown(w, w->Row(3), 1, 1, B_SHIFT_KEY);
  headless::MouseUp(w, w->Row(3));
  ASSERT_TRUE(headless::WaitForIdle());
  size_t selections = w->SelectionMessages();
  EXPECT_EQ(selections, 2u);
  EXPECT_TRUE(w->Invocations().empty());

  // Enter invokes the selection as it stands.
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitUntil([&] { return w->Invocations().size() == 1; }));
  EXPECT_EQ(w->Invocations()[0], (std::vector<int32>{1, 2, 3}));

  // A double click selects its row alone and invokes it.
  headless::MouseDown(w, w->Row(4), 1, 1);
  headless::MouseUp(w, w->Row(4));
  headless::MouseDown(w, w->Row(4), 1, 2);
  headless::MouseUp(w, w->Row(4));
  ASSERT_TRUE(headless::WaitUntil([&] { return w->Invocations().size() == 2; }));
  EXPECT_EQ(w->Invocations()[1], (std::vector<int32>{4}));
  // A click on the selected row changes nothing and sends nothing.
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->SelectionMessages(), selections + 1);

  // Two single clicks on different rows are no double click.
  headless::MouseDown(w, w->Row(0), 1, 1);
  headless::MouseDown(w, w->Row(2), 1, 2);
  headless::MouseUp(w, w->Row(2));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Invocations().size(), 2u);
  CloseWindow(w);
}

TEST(ListView, RemovingItemsKeepsTheSelectionOnTheSameItems) {
  headless::SetScreenSize(1024, 768);
  ListWindow* w = Open(B_MULTIPLE_SELECTION_LIST, 8);
  ASSERT_TRUE(w->Lock());
  BListView* list = w->fList;
  list->Select(1);
  list->Select(4, true);
  list->Select(6, true);
  EXPECT_EQ(list->CurrentSelection(0), 1);
  EXPECT_EQ(list->CurrentSelection(2), 6);
  EXPECT_EQ(list->CurrentSelection(3), -1);
  // Deleting the selected items the way a list of files does: walk the
  // indexes and look at the same index again after a removal.
  std::vector<std::string> removed;
  for (int32 i = 0; i < list->CountItems();) {
    if (list->IsItemSelected(i)) {
      auto* item = static_cast<BStringItem*>(list->RemoveItem(i));
      removed.push_back(item->Text());
      delete item;
    } else {
      i++;
    }
  }
  EXPECT_EQ(removed, (std::vector<std::string>{"item 1", "item 4", "item 6"}));
  EXPECT_EQ(list->CountItems(), 5);
  EXPECT_EQ(list->CurrentSelection(), -1);
  EXPECT_STREQ(static_cast<BStringItem*>(list->ItemAt(1))->Text(), "item 2");
  EXPECT_EQ(list->RemoveItem(int32(5)), nullptr);
  EXPECT_EQ(list->RemoveItem(int32(-1)), nullptr);
  // A removal in front of the selection moves it with its item.
  list->Select(3);
  delete list->RemoveItem(int32(0));
  EXPECT_EQ(list->CurrentSelection(), 2);
  EXPECT_STREQ(static_cast<BStringItem*>(list->ItemAt(2))->Text(), "item 5");
  w->Unlock();
  // The rows below the removed ones are drawn again, with their new texts.
  ASSERT_TRUE(headless::WaitForIdle());
  SaveScreenshot(w, "list-after-removal");
  CloseWindow(w);
}

TEST(ListView, ALongListScrollsByBarWheelKeysAndDraggingAndDrawsOnlyVisibleRows) {
  headless::SetScreenSize(1024, 768);
  const int32 count = 10000;
  ListWindow* w = Open(B_MULTIPLE_SELECTION_LIST, count);
  float row = w->RowHeight();
  ASSERT_GT(row, 8);
  ASSERT_TRUE(w->Lock());
  BScrollBar* bar = w->fScroll->ScrollBar(B_VERTICAL);
  ASSERT_NE(bar, nullptr);
  float min, max;
  bar->GetRange(&min, &max);
  float visible = w->fList->Bounds().Height() + 1;
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, row * count - visible);
  EXPECT_NEAR(bar->Proportion(), visible / (row * count), 1e-6);
  int drawn = 0;
  for (int32 i = 0; i < count; i++)
    drawn += static_cast<CountingItem*>(w->fList->ItemAt(i))->fDraws;
  // Only the rows that fit were drawn.
  EXPECT_LE(drawn, 2 * (visible / row + 2));
  w->Unlock();

  // The wheel scrolls the list under the pointer; the bar follows.
  headless::Wheel(w, BPoint(50, 50), 2);
  ASSERT_TRUE(headless::WaitForIdle());
  ASSERT_TRUE(w->Lock());
  float afterWheel = w->fList->Bounds().top;
  EXPECT_GT(afterWheel, 0);
  EXPECT_EQ(bar->Value(), afterWheel);
  w->Unlock();
  headless::Wheel(w, BPoint(50, 50), -100);
  ASSERT_TRUE(headless::WaitForIdle());
  ASSERT_TRUE(w->Lock());
  EXPECT_EQ(w->fList->Bounds().top, 0);
  // Setting the bar scrolls the list.
  bar->SetValue(row * 5000);
  EXPECT_EQ(w->fList->Bounds().top, row * 5000);
  EXPECT_EQ(w->fList->IndexOf(BPoint(10, row * 5000 + 1)), 5000);
  bar->SetValue(1e9);
  EXPECT_EQ(w->fList->Bounds().top, max);
  bar->SetValue(0);
  w->fList->MakeFocus(true);
  w->Unlock();

  // End selects the last row and scrolls to it; the picture shows it.
  headless::KeyDown(w, std::string(1, char(B_END)));
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Selected(), (std::vector<int32>{count - 1}));
  ASSERT_TRUE(w->Lock());
  EXPECT_EQ(w->fList->Bounds().bottom, row * count - 1);
  w->Unlock();
  SaveScreenshot(w, "list-scrolled-to-end");
  // Shift-Up grows the selection upward from there.
  headless::KeyDown(w, std::string(1, char(B_UP_ARROW)), B_SHIFT_KEY);
  headless::KeyDown(w, std::string(1, char(B_UP_ARROW)), B_SHIFT_KEY);
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_EQ(w->Selected(), (std::vector<int32>{count - 3, count - 2, count - 1}));

  // Dragging past the bottom edge scrolls and extends the selection.
  headless::KeyDown(w, std::string(1, char(B_HOME)));
  ASSERT_TRUE(headless::WaitForIdle());
  headless::MouseDown(w, w->Row(0));
  float below = visible + 3 * row;
  headless::MouseMove(w, BPoint(40, below), 1);
  headless::MouseUp(w, BPoint(40, below));
  ASSERT_TRUE(headless::WaitForIdle());
  ASSERT_TRUE(w->Lock());
  float top = w->fList->Bounds().top;
  w->Unlock();
  EXPECT_GT(top, 0);
  std::vector<int32> selected = w->Selected();
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.front(), 0);
  EXPECT_GE(selected.back(), int32(visible / row));
  CloseWindow(w);
}

TEST(ListView, SelectWithAndWithoutExtendAndEmptyLists) {
  headless::SetScreenSize(1024, 768);
  ListWindow* w = Open(B_MULTIPLE_SELECTION_LIST, 5);
  ASSERT_TRUE(w->Lock());
  BListView* list = w->fList;
  // Selecting every row one by one with extend, as "Select All" does.
  for (int32 i = 0; i < list->CountItems(); i++)
    list->Select(i, true);
  EXPECT_EQ(list->CurrentSelection(4), 4);
  list->Select(2);
  EXPECT_EQ(list->CurrentSelection(0), 2);
  EXPECT_EQ(list->CurrentSelection(1), -1);
  list->Select(7);  // out of range: nothing changes
  EXPECT_EQ(list->CurrentSelection(0), 2);
  list->SetListType(B_SINGLE_SELECTION_LIST);
  list->Select(0, 4, true);
  EXPECT_EQ(list->CurrentSelection(0), 4);
  EXPECT_EQ(list->CurrentSelection(1), -1);
  std::vector<BListItem*> items;
  for (int32 i = 0; i < list->CountItems(); i++)
    items.push_back(list->ItemAt(i));
  list->MakeEmpty();
  for (BListItem* item : items)
    delete item;
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(list->CurrentSelection(), -1);
  EXPECT_EQ(list->IndexOf(BPoint(5, 5)), -1);
  EXPECT_FALSE(list->ItemFrame(0).IsValid());
  list->MakeFocus(true);
  w->Unlock();
  // Keys on an empty list do nothing.
  headless::KeyDown(w, std::string(1, char(B_DOWN_ARROW)));
  headless::KeyDown(w, "\n");
  ASSERT_TRUE(headless::WaitForIdle());
  EXPECT_TRUE(w->Invocations().empty());
  CloseWindow(w);
}
