#pragma once

// Puts software frames on X11 windows through two small shared-memory
// strips, taken in turn, instead of SDL's window surface. SDL backs each
// surface with a shared-memory segment the size of the window: for a
// full-screen window that is 8 MB and more that the process, then the X
// server, fault in page by page before the first frame shows (about 10 ms
// and 3 ms at 1920 x 1080), and that stays allocated for every window. The
// strips are 1 MB each, made once for all windows, and the copy into one
// overlaps the server's reading of the other.
//
// Window calls go through SDL's own connection (as in X11Desktop.h), so
// that a put comes after SDL's map of the same window. Every call runs on
// the display server thread. Xlib's types stay in the .cpp file.

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/support/SupportDefs.h"

namespace display::x11 {

class ShmPresenter {
public:
  // A presenter for windows like this one, which fits it; null where the
  // server cannot take shared memory from us (no MIT-SHM, a remote
  // display, a segment the server may not attach) or the window's pixels
  // are not 32-bit xRGB.
  static std::unique_ptr<ShmPresenter> Open(SDL_Window* window);
  ~ShmPresenter();

  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // Whether this window's pixels are the kind this presenter puts (same
  // screen, depth and visual as the first window's).
  bool Fits(SDL_Window* window);

  // Puts these rectangles of ARGB8888 pixels (rows of bytesPerRow bytes,
  // the window's own coordinates) at the same place in the window, and
  // returns once the server has them.
  void Put(SDL_Window* window, const uint8* pixels, int32 bytesPerRow, const std::vector<SDL_Rect>& rects);

  // Fills a rectangle of the window with one colour.
  void Fill(SDL_Window* window, const SDL_Rect& rect, uint8 red, uint8 green, uint8 blue);

private:
  struct Impl;
  explicit ShmPresenter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> fImpl;
};

}  // namespace display::x11
