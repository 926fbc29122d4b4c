// The real display: SDL2 on X11 or Wayland.
//
// A presented frame is kept, so that an exposure can be repaired without
// asking the window, and put on the screen in one of two ways. On X11 it
// is put through two small shared-memory strips of our own (ShmPresenter.h)
// or, where that cannot be, converted into the window surface, backed by
// X11 shared memory or, where a GPU renders, by an accelerated texture
// (ChoosePresentation). Elsewhere
// (Wayland) it is drawn through a renderer into a texture of the frame's
// size: SDL2's window surface is only as large as the window in the
// desktop's units, half the pixels each way on a 2x output, and would be
// upscaled. Keys become the platform's key bytes: printable text
// comes from SDL's text input (so keyboard layouts and compose keys work),
// the keys of the table below and Ctrl/Alt chords from the key events.
//
// Units. The contract speaks in device pixels; SDL speaks in its screen
// coordinates, which are pixels on X11 and may be larger units (points) on
// a scaled Wayland output. Windows are created high-DPI aware, so their
// surfaces have the real pixel size, and every position and size crossing
// the contract is multiplied or divided by a scale: the monitor's for
// monitor frames and frames asked for, the window's own (its surface
// against its size) for its frame and its event coordinates. On X11 every
// scale is 1 and the conversions change nothing. With one scale on every
// monitor the pixel layout is the SDL layout magnified; monitors of
// different scales side by side may then overlap in pixels (Wayland lets no
// client place its windows anyway).
//
// Monitors and full screen. On X11 the monitors are the X server's RandR
// monitors (X11Desktop.h), which SDL does not know: a full-screen window is
// made full screen there by asking the window manager ourselves. Elsewhere
// they are SDL's displays and SDL's desktop full screen does it.
//
// The pointer. SDL_GetGlobalMouseState is cached on X11 and goes stale
// with input it does not see as raw events (synthetic input, some servers),
// so the pointer is tracked from the motion and button events of our
// windows, and asked of the X server (XQueryPointer) when it is over none
// of them, and at a drop.

#include <SDL.h>
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display/DisplayServer.h"
#include "platform/display/sdl2/SdlInit.h"
#include "platform/display/sdl2/ShmPresenter.h"
#include "platform/display/sdl2/X11Capture.h"
#include "platform/display/sdl2/X11Desktop.h"
#include "platform/interface/InterfaceDefs.h"

