#pragma once

// The one look every control shares: colours by role (ui_color), the
// frames of buttons, fields and menus, and the metrics rows and bars are
// laid out with. Controls draw through these so that a button, a text
// field, a list and a menu read as one family.

#include "platform/interface/BRect.h"
#include "platform/interface/InterfaceDefs.h"

class BView;

namespace look {

// Metrics, in pixels at the plain font's size.
inline constexpr float kScrollBarWidth = 14;  // B_V_SCROLL_BAR_WIDTH as well
inline constexpr float kFrameInset = 2;       // a field's text from its frame
inline constexpr float kMenuItemPadX = 10;    // label from a menu's edges
inline constexpr float kMenuItemPadY = 3;
inline constexpr float kShortcutGap = 24;     // label to "Ctrl+S"
inline constexpr float kButtonPadX = 12;      // a button's label from its sides
inline constexpr float kButtonPadY = 5;
inline constexpr float kButtonMinWidth = 75;  // so that "OK" is not a sliver
inline constexpr float kLabelGap = 6;         // a control's label to its field
inline constexpr float kMenuMarkColumn = 20;  // a pop-up's edge to its labels: room for the check mark
inline constexpr float kMenuArrowColumn = 14; // after the shortcuts: room for a submenu's arrow
inline constexpr float kMenuSeparatorHeight = 7;
inline constexpr float kMenuMargin = 2;       // a pop-up's frame to its first and last item

// The height of a row of plain text (list rows, menu items, text fields
// without their frame): ascent + descent + leading, rounded up.
float TextRowHeight(const BView* view);
// The baseline of one line of text centred vertically in r.
float CenteredBaseline(const BView* view, BRect r);

// Colours, derived from the roles so that a desktop palette change reaches
// every control.
rgb_color Panel();         // dialog and bar backgrounds
rgb_color Text();          // normal text
rgb_color DisabledText();  // greyed labels and items
rgb_color Field();         // text fields, lists: the document background
rgb_color Border();        // frames
rgb_color Selection();     // selected rows, highlighted menu items
rgb_color SelectedText();  // text on Selection()
rgb_color Focus();         // the keyboard-navigation ring
rgb_color ButtonFill(bool enabled);  // a button's face
rgb_color InactiveSelection();  // selected text in a field without the focus

// A raised frame (buttons, scroll thumbs): light top-left, dark
// bottom-right, filled with fill. pressed draws it sunken instead.
void DrawButtonFrame(BView* view, BRect r, rgb_color fill, bool pressed);
// A sunken frame (text fields, lists, scroll views), filled with fill.
void DrawFieldFrame(BView* view, BRect r, rgb_color fill);
// A one-pixel focus ring just inside r.
void DrawFocusRing(BView* view, BRect r);
// The dark one-pixel ring around the default button, on r's edge; a
// disabled default button's is light.
void DrawDefaultRing(BView* view, BRect r, bool enabled);

// Menus. A menu bar is a panel strip with a line along its bottom; a
// pop-up menu a panel with a one-pixel frame. The highlighted item (the one
// under the pointer or chosen by the keys) is filled with Selection().
struct MenuItemLook {
  const char* label = "";
  const char* shortcut = "";  // "Ctrl+S", or empty
  bool enabled = true;
  bool marked = false;
  bool highlighted = false;
  bool submenu = false;       // draws the arrow of an item that opens a submenu
  float shortcutRight = 0;    // a pop-up's shortcuts end here (right-aligned)
};
void DrawMenuBarBackground(BView* view, BRect bounds);
void DrawMenuBarTitle(BView* view, BRect r, const MenuItemLook& item);
void DrawPopUpBackground(BView* view, BRect bounds);
void DrawPopUpItem(BView* view, BRect r, const MenuItemLook& item);
void DrawPopUpSeparator(BView* view, BRect r);

}  // namespace look
