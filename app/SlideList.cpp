/*
 * Keeps the visible names and their full paths in step while slides are added, removed or opened.
 * Additions go through AddEntry and removals through RemoveEntry, so one index serves both lists.
 * RefsReceived sorts incoming files by type: a picture goes straight to AddEntry, a playlist
 * through EmptyList and ReadPlaylistFile.
 */
#include "app/SlideList.h"

#include <string>
#include <vector>

#include "app/Identity.h"
#include "app/Playlist.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BStringItem.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BPath.h"
#include "toolkit/TApplication.h"

SlideList::SlideList(BRect frame, const char* name, list_view_type type, uint32 resizingMode, uint32 flags)
  : BListView(frame, name, type, resizingMode, flags), fPaths(20) {}

// Neither BListView nor BList deletes its items, so they are freed here.
SlideList::~SlideList() { EmptyList(); }

void SlideList::MessageReceived(BMessage* message) {
  switch (message->what) {
    case kSlideListInvoked:
      for (int32 n = 0;; n++) {
        // Gives the n-th selected index, negative past the last: with rows 1 and 4 selected it
        // yields 1, 4, then ends the loop.
        int32 index = CurrentSelection(n);
        if (index < 0)
          break;
        auto* item = static_cast<BStringItem*>(fPaths.ItemAt(index));
        if (item != nullptr)
          TApplication::LaunchFile(item->Text());
      }
      break;
    case B_SIMPLE_DATA:
      RefsReceived(message);
      break;
    default:
      BListView::MessageReceived(message);
  }
}

void SlideList::KeyDown(const char* bytes, int32 numBytes) {
  if (numBytes < 1 || (bytes[0] != B_BACKSPACE && bytes[0] != B_DELETE))
    return;
  // The index stays put after a removal because the next row moves into its place; with rows 0 and
  // 1 selected, both go at i = 0.
  for (int32 i = 0; i < CountItems();) {
    if (IsItemSelected(i))
      RemoveEntry(i);
    else
      i++;
  }
}

void SlideList::RefsReceived(BMessage* message) {
  if (Window() != nullptr)
    Window()->Activate(true);
  int32 count = 0;
  entry_ref ref;
  while (message->FindRef("refs", count, &ref) == B_OK)
    count++;
  // Refs A, B, C are appended as C, B, A. If B is a playlist, C is cleared again, B's lines fill
  // the list and A follows them.
  for (int32 i = count - 1; i >= 0; i--) {
    if (message->FindRef("refs", i, &ref) != B_OK)
      continue;
    // A link is taken as itself, not as what it points to: it is neither
    // a picture nor a playlist.
    BEntry entry(&ref, false);
    BPath path;
    if (entry.IsSymLink() || entry.GetPath(&path) != B_OK)
      continue;
    if (TApplication::CheckSupertype(path.Path(), "image")) {
      AddEntry(path);
    } else if (TApplication::CheckType(path.Path(), gListMimeType)) {
      EmptyList();
      ReadPlaylistFile(path.Path());
    }
  }
}

void SlideList::EmptyList() {
  // From the end: the same result as removing the first entry each time,
  // without moving every later item for each one.
  for (int32 i = CountItems() - 1; i >= 0; i--)
    RemoveEntry(i);
}

void SlideList::AddEntry(const BPath& path) {
  // Checked before either list changes, so a refused path leaves both untouched.
  if (path.Path() == nullptr || path.Leaf() == nullptr)
    return;
  AddItem(new BStringItem(path.Leaf(), 0, true));
  fPaths.AddItem(new BStringItem(path.Path(), 0, true));
}

void SlideList::ReadPlaylistFile(const char* path) {
  std::vector<std::string> lines;
  if (!ReadPlaylist(path, &lines))
    return;
  for (const std::string& line : lines) {
    // Taken as written: the entries are not checked for existence or type.
    BPath entry;
    if (entry.SetTo(line.c_str(), nullptr, false) == B_OK)
      AddEntry(entry);
  }
}

void SlideList::RemoveEntry(int32 index) {
  // RemoveItem only detaches the item and hands it back, so both halves of the entry are deleted
  // here.
  delete RemoveItem(index);
  delete static_cast<BStringItem*>(fPaths.RemoveItem(index));
}