namespace display {

namespace {

struct KeyByte {
  SDL_Keycode key;
  uint8 byte;
};

// Keys that have no printable character, and the byte KeyDown gets.
constexpr KeyByte kKeyTable[] = {
  {SDLK_ESCAPE, B_ESCAPE},      {SDLK_BACKSPACE, B_BACKSPACE}, {SDLK_DELETE, B_DELETE},
  {SDLK_RETURN, B_RETURN},      {SDLK_KP_ENTER, B_ENTER},      {SDLK_TAB, B_TAB},
  {SDLK_LEFT, B_LEFT_ARROW},    {SDLK_RIGHT, B_RIGHT_ARROW},   {SDLK_UP, B_UP_ARROW},
  {SDLK_DOWN, B_DOWN_ARROW},    {SDLK_HOME, B_HOME},           {SDLK_END, B_END},
  {SDLK_PAGEUP, B_PAGE_UP},     {SDLK_PAGEDOWN, B_PAGE_DOWN},  {SDLK_INSERT, B_INSERT},
  {SDLK_F1, B_FUNCTION_KEY},    {SDLK_F2, B_FUNCTION_KEY},     {SDLK_F3, B_FUNCTION_KEY},
  {SDLK_F4, B_FUNCTION_KEY},    {SDLK_F5, B_FUNCTION_KEY},     {SDLK_F6, B_FUNCTION_KEY},
  {SDLK_F7, B_FUNCTION_KEY},    {SDLK_F8, B_FUNCTION_KEY},     {SDLK_F9, B_FUNCTION_KEY},
  {SDLK_F10, B_FUNCTION_KEY},   {SDLK_F11, B_FUNCTION_KEY},    {SDLK_F12, B_FUNCTION_KEY},
};

uint32 Modifiers(uint16 mod) {
  uint32 m = 0;
  if (mod & KMOD_SHIFT)
    m |= B_SHIFT_KEY;
  if (mod & KMOD_CTRL)
    m |= B_COMMAND_KEY | B_CONTROL_KEY;
  if (mod & KMOD_ALT)
    m |= B_OPTION_KEY;
  if (mod & KMOD_CAPS)
    m |= B_CAPS_LOCK;
  if (mod & KMOD_NUM)
    m |= B_NUM_LOCK;
  return m;
}

uint32 Buttons(uint32 sdlState) {
  uint32 b = 0;
  if (sdlState & SDL_BUTTON_LMASK)
    b |= B_PRIMARY_MOUSE_BUTTON;
  if (sdlState & SDL_BUTTON_RMASK)
    b |= B_SECONDARY_MOUSE_BUTTON;
  if (sdlState & SDL_BUTTON_MMASK)
    b |= B_TERTIARY_MOUSE_BUTTON;
  return b;
}

uint32 ButtonBit(uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return B_PRIMARY_MOUSE_BUTTON;
    case SDL_BUTTON_RIGHT: return B_SECONDARY_MOUSE_BUTTON;
    case SDL_BUTTON_MIDDLE: return B_TERTIARY_MOUSE_BUTTON;
    default: return 0;
  }
}

class Sdl2Backend : public DisplayBackend {
public:
  ~Sdl2Backend() override {
    for (auto& [id, w] : fWindows)
      Destroy(w);
    fPresenter.reset();
    x11::CloseQueries(fQueries);
    if (fOpen)
      sdl_quit_subsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  bool Open() override {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A full-screen show stays up when another window (a picture opened
    // from a contact sheet, a dialog) takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (!sdl_init_subsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS))
      return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // When the desktop's display cannot be reached, SDL falls back to a
    // driver that shows nothing on it (the console's, an off-screen one),
    // and the program would run where nobody sees it. Only a driver the
    // user chose (SDL_VIDEODRIVER) is taken besides X11 and Wayland.
    const bool desktop = driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    if (!desktop && std::getenv("SDL_VIDEODRIVER") == nullptr) {
      sdl_quit_subsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      return false;
    }
    fOpen = true;
    fX11 = driver != nullptr && std::strcmp(driver, "x11") == 0;
    if (fX11) {
      fQueries = x11::OpenQueries();
      x11::IgnoreGoneWindowErrors();
      ChoosePresentation();
    }
    fWakeEvent = SDL_RegisterEvents(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_StartTextInput();
    return true;
  }

  std::vector<BRect> MonitorFrames() override {
    RefreshMonitors();
    std::vector<BRect> frames;
    for (const Monitor& m : fMonitors)
      frames.push_back(m.pixels);
    return frames;
  }

  bool CreateWindow(window_id id, const WindowSpec& spec) override {
    RefreshMonitors();
    // High-DPI aware: the surface has the monitor's real pixels, so a
    // scaled desktop does not upscale (and blur) what we draw.
    uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!spec.decorated || spec.tooltip)
      flags |= SDL_WINDOW_BORDERLESS;
    if (spec.resizable && !spec.tooltip)
      flags |= SDL_WINDOW_RESIZABLE;
    if (spec.floating || spec.tooltip || spec.popup)
      flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    if (spec.popup)
      flags = (flags | SDL_WINDOW_BORDERLESS) & ~SDL_WINDOW_RESIZABLE;
    // A full-screen window (Display.h) asks the window manager for that on
    // its monitor, which keeps panels and docks from sitting over it. It is
    // made with that monitor's bounds: SDL takes the monitor from them.
    int32 full = spec.popup ? -1 : FullScreenMonitor(spec, spec.frame, Frames());
    SDL_Rect r = full >= 0 ? fMonitors[full].bounds : ToSdl(spec.frame);
    if (full >= 0 && !fX11)
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window = nullptr;
    // A tooltip window is override-redirect on X11, which no window manager
    // manages or focuses; where the platform refuses that kind, a plain one
    // does.
    if (spec.tooltip)
      window = SDL_CreateWindow(spec.title.c_str(), r.x, r.y, r.w, r.h, flags | SDL_WINDOW_TOOLTIP);
    // A menu likewise, as a pop-up menu window.
    if (spec.popup)
      window = SDL_CreateWindow(spec.title.c_str(), r.x, r.y, r.w, r.h, flags | SDL_WINDOW_POPUP_MENU);
    if (window == nullptr)
      window = SDL_CreateWindow(spec.title.c_str(), r.x, r.y, r.w, r.h, flags);
    if (window == nullptr)
      return false;
    Native n;
    n.window = window;
    // On X11 the first window surface may make SDL remake the native window
    // (as an OpenGL one, for an accelerated surface), which would drop the
    // X11 properties set below: settle it first.
    if (fX11) {
      if (fSoftware && !fPresenterTried) {
        fPresenterTried = true;
        fPresenter = x11::ShmPresenter::Open(window);
        n.direct = fPresenter != nullptr;
      } else {
        n.direct = fPresenter != nullptr && fPresenter->Fits(window);
      }
      // Touched once now, while the window draws its first frame: the
      // pages of a new shared-memory surface fault in on the first write,
      // which would otherwise hold up the first frame's blit.
      if (!n.direct)
        if (SDL_Surface* s = SDL_GetWindowSurface(window))
          SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    } else
      n.renderer = SDL_CreateRenderer(window, -1, 0);
    if ((spec.avoidFocus || spec.popup) && fX11)
      x11::RefuseFocus(window);
    if (full >= 0 && fX11)
      x11::SetFullScreen(window, true);
    n.spec = spec;
    n.frame = spec.frame;
    n.fullScreen = full;
    fWindows[id] = n;
    fIds[SDL_GetWindowID(window)] = id;
    return true;
  }

  void DestroyWindow(window_id id) override {
    auto it = fWindows.find(id);
    if (it == fWindows.end())
      return;
    if (id == fCapture)
      CapturePointer(id, false);
    fIds.erase(SDL_GetWindowID(it->second.window));
    Destroy(it->second);
    fWindows.erase(it);
  }

  void MoveWindow(window_id id, float x, float y) override {
    if (Native* n = Find(id)) {
      n->frame.OffsetTo(x, y);
      Place(*n, true, false);
    }
  }

  void ResizeWindow(window_id id, int32 width, int32 height) override {
    if (Native* n = Find(id)) {
      n->frame.right = n->frame.left + width - 1;
      n->frame.bottom = n->frame.top + height - 1;
      Place(*n, false, true);
      Blit(*n);
    }
  }

  void SetSizeLimits(window_id id, int32 minWidth, int32 minHeight, int32 maxWidth,
                     int32 maxHeight) override {
    if (Native* n = Find(id)) {
      float s = WindowScale(*n);
      SDL_SetWindowMinimumSize(n->window, ToPoints(std::max(1, minWidth), s), ToPoints(std::max(1, minHeight), s));
      SDL_SetWindowMaximumSize(n->window, ToPoints(std::max(1, maxWidth), s), ToPoints(std::max(1, maxHeight), s));
    }
  }

  void SetTitle(window_id id, const std::string& title) override {
    if (Native* n = Find(id))
      SDL_SetWindowTitle(n->window, title.c_str());
  }

  void ShowWindow(window_id id, bool show) override {
    Native* n = Find(id);
    if (n == nullptr)
      return;
    // SDL2 focuses every window it shows when no EWMH window manager runs,
    // and its no-activation hint works on Windows only: on X11 a window
    // that avoids focus is mapped by hand (X11Desktop.h).
    bool byHand = (n->spec.avoidFocus || n->spec.popup) && fX11;
    if (show) {
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, n->spec.avoidFocus ? "1" : "0");
      SDL_Window* focused = SDL_GetKeyboardFocus();
      // A move made while the window was hidden can be lost on X11 without
      // a window manager (SDL takes its position back from a configure
      // event that answers an earlier request), so the frame is given again
      // as the window is mapped; on X11 without SDL's wait to see where it
      // went, which under a window manager holds up the display (and the
      // window's first frame) for a tenth of a second.
      bool placeAgain = n->fullScreen < 0;
      SDL_Rect r = ToSdl(n->frame);
      if (placeAgain)
        SDL_SetWindowPosition(n->window, r.x, r.y);
      if (!byHand || !x11::MapWithoutFocus(n->window))
        SDL_ShowWindow(n->window);
      if (placeAgain && !(fX11 && x11::Move(n->window, r.x, r.y)))
        SDL_SetWindowPosition(n->window, r.x, r.y);
      // Where SDL mapped it without a window manager it took the focus; a
      // menu hands it straight back, or the keys would go nowhere once it
      // closes.
      if (n->spec.popup && !byHand && focused != nullptr && focused != n->window)
        SDL_SetWindowInputFocus(focused);
      n->shown = true;
      Blit(*n);
    } else {
      n->shown = false;
      if (!byHand || !x11::Withdraw(n->window))
        SDL_HideWindow(n->window);
    }
  }

  void ActivateWindow(window_id id) override {
    Native* n = Find(id);
    if (n == nullptr)
      return;
    if (!n->spec.avoidFocus) {
      SDL_RaiseWindow(n->window);
      return;
    }
    // SDL_RaiseWindow also asks the window manager to activate the window
    // (and on Wayland it is an activation request): a window that avoids
    // focus is only restacked, where X11 lets us.
    if (fX11)
      x11::Raise(n->window);
  }

  void Present(window_id id, std::shared_ptr<const DisplayFrame> frame, const FrameDamage& damage) override {
    Native* n = Find(id);
    if (n == nullptr)
      return;
    n->picture = std::move(frame);
    // A hidden window keeps the frame for its show, which puts it on
    // screen whole: blitting it now would only cost the display a full copy
    // while the window's first picture may be waiting behind it.
    if (n->shown)
      Blit(*n, &damage);
    else
      n->shownOn = nullptr;
  }

  void WaitEvents(int32 timeoutMs, EventQueue& out) override {
    SDL_Event e;
    bool got;
    if (timeoutMs == 0) {
      got = SDL_PollEvent(&e) != 0;
    } else if (fWindows.empty()) {
      // SDL blocks on the display only while it has a window to be woken
      // through, and polls every millisecond otherwise: without windows
      // we sleep until woken, looking at the display now and then (it may
      // ask for our clipboard).
      {
        std::unique_lock<std::mutex> g(fWakeLock);
        fWakeCond.wait_for(g, std::chrono::milliseconds(timeoutMs < 0 ? 250 : std::min(timeoutMs, 250)),
                           [this] { return fWoken; });
        fWoken = false;
      }
      got = SDL_PollEvent(&e) != 0;
    } else {
      got = (timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs)) != 0;
    }
    bool any = got;
    while (got) {
      Translate(e, out);
      got = SDL_PollEvent(&e) != 0;
    }
    // SDL ends pointer grabs, ours too, when buttons are released and when
    // the focus moves: renew the capture after anything happened.
    if (any && fCapture != 0) {
      if (Native* n = Find(fCapture))
        x11capture::Grab(n->window);
    }
  }

