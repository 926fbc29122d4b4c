#pragma once

// A list item: one row of a list view. The item keeps the state a list
// view needs to lay out and draw its rows (height and width in pixels,
// selection, enabled state) and the outline state of a tree of rows (its
// level, and whether its subitems are shown). It does not know its list:
// the list view asks it to measure itself (Update) and to draw itself
// (DrawItem) in the frame the view gives it.
//
// Items are plain objects: whoever puts one in a list (a list view or a
// BList) decides who deletes it.

#include "platform/interface/BRect.h"
#include "platform/support/SupportDefs.h"

class BFont;
class BView;

class BListItem {
public:
  explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
  virtual ~BListItem();
  BListItem(const BListItem&) = delete;
  BListItem& operator=(const BListItem&) = delete;

  // Draws the item into owner within frame. complete asks for the
  // background as well, even where the item is not selected.
  virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
  // Measures the item in font for owner; the default keeps the width and
  // takes the font's line height.
  virtual void Update(BView* owner, const BFont* font);

  float Height() const { return fHeight; }
  float Width() const { return fWidth; }
  void SetHeight(float height) { fHeight = height; }
  void SetWidth(float width) { fWidth = width; }

  bool IsSelected() const { return fSelected; }
  void Select() { fSelected = true; }
  void Deselect() { fSelected = false; }

  bool IsEnabled() const { return fEnabled; }
  void SetEnabled(bool enabled) { fEnabled = enabled; }

  uint32 OutlineLevel() const { return fOutlineLevel; }
  void SetOutlineLevel(uint32 level) { fOutlineLevel = level; }
  bool IsExpanded() const { return fExpanded; }
  void SetExpanded(bool expanded) { fExpanded = expanded; }

private:
  float fHeight = 0;
  float fWidth = 0;
  uint32 fOutlineLevel;
  bool fExpanded;
  bool fSelected = false;
  bool fEnabled = true;
};
