// The list items that carry path lists: text kept as a copy,
// outline state, measuring, and drawing into a view.

#include <gtest/gtest.h>

#include <string>

#include "platform/interface/BBitmap.h"
#include "platform/interface/BFont.h"
#include "platform/interface/BStringItem.h"
#include "platform/interface/BView.h"

TEST(ListItem, AStringItemKeepsItsOwnTextAndOutlineState) {
  std::string path = "/pictures/a.jpg";
  BStringItem item(path.c_str());
  path[1] = 'X';
  EXPECT_STREQ(item.Text(), "/pictures/a.jpg");
  EXPECT_EQ(item.OutlineLevel(), 0u);
  EXPECT_TRUE(item.IsExpanded());
  EXPECT_FALSE(item.IsSelected());
  EXPECT_TRUE(item.IsEnabled());
  item.SetText(nullptr);
  EXPECT_STREQ(item.Text(), "");
  BStringItem nested("b", 2, false);
  EXPECT_EQ(nested.OutlineLevel(), 2u);
  EXPECT_FALSE(nested.IsExpanded());
  EXPECT_STREQ(BStringItem(nullptr).Text(), "");
}

TEST(ListItem, UpdateMeasuresTheTextAndItsIndentation) {
  BStringItem flat("picture.png");
  BStringItem nested("picture.png", 1);
  flat.Update(nullptr, be_plain_font);
  nested.Update(nullptr, be_plain_font);
  font_height fh;
  be_plain_font->GetHeight(&fh);
  EXPECT_GE(flat.Height(), fh.ascent + fh.descent);
  EXPECT_GT(flat.Width(), be_plain_font->StringWidth("picture.png"));
  EXPECT_GT(nested.Width(), flat.Width());
  flat.Update(nullptr, nullptr);  // no font: nothing changes
  EXPECT_GT(flat.Width(), 0);
}

TEST(ListItem, DrawItemPaintsTheTextInsideItsFrameAndTheSelection) {
  BBitmap bitmap(BRect(0, 0, 119, 39), B_RGB32, true);
  BView* view = new BView(bitmap.Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
  bitmap.AddChild(view);
  auto pixel = [&](int x, int y) {
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return (uint32(p[2]) << 16) | (uint32(p[1]) << 8) | p[0];
  };
  BStringItem item("Wide Text");
  item.Update(view, be_plain_font);
  const BRect frame(0, 20, 119, 20 + item.Height() - 1);
  bitmap.Lock();
  view->SetHighColor(0, 0, 0);
  view->SetLowColor(255, 255, 255);
  item.DrawItem(view, frame, true);
  view->Sync();
  bitmap.Unlock();
  // The background of the frame is the low colour, the rows above are
  // untouched (zero), and some of the frame shows dark text.
  EXPECT_EQ(pixel(118, 21), 0xffffffu);
  EXPECT_EQ(pixel(5, 5), 0u);
  int dark = 0;
  for (int y = 20; y <= frame.bottom; y++)
    for (int x = 0; x < 120; x++)
      if (pixel(x, y) < 0x404040)
        dark++;
  EXPECT_GT(dark, 10);
  // A selected item is drawn on another background.
  item.Select();
  bitmap.Lock();
  item.DrawItem(view, frame, false);
  view->Sync();
  bitmap.Unlock();
  EXPECT_NE(pixel(118, 21), 0xffffffu);
  EXPECT_EQ(view->HighColor().red, 0);  // the owner's colours are restored
}
