#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/Zivezerez.h"
#include "platform/display/DisplayServer.h"
#include "platform/interface/BFont.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool Is(const char* name, const char* wanted) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, wanted) == 0;
}

// A desktop program that runs without anything to show its windows on
// would look like a program that never started; say so instead. The
// headless display is chosen on purpose only (ZIV_DISPLAY=headless).
bool DisplayNamed() {
  if (Is("ZIV_DISPLAY", "headless") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
    return true;
  std::fputs("zivezerez: there is no display to show the program on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
             stderr);
  return false;
}

// Waits until the display is open; false, said, when it could not be.
bool DisplayOpened(display::DisplayServer& server) {
  if (Is("ZIV_DISPLAY", "headless") || std::strcmp(server.BackendName(), "headless") != 0)
    return true;
  std::fprintf(stderr, "zivezerez: cannot open the display %s\n",
               Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : std::getenv("DISPLAY"));
  return false;
}

}  // namespace

int main() {
  if (!DisplayNamed())
    return 1;
  // Three things the setup window's first frame waits for are done side
  // by side: the display opens on the server's thread (the X connection,
  // the input method's tables), the fonts load on a thread of their own
  // (fontconfig's configuration, the font files), and this thread builds
  // the application (settings, palette, the playlist type's registration,
  // which waits for the MIME database's update at a first start). A
  // display that will not open is only known then; the application object
  // goes again without having shown anything. Nobody waits for the fonts'
  // thread: whoever needs the fonts first waits until they are loaded (and
  // a second launch that hands its documents over ends in the
  // application's constructor).
  display::DisplayServer& server = display::DisplayServer::Get();
  std::thread([] {
    font_height height;
    be_plain_font->GetHeight(&height);
    be_bold_font->GetHeight(&height);
  }).detach();
  Zivezerez app;
  if (!DisplayOpened(server))
    return 1;
  app.Run();
  return 0;
}
