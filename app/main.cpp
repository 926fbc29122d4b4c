#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Zivezerez.h"
#include "platform/display/DisplayServer.h"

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
bool HasDisplay() {
  if (Is("ZIV_DISPLAY", "headless"))
    return true;
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fputs("zivezerez: there is no display to show the program on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
               stderr);
    return false;
  }
  if (std::strcmp(display::DisplayServer::Get().BackendName(), "headless") == 0) {
    std::fprintf(stderr, "zivezerez: cannot open the display %s\n",
                 Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : std::getenv("DISPLAY"));
    return false;
  }
  return true;
}

}  // namespace

int main() {
  if (!HasDisplay())
    return 1;
  Zivezerez app;
  app.Run();
  return 0;
}
