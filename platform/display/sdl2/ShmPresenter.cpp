#include "platform/display/sdl2/ShmPresenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/display/sdl2/X11Window.h"

namespace display::x11 {

namespace {

// Each of the two strips: 136 rows of a 1920-pixel window. Small enough
// to fault in at once and to stay in the cache while the server reads it;
// large enough that a full-screen frame takes a handful of round trips.
constexpr size_t kStripBytes = 1 << 20;

bool gAttachFailed = false;

int OnAttachError(::Display*, XErrorEvent*) {
  gAttachFailed = true;
  return 0;
}

}  // namespace

struct ShmPresenter::Impl {
  ::Display* display = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  ::Window root = 0;
  GC gc = nullptr;
  XShmSegmentInfo segment{};
  bool attached = false;

  ~Impl() {
    if (attached)
      XShmDetach(display, &segment);
    if (gc != nullptr)
      XFreeGC(display, gc);
    if (attached || gc != nullptr)
      XSync(display, False);
    if (segment.shmaddr != nullptr)
      shmdt(segment.shmaddr);
  }

  uint8* Strip(int which) const { return reinterpret_cast<uint8*>(segment.shmaddr) + which * kStripBytes; }
};

ShmPresenter::ShmPresenter(std::unique_ptr<Impl> impl) : fImpl(std::move(impl)) {}

ShmPresenter::~ShmPresenter() = default;

std::unique_ptr<ShmPresenter> ShmPresenter::Open(SDL_Window* window) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w) || !XShmQueryExtension(d))
    return nullptr;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.visual == nullptr)
    return nullptr;
  // Our frames are 0xAARRGGBB words: the server must take the same words
  // as they are. SDL prefers a DirectColor visual where there is one, with
  // a colour map that gives each value itself (it puts the same words).
  const Visual* v = a.visual;
  if (a.depth != 24 || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xff0000 || v->green_mask != 0xff00 ||
      v->blue_mask != 0xff)
    return nullptr;
  XShmSegmentInfo probe{};
  XImage* image = XShmCreateImage(d, a.visual, a.depth, ZPixmap, nullptr, &probe, 1, 1);
  if (image == nullptr)
    return nullptr;
  const bool words =
    image->bits_per_pixel == 32 && image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  XDestroyImage(image);
  if (!words)
    return nullptr;

  auto impl = std::make_unique<Impl>();
  impl->display = d;
  impl->visual = a.visual;
  impl->depth = a.depth;
  impl->root = a.root;
  // Readable by our own user only: SDL's segments are open to every local
  // user, who could read what the window shows.
  impl->segment.shmid = shmget(IPC_PRIVATE, 2 * kStripBytes, IPC_CREAT | 0600);
  if (impl->segment.shmid < 0)
    return nullptr;
  void* at = shmat(impl->segment.shmid, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(impl->segment.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  impl->segment.shmaddr = static_cast<char*>(at);
  impl->segment.readOnly = True;
  // A server that may not attach the segment (another user's, a remote
  // one over a local socket) answers with an error: no shared memory then.
  XSync(d, False);
  gAttachFailed = false;
  XErrorHandler previous = XSetErrorHandler(OnAttachError);
  const bool sent = XShmAttach(d, &impl->segment);
  XSync(d, False);
  XSetErrorHandler(previous);
  // Gone once both sides detach, whatever ends the process.
  shmctl(impl->segment.shmid, IPC_RMID, nullptr);
  if (!sent || gAttachFailed)
    return nullptr;
  impl->attached = true;
  impl->gc = XCreateGC(d, w, 0, nullptr);
  if (impl->gc == nullptr)
    return nullptr;
  // As much as this window's first frame needs is faulted in now, while
  // that frame is drawn; a small window's first frame would otherwise wait
  // for the whole segment.
  const size_t first = std::min(2 * kStripBytes, static_cast<size_t>(std::max(a.width, 1)) * std::max(a.height, 1) * 4);
  std::memset(impl->segment.shmaddr, 0, first);
  return std::unique_ptr<ShmPresenter>(new ShmPresenter(std::move(impl)));
}

bool ShmPresenter::Fits(SDL_Window* window) {
  ::Display* d;
  ::Window w;
  XWindowAttributes a;
  return NativeWindow(window, &d, &w) && d == fImpl->display && XGetWindowAttributes(d, w, &a) &&
         a.visual != nullptr && XVisualIDFromVisual(a.visual) == XVisualIDFromVisual(fImpl->visual) &&
         a.depth == fImpl->depth &&
         a.root == fImpl->root;
}

void ShmPresenter::Put(SDL_Window* window, const uint8* pixels, int32 bytesPerRow,
                       const std::vector<SDL_Rect>& rects) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w) || d != fImpl->display)
    return;
  // At most one put is in flight, from the other strip: the strip written
  // next was last put before the round trip that ended the latest put.
  int strip = 0;
  bool inFlight = false;
  const int maxColumns = static_cast<int>(kStripBytes / 4);
  for (const SDL_Rect& r : rects) {
    for (int x0 = r.x; x0 < r.x + r.w; x0 += maxColumns) {
      const int columns = std::min(maxColumns, r.x + r.w - x0);
      const int rowsPerPiece = std::max(1, static_cast<int>(kStripBytes / (static_cast<size_t>(columns) * 4)));
      for (int y0 = r.y; y0 < r.y + r.h; y0 += rowsPerPiece) {
        const int rows = std::min(rowsPerPiece, r.y + r.h - y0);
        uint8* to = fImpl->Strip(strip);
        XImage* image = XShmCreateImage(d, fImpl->visual, fImpl->depth, ZPixmap, reinterpret_cast<char*>(to),
                                        &fImpl->segment, columns, rows);
        if (image == nullptr) {
          // No strip may still be read by the server when Put returns.
          if (inFlight)
            XSync(d, False);
          return;
        }
        const size_t rowBytes = static_cast<size_t>(columns) * 4;
        for (int y = 0; y < rows; y++)
          std::memcpy(to + static_cast<size_t>(y) * image->bytes_per_line,
                      pixels + static_cast<size_t>(y0 + y) * bytesPerRow + static_cast<size_t>(x0) * 4, rowBytes);
        if (inFlight)
          XSync(d, False);
        XShmPutImage(d, w, fImpl->gc, image, 0, 0, x0, y0, columns, rows, False);
        XFlush(d);
        image->data = nullptr;  // the segment's, not the image's
        XDestroyImage(image);
        inFlight = true;
        strip ^= 1;
      }
    }
  }
  if (inFlight)
    XSync(d, False);
}

void ShmPresenter::Fill(SDL_Window* window, const SDL_Rect& rect, uint8 red, uint8 green, uint8 blue) {
  ::Display* d;
  ::Window w;
  if (!NativeWindow(window, &d, &w) || d != fImpl->display || rect.w <= 0 || rect.h <= 0)
    return;
  XSetForeground(d, fImpl->gc, (static_cast<unsigned long>(red) << 16) | (green << 8) | blue);
  XFillRectangle(d, w, fImpl->gc, rect.x, rect.y, static_cast<unsigned>(rect.w), static_cast<unsigned>(rect.h));
  XFlush(d);
}

}  // namespace display::x11
