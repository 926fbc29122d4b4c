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
};

struct Probe {
  int x, y, r, g, b;
};

// Writes the picture unless its file exists already; false on failure.
bool Write(const Picture& picture);

// The five probes of a picture fitted to a screen of the given size.
std::vector<Probe> ProbesFor(const Picture& picture, int screenWidth, int screenHeight);

// True when the root window shows every probe's colour within tolerance
// (per channel).
bool Shows(Display* display, const std::vector<Probe>& probes, int tolerance);

}  // namespace bench_pictures
