#pragma once

// The SDL window behind a window of the layer, found by its title, for tests that push SDL events to it or
// read SDL's own state of it.

#include <SDL2/SDL.h>

#include <cstring>

namespace vuro::testing {

// The id of the SDL window with this title, or 0.
inline Uint32 sdl_window_id(const char* title) {
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window != nullptr && std::strcmp(SDL_GetWindowTitle(window), title) == 0) {
            return id;
        }
    }
    return 0;
}

} // namespace vuro::testing
