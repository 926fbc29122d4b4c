// The real display: SDL2 on X11 or Wayland.
//
// Each native window draws through its window surface (no GPU): a
// presented frame is converted into the surface's pixel format and pushed
// to the screen, and kept so that an exposure can be repaired without
// asking the window. Keys become the platform's key bytes: printable text
// comes from SDL's text input (so keyboard layouts and compose keys work),
// the keys of the table below and Ctrl/Alt chords from the key events.

#include <SDL.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/display/DisplayServer.h"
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
      SDL_DestroyWindow(w.window);
    if (fOpen)
      SDL_Quit();
  }

  bool Open() override {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A full-screen show stays up when another window (a picture opened
    // from a contact sheet, a dialog) takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      return false;
    fOpen = true;
    fWakeEvent = SDL_RegisterEvents(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_StartTextInput();
    return true;
  }

  BRect ScreenFrame() override {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) != 0)
      return BRect(0, 0, 1023, 767);
    return BRect(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1);
  }

  bool CreateWindow(window_id id, const WindowSpec& spec) override {
    uint32 flags = SDL_WINDOW_HIDDEN;
    if (!spec.decorated || spec.tooltip)
      flags |= SDL_WINDOW_BORDERLESS;
    if (spec.resizable && !spec.tooltip)
      flags |= SDL_WINDOW_RESIZABLE;
    if (spec.floating || spec.tooltip)
      flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    // A borderless window that covers the whole screen is a full-screen
    // window: asking the window manager for that keeps panels and docks
    // from sitting over it.
    if (!spec.decorated && !spec.floating && !spec.tooltip && spec.frame.Contains(ScreenFrame()))
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int w = std::max(1, static_cast<int>(spec.frame.Width() + 1));
    int h = std::max(1, static_cast<int>(spec.frame.Height() + 1));
    int x = static_cast<int>(spec.frame.left);
    int y = static_cast<int>(spec.frame.top);
    SDL_Window* window = nullptr;
    // A tooltip window is override-redirect on X11 and so never takes the
    // focus; where the platform refuses that kind, a plain one does.
    if (spec.tooltip)
      window = SDL_CreateWindow(spec.title.c_str(), x, y, w, h, flags | SDL_WINDOW_TOOLTIP);
    if (window == nullptr)
      window = SDL_CreateWindow(spec.title.c_str(), x, y, w, h, flags);
    if (window == nullptr)
      return false;
    Native n;
    n.window = window;
    n.spec = spec;
    fWindows[id] = n;
    fIds[SDL_GetWindowID(window)] = id;
    return true;
  }

  void DestroyWindow(window_id id) override {
    auto it = fWindows.find(id);
    if (it == fWindows.end())
      return;
    fIds.erase(SDL_GetWindowID(it->second.window));
    SDL_DestroyWindow(it->second.window);
    fWindows.erase(it);
  }

  void MoveWindow(window_id id, float x, float y) override {
    if (Native* n = Find(id))
      SDL_SetWindowPosition(n->window, static_cast<int>(x), static_cast<int>(y));
  }

  void ResizeWindow(window_id id, int32 width, int32 height) override {
    if (Native* n = Find(id)) {
      SDL_SetWindowSize(n->window, width, height);
      Blit(*n);
    }
  }

  void SetSizeLimits(window_id id, int32 minWidth, int32 minHeight, int32 maxWidth,
                     int32 maxHeight) override {
    if (Native* n = Find(id)) {
      SDL_SetWindowMinimumSize(n->window, std::max(1, minWidth), std::max(1, minHeight));
      SDL_SetWindowMaximumSize(n->window, std::max(1, maxWidth), std::max(1, maxHeight));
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
    if (show) {
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, n->spec.avoidFocus ? "1" : "0");
      SDL_ShowWindow(n->window);
      Blit(*n);
    } else {
      SDL_HideWindow(n->window);
    }
  }

  void ActivateWindow(window_id id) override {
    Native* n = Find(id);
    if (n == nullptr)
      return;
    // A window that avoids focus is only raised; an override-redirect
    // tooltip never takes the focus, whatever SDL asks of the server.
    SDL_RaiseWindow(n->window);
  }

  void Present(window_id id, std::shared_ptr<const DisplayFrame> frame) override {
    Native* n = Find(id);
    if (n == nullptr)
      return;
    n->frame = std::move(frame);
    Blit(*n);
  }

  void WaitEvents(int32 timeoutMs, EventQueue& out) override {
    SDL_Event e;
    bool got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) != 0 : SDL_PollEvent(&e) != 0;
    while (got) {
      Translate(e, out);
      got = SDL_PollEvent(&e) != 0;
    }
  }

  void Wake() override {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = fWakeEvent;
    SDL_PushEvent(&e);
  }

  void GetPointer(float* x, float* y, uint32* buttons) override {
    int gx = 0, gy = 0;
    uint32 state = SDL_GetGlobalMouseState(&gx, &gy);
    *x = gx;
    *y = gy;
    *buttons = Buttons(state);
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

private:
  struct Native {
    SDL_Window* window = nullptr;
    WindowSpec spec;
    std::shared_ptr<const DisplayFrame> frame;
  };

  Native* Find(window_id id) {
    auto it = fWindows.find(id);
    return it == fWindows.end() ? nullptr : &it->second;
  }

  window_id IdOf(uint32 sdlWindowId) {
    auto it = fIds.find(sdlWindowId);
    return it == fIds.end() ? 0 : it->second;
  }

  // Puts the kept frame on the screen; what the frame does not cover (the
  // window was just enlarged) is grey until the window's next frame.
  void Blit(Native& n) {
    SDL_Surface* s = SDL_GetWindowSurface(n.window);
    if (s == nullptr)
      return;
    const DisplayFrame* f = n.frame.get();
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
  }

  DisplayEvent Base(EventType type, window_id id, uint16 mod) {
    DisplayEvent d;
    d.type = type;
    d.window = id;
    d.modifiers = Modifiers(mod);
    return d;
  }

  void Translate(const SDL_Event& e, EventQueue& out) {
    switch (e.type) {
      case SDL_MOUSEMOTION: {
        window_id id = IdOf(e.motion.windowID);
        if (id == 0)
          return;
        DisplayEvent d = Base(EventType::MouseMoved, id, SDL_GetModState());
        d.x = e.motion.x;
        d.y = e.motion.y;
        d.buttons = Buttons(e.motion.state);
        out.Push(d);
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        window_id id = IdOf(e.button.windowID);
        if (id == 0 || ButtonBit(e.button.button) == 0)
          return;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        DisplayEvent d = Base(down ? EventType::MouseDown : EventType::MouseUp, id, SDL_GetModState());
        d.x = e.button.x;
        d.y = e.button.y;
        d.buttons = Buttons(SDL_GetMouseState(nullptr, nullptr));
        // The state may lag the event: make sure the button itself shows
        // on a press and not on a release.
        if (down)
          d.buttons |= ButtonBit(e.button.button);
        else
          d.buttons &= ~ButtonBit(e.button.button);
        d.clicks = e.button.clicks;
        out.Push(d);
        return;
      }
      case SDL_MOUSEWHEEL: {
        window_id id = IdOf(e.wheel.windowID);
        if (id == 0 || e.wheel.which == SDL_TOUCH_MOUSEID)
          return;
        DisplayEvent d = Base(EventType::MouseWheel, id, SDL_GetModState());
        d.x = static_cast<float>(e.wheel.mouseX);
        d.y = static_cast<float>(e.wheel.mouseY);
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
          // SDL tells no drop point; the pointer is there at the drop.
          int gx = 0, gy = 0, wx = 0, wy = 0;
          SDL_GetGlobalMouseState(&gx, &gy);
          SDL_GetWindowPosition(n->window, &wx, &wy);
          DisplayEvent d = Base(EventType::FilesDropped, id, SDL_GetModState());
          d.x = gx - wx;
          d.y = gy - wy;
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
            int x, y, w, h;
            SDL_GetWindowPosition(n->window, &x, &y);
            SDL_GetWindowSize(n->window, &w, &h);
            DisplayEvent d = Base(EventType::FrameChanged, id, 0);
            d.frame = BRect(x, y, x + w - 1, y + h - 1);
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
  uint32 fWakeEvent = 0;
  std::map<window_id, Native> fWindows;
  std::map<uint32, window_id> fIds;
  window_id fDropWindow = 0;
  std::vector<std::string> fDropPaths;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeSdl2Backend() {
  return std::make_unique<Sdl2Backend>();
}

}  // namespace display
