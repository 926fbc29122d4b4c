#pragma once

// The pictures the display benchmarks show and how they find them on the
// screen: smooth gradients with fine noise, so that decoding costs what a
// photograph's does, and probe points where a viewer that fits the picture
// to the screen (shrunk, centred) shows them, with the gradient's colour
// there (shrinking averages the noise away).

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

namespace bench_pictures {

struct Picture {
  std::string name;
  std::string path;
  int width, height;
  uint32 format;  // a translator format: B_JPEG_FORMAT, B_PNG_FORMAT, ...
  int blue = 128;  // the gradient's blue, which tells pictures of a set apart
};

struct Probe {
  int x, y, r, g, b;
};

// Writes the picture unless its file exists already; false on failure.
bool Write(const Picture& picture);

// The five probes of a picture fitted to a screen of the given size.
std::vector<Probe> ProbesFor(const Picture& picture, int screenWidth, int screenHeight);

// True when the root window shows every probe's colour within tolerance
// (per channel), each probe read as the average of a patch of patch x
// patch pixels around it (an odd size; more than one pixel keeps the noise
// of a picture shown at its own size from deciding).
bool Shows(Display* display, const std::vector<Probe>& probes, int tolerance, int patch = 1);

}  // namespace bench_pictures
