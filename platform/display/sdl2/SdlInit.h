#pragma once

// SDL's subsystems are reference counted but not safe to start or stop from
// two threads at once, and two threads use them: the display server (video)
// and the sound player (audio). Both go through these two calls, which take
// one process-wide lock. Stopping the last subsystem ends SDL altogether.

#include <cstdint>

// SDL_InitSubSystem under the lock; false when SDL refused (SDL_GetError).
bool sdl_init_subsystems(uint32_t flags);
// SDL_QuitSubSystem under the lock.
void sdl_quit_subsystems(uint32_t flags);