  void Wake() override {
    {
      std::lock_guard<std::mutex> g(fWakeLock);
      fWoken = true;
    }
    fWakeCond.notify_all();
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = fWakeEvent;
    SDL_PushEvent(&e);
  }

  void GetPointer(float* x, float* y, uint32* buttons) override {
    // Over one of our windows its events keep the pointer current; over
    // none of them only the X server knows where it is (Wayland tells no
    // one: there the pointer stays where it left our windows).
    if (SDL_GetMouseFocus() == nullptr)
      QueryPointer();
    *x = fPointerX;
    *y = fPointerY;
    *buttons = fButtons;
  }

  void SetClipboardText(const std::string& text) override {
    SDL_SetClipboardText(text.c_str());
  }

  std::string ClipboardText() override {
    // SDL hands back a copy it allocated, "" when there is no text.
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
      return "";
    std::string out = text;
    SDL_free(text);
    return out;
  }

  const char* Name() const override { return "sdl2"; }

  // X11 only (x11capture): pointer events then come from the raw X events.
  void CapturePointer(window_id id, bool capture) override {
    Native* n = Find(id);
    if (capture && n != nullptr && x11capture::Grab(n->window)) {
      fCapture = id;
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    } else if (!capture && id == fCapture) {
      if (n != nullptr)
        x11capture::Ungrab(n->window);
      fCapture = 0;
      SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
  }

private:
  // How window surfaces reach the X screen, decided before the first one
  // is made. SDL backs them by an OpenGL texture whenever it has an OpenGL
  // renderer, even when that is a software rasteriser (no GPU, Xvfb): then
  // it costs a GL context per window (about 100 ms and tens of MB) and a
  // slower copy of every frame than X11's shared memory, which is used
  // instead. A renderer that is really in hardware keeps SDL's texture.
  // The user's own SDL_FRAMEBUFFER_ACCELERATION wins over the choice.
  void ChoosePresentation() {
    if (std::getenv("SDL_FRAMEBUFFER_ACCELERATION") != nullptr)
      return;
    fSoftware = !HardwareRenderer();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, fSoftware ? "0" : "1");
  }

