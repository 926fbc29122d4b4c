/*
 * Draws noisy gradient pictures and recognises them on an X screen. Write and ProbesFor take their
 * colours from the same Gradient function, so the file and the expected probe colours agree. Shows
 * compares those probes with the root window, and callers poll it until it returns true.
 */
#include "bench/display/BenchPictures.h"

#include <X11/Xutil.h>
#include <stdio.h>

#include <algorithm>
#include <cstdlib>

#include "platform/interface/BBitmap.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/XvfbSession.h"

namespace bench_pictures {

namespace {

// The picture's colour at a relative position: the gradient under the
// noise.
void Gradient(const Picture& p, double fx, double fy, int* r, int* g, int* b) {
  *r = 40 + int(175 * fx);
  *g = 40 + int(175 * fy);
  *b = p.blue;
}

}  // namespace

bool Write(const Picture& p) {
  if (xvfbtest::PathExists(p.path))
    return true;
  BBitmap bitmap(BRect(0, 0, float(p.width - 1), float(p.height - 1)), B_RGB32);
  uint32 seed = 12345;
  for (int y = 0; y < p.height; y++) {
    uint8* row = static_cast<uint8*>(bitmap.Bits()) + size_t(y) * bitmap.BytesPerRow();
    for (int x = 0; x < p.width; x++) {
      seed = seed * 1664525u + 1013904223u;
      int noise = int(seed >> 27) - 16;  // -16 .. 15
      int r, g, b;
      Gradient(p, double(x) / p.width, double(y) / p.height, &r, &g, &b);
      // Red and green run from 40 to 215, so the noise cannot clip them; the clamp acts only on a
      // blue below 16 or above 240.
      row[x * 4 + 0] = uint8(std::clamp(b + noise, 0, 255));
      row[x * 4 + 1] = uint8(std::clamp(g + noise, 0, 255));
      row[x * 4 + 2] = uint8(std::clamp(r + noise, 0, 255));
      row[x * 4 + 3] = 255;
    }
  }
  // The rename at the end keeps a half-written file from passing the existence test in a later
  // run. That test looks at the path alone, so a changed gradient or size needs the old file
  // removed.
  std::string part = p.path + ".part";
  if (!picturetest::WriteBitmapFile(&bitmap, p.format, part))
    return false;
  return rename(part.c_str(), p.path.c_str()) == 0;
}

std::vector<Probe> ProbesFor(const Picture& p, int screenWidth, int screenHeight) {
  // The 1.0 keeps small pictures from being enlarged. A 6000 x 4000 picture on 1920 x 1080 gets
  // min(1, 0.32, 0.27) = 0.27, so about 1620 x 1080 with 150 pixels free at the left; its first
  // probe lands near (474, 216).
  double scale = std::min({1.0, double(screenWidth) / p.width, double(screenHeight) / p.height});
  double w = p.width * scale, h = p.height * scale;
  double left = (screenWidth - w) / 2, top = (screenHeight - h) / 2;
  std::vector<Probe> probes;
  for (auto [fx, fy] : {std::pair{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.5}, {0.2, 0.8}, {0.8, 0.8}}) {
    Probe probe;
    probe.x = int(left + fx * w);
    probe.y = int(top + fy * h);
    Gradient(p, fx, fy, &probe.r, &probe.g, &probe.b);
    probes.push_back(probe);
  }
  return probes;
}

bool Shows(Display* d, const std::vector<Probe>& probes, int tolerance, int patch) {
  const int half = patch / 2, count = patch * patch;
  for (const Probe& p : probes) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), p.x - half, p.y - half, unsigned(patch), unsigned(patch),
                            AllPlanes, ZPixmap);
    if (img == nullptr)
      return false;
    int r = 0, g = 0, b = 0;
    for (int y = 0; y < patch; y++)
      for (int x = 0; x < patch; x++) {
        const unsigned long v = XGetPixel(img, x, y);
        r += int((v >> 16) & 0xff);
        g += int((v >> 8) & 0xff);
        b += int(v & 0xff);
      }
    XDestroyImage(img);
    if (std::abs(r / count - p.r) > tolerance || std::abs(g / count - p.g) > tolerance ||
        std::abs(b / count - p.b) > tolerance)
      return false;
  }
  return true;
}

}  // namespace bench_pictures
