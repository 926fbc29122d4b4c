#pragma once

// An ordered list of untyped pointers. The list never owns its items:
// whoever fills it frees them. The block size is the step by which room
// grows. Out-of-range indices give NULL or false, never a crash.

#include <vector>

#include "platform/support/SupportDefs.h"

class BList {
public:
  explicit BList(int32 blockSize = 20);
  BList(const BList& other);
  BList& operator=(const BList& other);
  virtual ~BList();

  bool operator==(const BList& other) const { return fItems == other.fItems; }
  bool operator!=(const BList& other) const { return !(*this == other); }

  bool AddItem(void* item);
  bool AddItem(void* item, int32 index);
  bool AddList(const BList* list);
  bool AddList(const BList* list, int32 index);

  // Removes the first occurrence; false when the item is not in the list.
  bool RemoveItem(void* item);
  // Removes and returns the item at index, or NULL.
  void* RemoveItem(int32 index);
  bool RemoveItems(int32 index, int32 count);
  bool ReplaceItem(int32 index, void* item);
  void MakeEmpty();

  bool SwapItems(int32 indexA, int32 indexB);
  bool MoveItem(int32 fromIndex, int32 toIndex);
  // qsort-style comparison of two pointers to items.
  void SortItems(int (*compare)(const void*, const void*));

  void* ItemAt(int32 index) const;
  void* ItemAtFast(int32 index) const { return fItems[static_cast<size_t>(index)]; }
  void* FirstItem() const;
  void* LastItem() const;
  void* Items() const { return const_cast<void**>(fItems.data()); }

  bool HasItem(const void* item) const { return IndexOf(item) >= 0; }
  int32 IndexOf(const void* item) const;
  int32 CountItems() const { return static_cast<int32>(fItems.size()); }
  bool IsEmpty() const { return fItems.empty(); }

  // Calls func on every item in order until it returns true.
  void DoForEach(bool (*func)(void* item));
  void DoForEach(bool (*func)(void* item, void* arg), void* arg);

private:
  void Reserve(size_t count);

  std::vector<void*> fItems;
  int32 fBlockSize;
};
