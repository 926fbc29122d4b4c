#include "platform/interface/ControlLook.h"

#include <cmath>

#include "platform/interface/BView.h"

namespace look {
namespace {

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

}  // namespace look