  // Whether SDL's renderer for a window here runs on a GPU: its flags say
  // accelerated and not software, and where it is OpenGL, the GL renderer
  // is not one of Mesa's software rasterisers. Without a render node (no
  // GPU the kernel knows of) there is nothing to ask.
  static bool HardwareRenderer() {
    bool renderNode = false;
    if (DIR* dri = opendir("/dev/dri")) {
      while (dirent* e = readdir(dri))
        renderNode = renderNode || std::strncmp(e->d_name, "renderD", 7) == 0;
      closedir(dri);
    }
    if (!renderNode)
      return false;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (probe == nullptr)
      return false;
    bool hardware = false;
    if (SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
      SDL_RendererInfo info;
      hardware = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) &&
                 !(info.flags & SDL_RENDERER_SOFTWARE);
      if (hardware && std::strncmp(info.name, "opengl", 6) == 0)
        hardware = !SoftwareGl();
      SDL_DestroyRenderer(r);
    }
    SDL_DestroyWindow(probe);
    return hardware;
  }

  // The current OpenGL context's renderer is a software rasteriser.
  static bool SoftwareGl() {
    typedef const unsigned char* (*GetString)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (name == nullptr)
      return true;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
      if (std::strstr(name, soft) != nullptr)
        return true;
    return false;
  }

  struct Native {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // not on X11 (see the top)
    bool direct = false;               // put through fPresenter, no window surface
    SDL_Texture* texture = nullptr;    // of the renderer, the latest frame's size
    int textureWidth = 0, textureHeight = 0;
    WindowSpec spec;
    BRect frame;          // the frame asked for, in pixels
    int32 fullScreen = -1;  // the monitor it is full screen on, or -1
    bool shown = false;     // asked to be shown (SDL may not know it yet)
    std::shared_ptr<const DisplayFrame> picture;  // the latest presented frame
    // What the screen holds: the latest frame, whole, on this surface (or
    // texture) of this size. Only then may a frame's damage alone be put
    // there; any other blit is whole.
    const void* shownOn = nullptr;
    int shownWidth = 0, shownHeight = 0, shownOnWidth = 0, shownOnHeight = 0;
  };

  // A monitor in SDL's units and in pixels (Display.h).
  struct Monitor {
    SDL_Rect bounds{0, 0, 1024, 768};
    float scale = 1;
    BRect pixels{0, 0, 1023, 767};
  };

  static void Destroy(Native& n) {
    if (n.texture != nullptr)
      SDL_DestroyTexture(n.texture);
    if (n.renderer != nullptr)
      SDL_DestroyRenderer(n.renderer);
    SDL_DestroyWindow(n.window);
  }

  Native* Find(window_id id) {
    auto it = fWindows.find(id);
    return it == fWindows.end() ? nullptr : &it->second;
  }

  bool OnEdge(window_id id, int x, int y) {
    Native* n = Find(id);
    int w = 0, h = 0;
    if (n != nullptr)
      SDL_GetWindowSize(n->window, &w, &h);
    return x <= 0 || y <= 0 || x >= w - 1 || y >= h - 1;
  }

  window_id IdOf(uint32 sdlWindowId) {
    auto it = fIds.find(sdlWindowId);
    return it == fIds.end() ? 0 : it->second;
  }

