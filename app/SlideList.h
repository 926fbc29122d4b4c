#pragma once

// SlideList: the setup window's list of slides. Each entry shows the
// picture's file name; beside the view's items, fPaths keeps the picture's
// absolute path, item for item in the same order, so the two are always
// added, removed and deleted together.
//
// Refs (drops from the file manager, playlists opened with the program)
// are handled from the last to the first and appended: pictures (stored
// supertype "image") add an entry each, a playlist replaces the whole list
// by its lines. Backspace and Delete remove the selected entries; a
// double-click ('0001') opens them in the desktop's default application.
// The list has no keyboard navigation and no reordering.

#include "platform/interface/BListView.h"
#include "platform/support/BList.h"

class BMessage;
class BPath;

inline constexpr uint32 kSlideListInvoked = '0001';

class SlideList : public BListView {
public:
  SlideList(BRect frame, const char* name, list_view_type type, uint32 resizingMode, uint32 flags);
  ~SlideList() override;

  void MessageReceived(BMessage* message) override;
  void KeyDown(const char* bytes, int32 numBytes) override;

  // Adds the pictures and playlists of the message's "refs".
  void RefsReceived(BMessage* message);
  void EmptyList();

  // The absolute paths (BStringItem*), in the list's order.
  const BList& Paths() const { return fPaths; }

private:
  void AddEntry(const BPath& path);
  void ReadPlaylistFile(const char* path);
  void RemoveEntry(int32 index);

  BList fPaths;
};
