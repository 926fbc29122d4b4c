#pragma once

// Message codes the platform itself sends or understands. Application
// commands are the caller's own four-character codes.

#include "platform/support/TypeConstants.h"

enum : uint32 {
  // Application and looper life.
  B_QUIT_REQUESTED = four_char_code("_QRQ"),
  B_READY_TO_RUN = four_char_code("_RTR"),
  B_ARGV_RECEIVED = four_char_code("_ARG"),
  B_REFS_RECEIVED = four_char_code("_RRC"),
  B_ABOUT_REQUESTED = four_char_code("_ABR"),
  B_APP_ACTIVATED = four_char_code("_AAC"),
  B_SILENT_RELAUNCH = four_char_code("AREL"),
  B_PULSE = four_char_code("_PUL"),

  // Input, posted by the display server to windows.
  B_KEY_DOWN = four_char_code("_KYD"),
  B_KEY_UP = four_char_code("_KYU"),
  B_UNMAPPED_KEY_DOWN = four_char_code("_UKD"),
  B_UNMAPPED_KEY_UP = four_char_code("_UKU"),
  B_MODIFIERS_CHANGED = four_char_code("_MCH"),
  B_MOUSE_DOWN = four_char_code("_MDN"),
  B_MOUSE_UP = four_char_code("_MUP"),
  B_MOUSE_MOVED = four_char_code("_MMV"),
  B_MOUSE_WHEEL_CHANGED = four_char_code("_MWC"),

  // Windows and views.
  B_WINDOW_ACTIVATED = four_char_code("_ACT"),
  B_WINDOW_MOVED = four_char_code("_WMV"),
  B_WINDOW_RESIZED = four_char_code("_WRS"),
  B_WORKSPACES_CHANGED = four_char_code("_WCG"),
  B_WORKSPACE_ACTIVATED = four_char_code("_WAC"),
  B_ZOOM = four_char_code("_WZM"),
  B_MINIMIZE = four_char_code("_WMN"),
  B_SCREEN_CHANGED = four_char_code("_SCH"),
  B_VIEW_MOVED = four_char_code("_VMV"),
  B_VIEW_RESIZED = four_char_code("_VRS"),
  B_INVALIDATE = four_char_code("_INV"),

  // Documents, panels, drag and drop.
  B_SIMPLE_DATA = four_char_code("DATA"),
  B_MIME_DATA = four_char_code("MIME"),
  B_SAVE_REQUESTED = four_char_code("SAVE"),
  B_CANCEL = four_char_code("_CNC"),

  // Editing commands of menus and text fields.
  B_CUT = four_char_code("CCUT"),
  B_COPY = four_char_code("COPY"),
  B_PASTE = four_char_code("PSTE"),
  B_SELECT_ALL = four_char_code("SALL"),
  B_UNDO = four_char_code("UNDO"),

  // Replies.
  B_NO_REPLY = four_char_code("_NRP"),
  B_REPLY = four_char_code("_RPY"),
  B_MESSAGE_NOT_UNDERSTOOD = four_char_code("_NUN"),

  // Control values.
  B_CONTROL_INVOKED = four_char_code("CIVK"),
  B_CONTROL_MODIFIED = four_char_code("CMOD"),
};

// Launch behaviour of an application (app_info::flags).
enum : uint32 {
  B_SINGLE_LAUNCH = 0x0,
  B_MULTIPLE_LAUNCH = 0x1,
  B_EXCLUSIVE_LAUNCH = 0x2,
  B_LAUNCH_MASK = 0x3,
  B_BACKGROUND_APP = 0x4,
  B_ARGV_ONLY = 0x8,
};