  // The pixels per SDL unit of a display. X11 has no such scale (SDL
  // reports pixels). Elsewhere the display's largest mode is its native
  // pixel size while its bounds are in SDL's units.
  float DisplayScale(int index, const SDL_Rect& bounds) {
    if (fX11 || bounds.w <= 0)
      return 1;
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(index, 0, &mode) != 0 || mode.w <= bounds.w)
      return 1;
    return static_cast<float>(mode.w) / bounds.w;
  }

  void RefreshMonitors() {
    std::vector<Monitor> list;
    std::vector<BRect> frames;
    if (x11::QueryMonitors(fQueries, &frames)) {
      for (BRect f : frames) {
        Monitor m;
        m.pixels = f;
        m.bounds = SDL_Rect{static_cast<int>(f.left), static_cast<int>(f.top), static_cast<int>(f.Width()) + 1,
                            static_cast<int>(f.Height()) + 1};
        list.push_back(m);
      }
    }
    int count = list.empty() ? SDL_GetNumVideoDisplays() : 0;
    for (int i = 0; i < count; i++) {
      Monitor m;
      if (SDL_GetDisplayBounds(i, &m.bounds) != 0 || m.bounds.w <= 0 || m.bounds.h <= 0)
        continue;
      m.scale = DisplayScale(i, m.bounds);
      m.pixels = BRect(std::round(m.bounds.x * m.scale), std::round(m.bounds.y * m.scale), 0, 0);
      m.pixels.right = m.pixels.left + std::round(m.bounds.w * m.scale) - 1;
      m.pixels.bottom = m.pixels.top + std::round(m.bounds.h * m.scale) - 1;
      list.push_back(m);
    }
    if (list.empty())
      list.push_back(Monitor());
    fMonitors = std::move(list);
  }

  std::vector<BRect> Frames() const {
    std::vector<BRect> frames;
    for (const Monitor& m : fMonitors)
      frames.push_back(m.pixels);
    return frames;
  }

  static int ToPoints(int32 pixels, float scale) {
    return std::max(1, static_cast<int>(std::lround(pixels / scale)));
  }

  // The pixels per SDL unit of a window: its surface against its size.
  float WindowScale(const Native& n) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(n.window, &w, &h);
    SDL_GetWindowSizeInPixels(n.window, &pw, &ph);
    if (w <= 0 || pw <= 0 || pw == w)
      return 1;
    return static_cast<float>(pw) / w;
  }

  // A frame in pixels as an SDL rectangle, in the units of the monitor
  // holding it.
  SDL_Rect ToSdl(BRect frame) {
    int32 m = MonitorHolding(Frames(), frame);
    float s = m >= 0 ? fMonitors[m].scale : 1;
    SDL_Rect r;
    r.x = static_cast<int>(std::lround(frame.left / s));
    r.y = static_cast<int>(std::lround(frame.top / s));
    r.w = ToPoints(static_cast<int32>(frame.Width()) + 1, s);
    r.h = ToPoints(static_cast<int32>(frame.Height()) + 1, s);
    return r;
  }

  // The window's frame in pixels as the platform has it now.
  BRect CurrentFrame(const Native& n) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(n.window, &x, &y);
    SDL_GetWindowSizeInPixels(n.window, &w, &h);
    float s = WindowScale(n);
    float left = std::round(x * s), top = std::round(y * s);
    return BRect(left, top, left + std::max(1, w) - 1, top + std::max(1, h) - 1);
  }

  // Enters or leaves full screen on the monitor the window lies on.
  void SetFullScreen(Native& n, bool fullScreen) {
    if (fX11)
      x11::SetFullScreen(n.window, fullScreen);
    else
      SDL_SetWindowFullscreen(n.window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }

  // Carries out a move or a resize of n.frame, entering, leaving or
  // changing full screen as the new frame asks (Display.h).
  void Place(Native& n, bool moved, bool resized) {
    int32 full = FullScreenMonitor(n.spec, n.frame, Frames());
    if (full == n.fullScreen && full >= 0)
      return;  // still full screen on the same monitor: nothing to change
    SDL_Rect r = full >= 0 ? fMonitors[full].bounds : ToSdl(n.frame);
    if (n.fullScreen >= 0)
      SetFullScreen(n, false);
    if (moved || full != n.fullScreen)
      SDL_SetWindowPosition(n.window, r.x, r.y);
    if (resized || full != n.fullScreen)
      SDL_SetWindowSize(n.window, r.w, r.h);
    if (full >= 0)
      SetFullScreen(n, true);
    n.fullScreen = full;
  }

  // Window coordinates of an event, in SDL's units, as pixels.
  BPoint ToPixels(const Native& n, int x, int y) {
    float s = WindowScale(n);
    return BPoint(std::floor(x * s), std::floor(y * s));
  }

  // Moves the tracked pointer to a point of a window.
  void TrackPointer(const Native& n, BPoint where) {
    BRect f = CurrentFrame(n);
    fPointerX = f.left + where.x;
    fPointerY = f.top + where.y;
  }

  // Asks the X server where the pointer is; false where that cannot be
  // asked (not X11, the pointer on another X screen).
  bool QueryPointer() {
    int x = 0, y = 0;
    uint32 b = 0;
    if (!x11::QueryPointer(fQueries, &x, &y, &b))
      return false;
    fPointerX = x;
    fPointerY = y;
    fButtons = b;
    return true;
  }

  // The parts of the kept frame that damage names, on the frame, when the
  // screen (surface or texture `on`, of onWidth x onHeight) still holds the
  // frame before it whole; empty when all of it must go there.
  static std::vector<SDL_Rect> DamageToShow(const Native& n, const FrameDamage* damage, const void* on, int onWidth,
                                            int onHeight) {
    std::vector<SDL_Rect> rects;
    const DisplayFrame* f = n.picture.get();
    if (damage == nullptr || damage->empty() || f == nullptr || on != n.shownOn || onWidth != n.shownOnWidth ||
        onHeight != n.shownOnHeight || f->width != n.shownWidth || f->height != n.shownHeight)
      return rects;
    const BRect all(0, 0, float(std::min(f->width, onWidth) - 1), float(std::min(f->height, onHeight) - 1));
    for (const BRect& d : *damage) {
      const BRect r = d & all;
      if (r.IsValid())
        rects.push_back(SDL_Rect{int(r.left), int(r.top), int(r.right - r.left) + 1, int(r.bottom - r.top) + 1});
    }
    if (rects.empty())  // nothing on screen changes; show one pixel, so the frame counts as shown
      rects.push_back(SDL_Rect{0, 0, 1, 1});
    return rects;
  }

  static void Shown(Native& n, const void* on, int onWidth, int onHeight) {
    const DisplayFrame* f = n.picture.get();
    n.shownOn = f != nullptr ? on : nullptr;
    n.shownOnWidth = onWidth;
    n.shownOnHeight = onHeight;
    n.shownWidth = f != nullptr ? f->width : 0;
    n.shownHeight = f != nullptr ? f->height : 0;
  }

  // Puts the kept frame on the screen: only the damage when the screen
  // holds the frame before it, else all of it; what the frame does not
  // cover (the window was just enlarged) is grey until the window's next
  // frame.
  void Blit(Native& n, const FrameDamage* damage = nullptr) {
    if (n.renderer != nullptr) {
      Render(n, damage);
      return;
    }
    if (n.direct) {
      Put(n, damage);
      return;
    }
    SDL_Surface* s = SDL_GetWindowSurface(n.window);
    if (s == nullptr)
      return;
    const DisplayFrame* f = n.picture.get();
    const std::vector<SDL_Rect> rects = DamageToShow(n, damage, s, s->w, s->h);
    if (!rects.empty()) {
      if (SDL_MUSTLOCK(s))
        SDL_LockSurface(s);
      const int bytesPerPixel = s->format->BytesPerPixel;
      for (const SDL_Rect& r : rects) {
        const uint8* from = f->pixels.data() + size_t(r.y) * f->bytesPerRow + size_t(r.x) * 4;
        uint8* to = static_cast<uint8*>(s->pixels) + size_t(r.y) * s->pitch + size_t(r.x) * bytesPerPixel;
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, f->bytesPerRow, s->format->format, to, s->pitch);
      }
      if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
      SDL_UpdateWindowSurfaceRects(n.window, rects.data(), int(rects.size()));
      return;
    }
    int w = f ? std::min(f->width, s->w) : 0;
    int h = f ? std::min(f->height, s->h) : 0;
    if (w < s->w || h < s->h)
      SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 216, 216, 216));
    if (w > 0 && h > 0) {
      if (SDL_MUSTLOCK(s))
        SDL_LockSurface(s);
      SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, f->pixels.data(), f->bytesPerRow,
                        s->format->format, s->pixels, s->pitch);
      if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    }
    SDL_UpdateWindowSurface(n.window);
    Shown(n, s, s->w, s->h);
  }

  // Blit through our shared-memory strips, as the surface blit does: the
  // window itself stands for the surface.
  void Put(Native& n, const FrameDamage* damage) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(n.window, &w, &h);
    const DisplayFrame* f = n.picture.get();
    std::vector<SDL_Rect> rects = DamageToShow(n, damage, n.window, w, h);
    if (!rects.empty()) {
      fPresenter->Put(n.window, f->pixels.data(), f->bytesPerRow, rects);
      return;
    }
    const int fw = f ? std::min(f->width, w) : 0;
    const int fh = f ? std::min(f->height, h) : 0;
    fPresenter->Fill(n.window, SDL_Rect{fw, 0, w - fw, h}, 216, 216, 216);
    fPresenter->Fill(n.window, SDL_Rect{0, fh, fw, h - fh}, 216, 216, 216);
    if (fw > 0 && fh > 0)
      rects.push_back(SDL_Rect{0, 0, fw, fh});
    fPresenter->Put(n.window, f ? f->pixels.data() : nullptr, f ? f->bytesPerRow : 0, rects);
    Shown(n, n.window, w, h);
  }

  // Blit through the renderer: the frame is in the window's pixels, which
  // are the renderer's unless SDL fell back to its software renderer (it
  // draws into the window surface), where it is scaled down to fit.
  void Render(Native& n, const FrameDamage* damage) {
    int ow = 0, oh = 0, pw = 0, ph = 0;
    if (SDL_GetRendererOutputSize(n.renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0)
      return;
    SDL_GetWindowSizeInPixels(n.window, &pw, &ph);
    SDL_SetRenderDrawColor(n.renderer, 216, 216, 216, 255);
    SDL_RenderClear(n.renderer);
    const DisplayFrame* f = n.picture.get();
    if (f != nullptr && f->width > 0 && f->height > 0) {
      if (n.texture == nullptr || n.textureWidth != f->width || n.textureHeight != f->height) {
        if (n.texture != nullptr)
          SDL_DestroyTexture(n.texture);
        n.texture = SDL_CreateTexture(n.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, f->width,
                                      f->height);
        n.textureWidth = n.texture != nullptr ? f->width : 0;
        n.textureHeight = n.texture != nullptr ? f->height : 0;
        // Frames are opaque whatever their alpha bytes say, as on the
        // window surface.
        if (n.texture != nullptr)
          SDL_SetTextureBlendMode(n.texture, SDL_BLENDMODE_NONE);
      }
      // The texture keeps the frame before; only the damage is uploaded.
      // The renderer's picture is redrawn whole: its back buffer holds
      // nothing defined after a present.
      std::vector<SDL_Rect> rects = DamageToShow(n, damage, n.texture, f->width, f->height);
      if (rects.empty())
        rects.push_back(SDL_Rect{0, 0, f->width, f->height});
      bool uploaded = n.texture != nullptr;
      for (const SDL_Rect& r : rects)
        uploaded = uploaded && SDL_UpdateTexture(n.texture, &r,
                                                 f->pixels.data() + size_t(r.y) * f->bytesPerRow + size_t(r.x) * 4,
                                                 f->bytesPerRow) == 0;
      Shown(n, uploaded ? n.texture : nullptr, f->width, f->height);
      if (uploaded) {
        double sx = pw > 0 ? static_cast<double>(ow) / pw : 1, sy = ph > 0 ? static_cast<double>(oh) / ph : 1;
        SDL_Rect to{0, 0, static_cast<int>(std::lround(f->width * sx)), static_cast<int>(std::lround(f->height * sy))};
        SDL_RenderCopy(n.renderer, n.texture, nullptr, &to);
      }
    }
    SDL_RenderPresent(n.renderer);
  }

  DisplayEvent Base(EventType type, window_id id, uint16 mod) {
    DisplayEvent d;
    d.type = type;
    d.window = id;
    d.modifiers = Modifiers(mod);
    return d;
  }

  // While the pointer is captured, presses and releases come from the raw
  // X events, which name their window and position: SDL gives a press the
  // position of the last move, which may have been over another window, or
  // clamped to the capturing window's edge when it was outside.
  void TranslateCaptured(const SDL_SysWMmsg* msg, EventQueue& out) {
    x11capture::PointerEvent p = x11capture::ReadPointerEvent(msg);
    if (p.kind == x11capture::PointerEvent::kNone || p.xwindow == 0)
      return;
    // Asked each time: SDL makes a new X window when it first gives a
    // window a surface that a renderer backs.
    window_id id = 0;
    for (const auto& [wid, n] : fWindows)
      if (x11capture::XWindowOf(n.window) == p.xwindow)
        id = wid;
    if (id == 0)
      return;
    EventType type = p.kind == x11capture::PointerEvent::kDown ? EventType::MouseDown : EventType::MouseUp;
    DisplayEvent d = Base(type, id, 0);
    d.modifiers = (p.shift ? B_SHIFT_KEY : 0) | (p.control ? B_COMMAND_KEY | B_CONTROL_KEY : 0) |
                  (p.alt ? B_OPTION_KEY : 0);
    d.x = p.x;
    d.y = p.y;
    d.buttons = p.buttons;
    out.Push(d);
  }

  void Translate(const SDL_Event& e, EventQueue& out) {
    switch (e.type) {
      case SDL_SYSWMEVENT:
        if (fCapture != 0)
          TranslateCaptured(e.syswm.msg, out);
        return;
      case SDL_MOUSEMOTION: {
        window_id id = IdOf(e.motion.windowID);
        Native* n = Find(id);
        if (n == nullptr)
          return;
        // Outside the capturing window SDL pins moves to its edge; they
        // would land on whatever lies there.
        if (id == fCapture && OnEdge(id, e.motion.x, e.motion.y))
          return;
        BPoint where = ToPixels(*n, e.motion.x, e.motion.y);
        DisplayEvent d = Base(EventType::MouseMoved, id, SDL_GetModState());
        d.x = where.x;
        d.y = where.y;
        d.buttons = Buttons(e.motion.state);
        TrackPointer(*n, where);
        fButtons = d.buttons;
        out.Push(d);
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        window_id id = IdOf(e.button.windowID);
        Native* n = Find(id);
        if (n == nullptr || fCapture != 0 || ButtonBit(e.button.button) == 0)
          return;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        BPoint where = ToPixels(*n, e.button.x, e.button.y);
        DisplayEvent d = Base(down ? EventType::MouseDown : EventType::MouseUp, id, SDL_GetModState());
        d.x = where.x;
        d.y = where.y;
        d.buttons = Buttons(SDL_GetMouseState(nullptr, nullptr));
        // The state may lag the event: make sure the button itself shows
        // on a press and not on a release.
        if (down)
          d.buttons |= ButtonBit(e.button.button);
        else
          d.buttons &= ~ButtonBit(e.button.button);
        d.clicks = e.button.clicks;
        TrackPointer(*n, where);
        fButtons = d.buttons;
        out.Push(d);
        return;
      }
      case SDL_MOUSEWHEEL: {
        window_id id = IdOf(e.wheel.windowID);
        Native* n = Find(id);
        if (n == nullptr || e.wheel.which == SDL_TOUCH_MOUSEID)
          return;
        DisplayEvent d = Base(EventType::MouseWheel, id, SDL_GetModState());
        BPoint where = ToPixels(*n, static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY));
        d.x = where.x;
        d.y = where.y;
        // SDL counts away from the user as positive; we count scrolling
        // down (toward the user) as positive.
        float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        d.wheelX = flip * e.wheel.preciseX;
        d.wheelY = -flip * e.wheel.preciseY;
        out.Push(d);
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        window_id id = IdOf(e.key.windowID);
        if (id == 0)
          return;
        bool down = e.type == SDL_KEYDOWN;
        DisplayEvent d = Base(down ? EventType::KeyDown : EventType::KeyUp, id, e.key.keysym.mod);
        d.key = e.key.keysym.sym;
        for (const KeyByte& k : kKeyTable) {
          if (k.key == e.key.keysym.sym) {
            d.bytes = std::string(1, static_cast<char>(k.byte));
            out.Push(d);
            return;
          }
        }
        // Chords do not produce text input; their key gives the byte.
        SDL_Keycode sym = e.key.keysym.sym;
        if ((e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) && sym >= 0x20 && sym < 0x7f) {
          d.bytes = std::string(1, static_cast<char>(sym));
          out.Push(d);
        } else if (!down && sym >= 0x20 && sym < 0x7f) {
          d.bytes = std::string(1, static_cast<char>(sym));
          out.Push(d);
        }
        return;
      }
      case SDL_TEXTINPUT: {
        window_id id = IdOf(e.text.windowID);
        if (id == 0)
          return;
        DisplayEvent d = Base(EventType::KeyDown, id, SDL_GetModState());
        d.bytes = e.text.text;
        // One key message per character, as the keyboard would send them.
        size_t i = 0;
        while (i < d.bytes.size()) {
          size_t len = 1;
          unsigned char c = static_cast<unsigned char>(d.bytes[i]);
          if (c >= 0xf0) len = 4;
          else if (c >= 0xe0) len = 3;
          else if (c >= 0xc0) len = 2;
          DisplayEvent one = d;
          one.bytes = d.bytes.substr(i, len);
          out.Push(one);
          i += len;
        }
        return;
      }
      case SDL_DROPBEGIN:
        fDropWindow = IdOf(e.drop.windowID);
        fDropPaths.clear();
        return;
      case SDL_DROPFILE: {
        if (e.drop.file != nullptr) {
          if (fDropWindow == 0)
            fDropWindow = IdOf(e.drop.windowID);
          fDropPaths.push_back(e.drop.file);
          SDL_free(e.drop.file);
        }
        return;
      }
      case SDL_DROPTEXT:
        if (e.drop.file != nullptr)
          SDL_free(e.drop.file);
        return;
      case SDL_DROPCOMPLETE: {
        window_id id = fDropWindow != 0 ? fDropWindow : IdOf(e.drop.windowID);
        Native* n = Find(id);
        if (n != nullptr && !fDropPaths.empty()) {
          // SDL tells no drop point; the pointer is there at the drop. The
          // drag's source holds the pointer while it drags, so no motion
          // event told us: ask the X server where it is.
          QueryPointer();
          BRect f = CurrentFrame(*n);
          DisplayEvent d = Base(EventType::FilesDropped, id, SDL_GetModState());
          d.x = fPointerX - f.left;
          d.y = fPointerY - f.top;
          d.paths = std::move(fDropPaths);
          out.Push(d);
        }
        fDropPaths.clear();
        fDropWindow = 0;
        return;
      }
      case SDL_WINDOWEVENT: {
        window_id id = IdOf(e.window.windowID);
        Native* n = Find(id);
        if (n == nullptr)
          return;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            out.Push(Base(EventType::CloseRequested, id, 0));
            return;
          case SDL_WINDOWEVENT_MOVED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // Nobody but us moves a hidden window; what SDL reports for one
            // may answer an earlier request and would undo a later move.
            if (SDL_GetWindowFlags(n->window) & SDL_WINDOW_HIDDEN)
              return;
            DisplayEvent d = Base(EventType::FrameChanged, id, 0);
            d.frame = CurrentFrame(*n);
            // What the user or the window manager did is the frame asked
            // for from now on; a full-screen window keeps its state.
            if (n->fullScreen < 0)
              n->frame = d.frame;
            out.Push(d);
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
              Blit(*n);
            return;
          }
          case SDL_WINDOWEVENT_EXPOSED:
            Blit(*n);
            return;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_FOCUS_LOST: {
            DisplayEvent d = Base(EventType::FocusChanged, id, 0);
            d.focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            out.Push(d);
            return;
          }
          case SDL_WINDOWEVENT_LEAVE:
            out.Push(Base(EventType::MouseExited, id, 0));
            return;
          default:
            return;
        }
      }
      default:
        return;
    }
  }

  bool fOpen = false;
  bool fX11 = false;                     // SDL runs on X11
  x11::Queries* fQueries = nullptr;      // X11 only
  bool fSoftware = false;                // no GPU renders: SDL's surfaces are X11 shared memory
  std::unique_ptr<x11::ShmPresenter> fPresenter;  // X11 with MIT-SHM, software only
  bool fPresenterTried = false;
  uint32 fWakeEvent = 0;
  // Wake's signal while there is no window (WaitEvents).
  std::mutex fWakeLock;
  std::condition_variable fWakeCond;
  bool fWoken = false;
  std::vector<Monitor> fMonitors{Monitor()};
  float fPointerX = 0, fPointerY = 0;  // screen pixels
  uint32 fButtons = 0;
  std::map<window_id, Native> fWindows;
  std::map<uint32, window_id> fIds;
  window_id fDropWindow = 0;
  std::vector<std::string> fDropPaths;
  window_id fCapture = 0;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeSdl2Backend() {
  return std::make_unique<Sdl2Backend>();
}

}  // namespace display
