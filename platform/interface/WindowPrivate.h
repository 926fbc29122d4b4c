#pragma once

// What the parts of BWindow (BWindow.cpp, WindowInput.cpp, WindowSink.cpp,
// WindowGeometry.cpp, WindowBackingStore.cpp, WindowRegistry.cpp) share
// and nobody else sees: the codes a window posts to itself and the kinds
// of feel.

#include "platform/interface/BWindow.h"

namespace window_private {

// Private codes the window posts to itself.
enum : uint32 {
  kWake = four_char_code("_zwk"),          // something to redraw or show
  kFrameChanged = four_char_code("_zfr"),  // the window manager moved or resized us
  kMouseExited = four_char_code("_zmx"),
  kMenuInput = four_char_code("_zmi"),   // input from an open menu's pop-up window
  kMenuCancel = four_char_code("_zmc"),  // another window was clicked: close the open menu
};

inline bool IsModal(window_feel feel) {
  return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL ||
         feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

inline bool IsFloating(window_feel feel) {
  return feel == B_FLOATING_ALL_WINDOW_FEEL || feel == B_FLOATING_APP_WINDOW_FEEL ||
         feel == B_FLOATING_SUBSET_WINDOW_FEEL;
}

}  // namespace window_private
