#pragma once

// The SDL window behind a window of the layer, found by its title, for tests that push SDL events to it or
// read SDL's own state of it, and a focus change pushed to it.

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

// A focus change of the SDL window, as the window system reports it, into SDL's queue.
inline void push_focus(Uint32 window_id, SDL_WindowEventID change) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window_id;
    event.window.event = Uint8(change);
    SDL_PushEvent(&event);
}

} // namespace vuro::testing
