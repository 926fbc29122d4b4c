#pragma once

// A row of a file panel's list: a small folder or document sign and the
// entry's label. The item keeps the entry (its real name among it), so
// what the user picks is sent byte for byte as it is on disk, whatever the
// row shows.

#include "platform/interface/BListItem.h"
#include "platform/storage/PanelEntries.h"

class PanelEntryItem : public BListItem {
public:
  explicit PanelEntryItem(PanelEntry entry);
  ~PanelEntryItem() override;

  void DrawItem(BView* owner, BRect frame, bool complete = false) override;
  void Update(BView* owner, const BFont* font) override;

  const PanelEntry& Entry() const { return fEntry; }

private:
  PanelEntry fEntry;
  float fBaseline = 0;
};
