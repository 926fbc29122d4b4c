/*
 * Draws the controls' frames, rings and menu parts straight into the caller's view, taking most
 * colours from ui_color at each call, so nothing is cached here. The drawing functions that change
 * the view's high colour save it first and put it back last, so a control can call them in the
 * middle of its own drawing. Fills go down before the lines and text that lie on them. Text is
 * placed by CenteredBaseline, which keeps labels and shortcuts in one row on the same line.
 */
#include "platform/interface/ControlLook.h"

#include <cmath>

#include "platform/interface/BView.h"

namespace look {
namespace {

// Moves the three colour channels by delta and keeps alpha. The sum is made in int and clamped,
// because a uint8 would wrap: 245 + 40 gives 255, not 29, and 10 - 24 gives 0.
rgb_color Shade(rgb_color c, int delta) {
  auto ch = [delta](uint8 v) {
    int r = int(v) + delta;
    return uint8(r < 0 ? 0 : r > 255 ? 255 : r);
  };
  return rgb_color{ch(c.red), ch(c.green), ch(c.blue), c.alpha};
}

}  // namespace

float TextRowHeight(const BView* view) {
  font_height fh;
  view->GetFontHeight(&fh);
  return std::ceil(fh.ascent + fh.descent + fh.leading);
}

// BRect edges are inclusive, so a rect holds Height() + 1 rows. With top 10, Height() 19, ascent
// 11 and descent 3, the text takes 14 of 20 rows, leaving 3 above, and the baseline is 10 + 3 + 11
// = 24.
float CenteredBaseline(const BView* view, BRect r) {
  font_height fh;
  view->GetFontHeight(&fh);
  float textHeight = fh.ascent + fh.descent;
  return std::floor(r.top + (r.Height() + 1 - textHeight) / 2 + fh.ascent);
}

rgb_color Panel() { return ui_color(B_PANEL_BACKGROUND_COLOR); }
rgb_color Text() { return ui_color(B_PANEL_TEXT_COLOR); }
rgb_color DisabledText() { return rgb_color{128, 128, 128, 255}; }
rgb_color Field() { return ui_color(B_DOCUMENT_BACKGROUND_COLOR); }
rgb_color Border() { return ui_color(B_CONTROL_BORDER_COLOR); }
rgb_color Selection() { return ui_color(B_CONTROL_HIGHLIGHT_COLOR); }
rgb_color SelectedText() { return rgb_color{255, 255, 255, 255}; }
rgb_color Focus() { return ui_color(B_KEYBOARD_NAVIGATION_COLOR); }
rgb_color ButtonFill(bool enabled) {
  rgb_color c = ui_color(B_CONTROL_BACKGROUND_COLOR);
  return enabled ? c : Shade(c, -12);
}
rgb_color InactiveSelection() { return rgb_color{200, 200, 200, 255}; }

void DrawButtonFrame(BView* view, BRect r, rgb_color fill, bool pressed) {
  rgb_color saved = view->HighColor();
  view->SetHighColor(pressed ? Shade(fill, -24) : fill);
  view->FillRect(r.InsetByCopy(1, 1));
  view->SetHighColor(Border());
  view->StrokeRect(r);
  // Pressed swaps the roles: the top and left edges become darker than the fill and the other two
  // lighter, which reads as sunken. The lines drawn with dark come last, so they own the top-right
  // and bottom-left corners.
  rgb_color light = pressed ? Shade(fill, -48) : Shade(fill, 40);
  rgb_color dark = pressed ? Shade(fill, 20) : Shade(fill, -40);
  BRect in = r.InsetByCopy(1, 1);
  view->SetHighColor(light);
  view->StrokeLine(in.LeftBottom(), in.LeftTop());
  view->StrokeLine(in.LeftTop(), in.RightTop());
  view->SetHighColor(dark);
  view->StrokeLine(in.RightTop(), in.RightBottom());
  view->StrokeLine(in.RightBottom(), in.LeftBottom());
  view->SetHighColor(saved);
}

void DrawFieldFrame(BView* view, BRect r, rgb_color fill) {
  rgb_color saved = view->HighColor();
  view->SetHighColor(fill);
  view->FillRect(r.InsetByCopy(1, 1));
  view->SetHighColor(Border());
  view->StrokeRect(r);
  view->SetHighColor(saved);
}

void DrawFocusRing(BView* view, BRect r) {
  rgb_color saved = view->HighColor();
  view->SetHighColor(Focus());
  view->StrokeRect(r);
  view->SetHighColor(saved);
}

void DrawDefaultRing(BView* view, BRect r, bool enabled) {
  rgb_color saved = view->HighColor();
  view->SetHighColor(enabled ? Shade(Border(), -96) : Border());
  view->StrokeRect(r);
  view->SetHighColor(saved);
}

void DrawMenuBarBackground(BView* view, BRect bounds) {
  rgb_color saved = view->HighColor();
  view->SetHighColor(Panel());
  view->FillRect(bounds);
  view->SetHighColor(Border());
  view->StrokeLine(bounds.LeftBottom(), bounds.RightBottom());
  view->SetHighColor(saved);
}

void DrawMenuBarTitle(BView* view, BRect r, const MenuItemLook& item) {
  rgb_color saved = view->HighColor();
  if (item.highlighted) {
    view->SetHighColor(Selection());
    view->FillRect(r);
  }
  // Disabled is tested before highlighted, so a disabled title stays grey even on the selection
  // fill.
  view->SetHighColor(!item.enabled ? DisabledText() : item.highlighted ? SelectedText() : Text());
  view->DrawString(item.label, BPoint(r.left + kMenuItemPadX, CenteredBaseline(view, r)));
  view->SetHighColor(saved);
}

void DrawPopUpBackground(BView* view, BRect bounds) {
  rgb_color saved = view->HighColor();
  view->SetHighColor(Panel());
  view->FillRect(bounds.InsetByCopy(1, 1));
  view->SetHighColor(Border());
  view->StrokeRect(bounds);
  view->SetHighColor(saved);
}

void DrawPopUpItem(BView* view, BRect r, const MenuItemLook& item) {
  rgb_color saved = view->HighColor();
  if (item.highlighted) {
    view->SetHighColor(Selection());
    view->FillRect(r);
  }
  rgb_color text = !item.enabled ? DisabledText() : item.highlighted ? SelectedText() : Text();
  view->SetHighColor(text);
  float baseline = CenteredBaseline(view, r);
  view->DrawString(item.label, BPoint(r.left + kMenuMarkColumn, baseline));
  // Right-aligned by measuring: with shortcutRight 180 and a text 38 wide, it starts at 142. The
  // mark and the arrow below are stroked in this same text colour.
  if (item.shortcut != nullptr && item.shortcut[0] != '\0')
    view->DrawString(item.shortcut, BPoint(item.shortcutRight - view->StringWidth(item.shortcut), baseline));
  float midY = std::floor(r.top + r.Height() / 2);
  if (item.marked) {
    // A check mark two pixels thick, in the column left of the label.
    float x = r.left + 5;
    // The second pass repeats both strokes one pixel lower. They span r.left + 5 to r.left + 14,
    // inside the 20 pixels of kMenuMarkColumn.
    for (float t = 0; t < 2; t++) {
      view->StrokeLine(BPoint(x, midY + t - 1), BPoint(x + 3, midY + t + 2));
      view->StrokeLine(BPoint(x + 3, midY + t + 2), BPoint(x + 9, midY + t - 4));
    }
  }
  if (item.submenu) {
    // A small triangle pointing right, at the right edge.
    float x = r.right - kMenuArrowColumn + 4;
    // Four vertical lines, 7, 5, 3 and 1 pixels tall from left to right, make the triangle; the
    // last is the tip at midY.
    for (float i = 0; i < 4; i++)
      view->StrokeLine(BPoint(x + i, midY - 3 + i), BPoint(x + i, midY + 3 - i));
  }
  view->SetHighColor(saved);
}

void DrawPopUpSeparator(BView* view, BRect r) {
  rgb_color saved = view->HighColor();
  // Rounded down to a whole pixel, so that the line stays sharp when the height is odd.
  float y = std::floor(r.top + r.Height() / 2);
  view->SetHighColor(Border());
  view->StrokeLine(BPoint(r.left + 4, y), BPoint(r.right - 4, y));
  view->SetHighColor(saved);
}

}  // namespace look
