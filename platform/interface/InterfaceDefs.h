#pragma once

// Constants of the interface kit shared by windows, views, the display
// backends and their callers: keys, modifiers, mouse buttons, colours by
// role, alignment, drawing patterns.

#include "platform/interface/GraphicsDefs.h"
#include "platform/support/SupportDefs.h"

// Key bytes that KeyDown receives for keys without a printable character.
enum {
  B_BACKSPACE = 0x08,
  B_RETURN = 0x0a,
  B_ENTER = 0x0a,
  B_SPACE = 0x20,
  B_TAB = 0x09,
  B_ESCAPE = 0x1b,
  B_LEFT_ARROW = 0x1c,
  B_RIGHT_ARROW = 0x1d,
  B_UP_ARROW = 0x1e,
  B_DOWN_ARROW = 0x1f,
  B_INSERT = 0x05,
  B_DELETE = 0x7f,
  B_HOME = 0x01,
  B_END = 0x04,
  B_PAGE_UP = 0x0b,
  B_PAGE_DOWN = 0x0c,
  B_FUNCTION_KEY = 0x10,
};

// Modifier bits of the "modifiers" field. The command key is Ctrl on Linux,
// so Ctrl sets both B_COMMAND_KEY and B_CONTROL_KEY.
enum {
  B_SHIFT_KEY = 0x00000001,
  B_COMMAND_KEY = 0x00000002,
  B_CONTROL_KEY = 0x00000004,
  B_CAPS_LOCK = 0x00000008,
  B_OPTION_KEY = 0x00000040,
  B_NUM_LOCK = 0x00000100,
};

// Mouse buttons of the "buttons" field.
enum {
  B_PRIMARY_MOUSE_BUTTON = 0x01,
  B_SECONDARY_MOUSE_BUTTON = 0x02,
  B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// The transit argument of MouseMoved.
enum {
  B_ENTERED_VIEW = 0,
  B_INSIDE_VIEW,
  B_EXITED_VIEW,
  B_OUTSIDE_VIEW,
};

enum alignment {
  B_ALIGN_LEFT,
  B_ALIGN_RIGHT,
  B_ALIGN_CENTER,
};

// Patterns of the drawing calls. Only the solid ones are drawn as such;
// B_MIXED_COLORS mixes high and low colour in a checkerboard.
struct pattern {
  uint8 data[8];
};
inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

enum color_which {
  B_PANEL_BACKGROUND_COLOR = 1,
  B_MENU_BACKGROUND_COLOR = 2,
  B_WINDOW_TAB_COLOR = 3,
  B_KEYBOARD_NAVIGATION_COLOR = 4,
  B_DESKTOP_COLOR = 5,
  B_MENU_SELECTION_BACKGROUND_COLOR = 6,
  B_MENU_ITEM_TEXT_COLOR = 7,
  B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
  B_PANEL_TEXT_COLOR = 10,
  B_DOCUMENT_BACKGROUND_COLOR = 11,
  B_DOCUMENT_TEXT_COLOR = 12,
  B_CONTROL_BACKGROUND_COLOR = 13,
  B_CONTROL_TEXT_COLOR = 14,
  B_CONTROL_BORDER_COLOR = 15,
  B_CONTROL_HIGHLIGHT_COLOR = 16,
  B_TOOL_TIP_BACKGROUND_COLOR = 20,
  B_TOOL_TIP_TEXT_COLOR = 21,
};

// The colour the desktop uses for a role. Unknown roles give the panel
// background.
rgb_color ui_color(color_which which);

// Drawing modes of BView::SetDrawingMode. B_OP_COPY writes the colour;
// B_OP_OVER skips fully transparent source pixels; B_OP_ALPHA blends by the
// source's alpha.
enum drawing_mode {
  B_OP_COPY,
  B_OP_OVER,
  B_OP_ERASE,
  B_OP_INVERT,
  B_OP_ADD,
  B_OP_SUBTRACT,
  B_OP_BLEND,
  B_OP_MIN,
  B_OP_MAX,
  B_OP_SELECT,
  B_OP_ALPHA,
};

enum orientation {
  B_HORIZONTAL,
  B_VERTICAL,
};

// The border a scroll view draws around its target.
enum border_style {
  B_PLAIN_BORDER,
  B_FANCY_BORDER,
  B_NO_BORDER,
};

// The thickness of scroll bars, so callers can leave room for them.
inline constexpr float B_V_SCROLL_BAR_WIDTH = 14;
inline constexpr float B_H_SCROLL_BAR_HEIGHT = 14;
