#include "platform/display/sdl2/SdlInit.h"

#include <SDL.h>

#include <mutex>

namespace {

// Never destroyed: the display server and the sound player may stop their
// subsystems from static destructors, in either order.
std::mutex& sdl_lock()
{
  static std::mutex* lock = new std::mutex;
  return *lock;
}

}  // namespace

bool sdl_init_subsystems(uint32_t flags)
{
  std::lock_guard<std::mutex> hold(sdl_lock());
  return SDL_InitSubSystem(flags) == 0;
}

void sdl_quit_subsystems(uint32_t flags)
{
  std::lock_guard<std::mutex> hold(sdl_lock());
  SDL_QuitSubSystem(flags);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
    SDL_Quit();
}
