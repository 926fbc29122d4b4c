#pragma once

// The X Window System's colour names ("red", "light goldenrod", "gray50"),
// as XPM pictures name their colours.

#include "platform/support/SupportDefs.h"

namespace x11_colors {

// The colour of a name, ignoring case and spaces, as 0xRRGGBB; false for
// a name X does not know.
bool Find(const char* name, size_t length, uint32* rgb);

}  // namespace x11_colors
