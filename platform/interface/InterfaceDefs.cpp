/*
 * Answers ui_color by a linear search of one constant table that pairs each role with a fixed
 * opaque colour, so lookups share no changing state.
 */
#include "platform/interface/InterfaceDefs.h"

namespace {

// One row of the table; rows are found by comparing which, so apart from the first their order is
// free.
struct RoleColour {
  color_which which;
  rgb_color colour;
};

// The one plain style every view and control is drawn in.
constexpr RoleColour kColours[] = {
  {B_PANEL_BACKGROUND_COLOR, {216, 216, 216, 255}},
  {B_MENU_BACKGROUND_COLOR, {216, 216, 216, 255}},
  {B_WINDOW_TAB_COLOR, {255, 203, 0, 255}},
  {B_KEYBOARD_NAVIGATION_COLOR, {0, 0, 229, 255}},
  {B_DESKTOP_COLOR, {51, 102, 152, 255}},
  {B_MENU_SELECTION_BACKGROUND_COLOR, {168, 168, 168, 255}},
  {B_MENU_ITEM_TEXT_COLOR, {0, 0, 0, 255}},
  {B_MENU_SELECTED_ITEM_TEXT_COLOR, {0, 0, 0, 255}},
  {B_PANEL_TEXT_COLOR, {0, 0, 0, 255}},
  {B_DOCUMENT_BACKGROUND_COLOR, {255, 255, 255, 255}},
  {B_DOCUMENT_TEXT_COLOR, {0, 0, 0, 255}},
  {B_CONTROL_BACKGROUND_COLOR, {245, 245, 245, 255}},
  {B_CONTROL_TEXT_COLOR, {0, 0, 0, 255}},
  {B_CONTROL_BORDER_COLOR, {152, 152, 152, 255}},
  {B_CONTROL_HIGHLIGHT_COLOR, {102, 152, 203, 255}},
  {B_TOOL_TIP_BACKGROUND_COLOR, {255, 255, 128, 255}},
  {B_TOOL_TIP_TEXT_COLOR, {0, 0, 0, 255}},
};

}  // namespace

rgb_color ui_color(color_which which) {
  for (const RoleColour& r : kColours)
    if (r.which == which)
      return r.colour;
  // The panel background has to stay the first row because this fallback reads it: a value with no
  // row, such as 9, gives {216, 216, 216, 255}.
  return kColours[0].colour;
}
