/*
 * Keeps the pointers in a vector and checks indices before touching it. Methods that insert call
 * Reserve first, so that the vector's room grows in steps of the block size; removing items leaves
 * that room in place. Searches compare the pointers themselves, not what they point to. There is
 * no locking, so threads that share a list must arrange it among themselves.
 */
#include "platform/support/BList.h"

#include <algorithm>
#include <cstdlib>

// A block size of zero or less becomes 1, since Reserve divides by it.
BList::BList(int32 blockSize) : fBlockSize(blockSize > 0 ? blockSize : 1) {}

BList::BList(const BList& other) = default;

BList& BList::operator=(const BList& other) = default;

BList::~BList() = default;

void BList::Reserve(size_t count)
{
  // Room grows in whole blocks, as the block size promises.
  if (count <= fItems.capacity())
    return;
  size_t block = static_cast<size_t>(fBlockSize);
  // Doubling keeps repeated adds cheap; the sum below then rounds up to a whole block. With blocks
  // of 20, the first item asks for 1 and gets 20, and the 21st asks for 40 and gets 40.
  size_t wanted = std::max(count, fItems.capacity() * 2);
  fItems.reserve((wanted + block - 1) / block * block);
}

bool BList::AddItem(void* item)
{
  Reserve(fItems.size() + 1);
  fItems.push_back(item);
  return true;
}

bool BList::AddItem(void* item, int32 index)
{
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > CountItems())
    return false;
  Reserve(fItems.size() + 1);
  fItems.insert(fItems.begin() + index, item);
  return true;
}

bool BList::AddList(const BList* list)
{
  return list != nullptr && AddList(list, CountItems());
}

bool BList::AddList(const BList* list, int32 index)
{
  if (list == nullptr || index < 0 || index > CountItems())
    return false;
  // Copy first: list may be this list.
  std::vector<void*> items = list->fItems;
  Reserve(fItems.size() + items.size());
  fItems.insert(fItems.begin() + index, items.begin(), items.end());
  return true;
}

bool BList::RemoveItem(void* item)
{
  int32 index = IndexOf(item);
  if (index < 0)
    return false;
  fItems.erase(fItems.begin() + index);
  return true;
}

void* BList::RemoveItem(int32 index)
{
  if (index < 0 || index >= CountItems())
    return nullptr;
  void* item = fItems[static_cast<size_t>(index)];
  fItems.erase(fItems.begin() + index);
  return item;
}

bool BList::RemoveItems(int32 index, int32 count)
{
  if (index < 0 || index > CountItems() || count < 0)
    return false;
  // Compared by subtraction because index + count could overflow. A count that reaches too far is
  // cut at the end: index 3 and count 10 in a list of 5 remove two items.
  int32 end = count > CountItems() - index ? CountItems() : index + count;
  fItems.erase(fItems.begin() + index, fItems.begin() + end);
  return true;
}

bool BList::ReplaceItem(int32 index, void* item)
{
  if (index < 0 || index >= CountItems())
    return false;
  fItems[static_cast<size_t>(index)] = item;
  return true;
}

void BList::MakeEmpty()
{
  fItems.clear();
}

bool BList::SwapItems(int32 indexA, int32 indexB)
{
  if (indexA < 0 || indexB < 0 || indexA >= CountItems() || indexB >= CountItems())
    return false;
  std::swap(fItems[static_cast<size_t>(indexA)], fItems[static_cast<size_t>(indexB)]);
  return true;
}

bool BList::MoveItem(int32 fromIndex, int32 toIndex)
{
  if (fromIndex < 0 || toIndex < 0 || fromIndex >= CountItems() || toIndex >= CountItems())
    return false;
  void* item = fItems[static_cast<size_t>(fromIndex)];
  fItems.erase(fItems.begin() + fromIndex);
  // toIndex is the item's place in the finished list, counted after the removal: moving 0 to 2 in
  // A B C D gives B C A D. It stays valid because the list is one shorter here and inserting at
  // its end is allowed.
  fItems.insert(fItems.begin() + toIndex, item);
  return true;
}

void BList::SortItems(int (*compare)(const void*, const void*))
{
  if (compare == nullptr || fItems.size() < 2)
    return;
  // qsort is not stable, so items that compare equal may change their order.
  std::qsort(fItems.data(), fItems.size(), sizeof(void*), compare);
}

void* BList::ItemAt(int32 index) const
{
  if (index < 0 || index >= CountItems())
    return nullptr;
  return fItems[static_cast<size_t>(index)];
}

void* BList::FirstItem() const
{
  return fItems.empty() ? nullptr : fItems.front();
}

void* BList::LastItem() const
{
  return fItems.empty() ? nullptr : fItems.back();
}

int32 BList::IndexOf(const void* item) const
{
  auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

void BList::DoForEach(bool (*func)(void* item))
{
  if (func == nullptr)
    return;
  // The size is read again on each pass, so func may add or remove items. If it removes the
  // current one, the next slides into its place and is skipped.
  for (size_t i = 0; i < fItems.size(); i++)
    if (func(fItems[i]))
      return;
}

void BList::DoForEach(bool (*func)(void* item, void* arg), void* arg)
{
  if (func == nullptr)
    return;
  for (size_t i = 0; i < fItems.size(); i++)
    if (func(fItems[i], arg))
      return;
}
