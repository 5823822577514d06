#include "platform/detail/coordinates.h"
#include "platform/detail/sdl_backend.h"

#include <algorithm>

namespace vuro::platform::detail {

namespace {

SDL_Window* sdl_window_of(HWND handle) {
    const window_object* window = find_window(handle);
    return window != nullptr ? static_cast<SDL_Window*>(window->backend_window) : nullptr;
}

} // namespace

// SDL confines the pointer to a rectangle of one window, and only while that window has the focus.
void sdl_backend::confine_cursor(window_object* window, RECT client_area) {
    if (confined_window_ != nullptr && (window == nullptr || window->handle != confined_window_)) {
        if (SDL_Window* previous = sdl_window_of(confined_window_)) {
            SDL_SetWindowMouseRect(previous, nullptr);
        }
        confined_window_ = nullptr;
    }
    SDL_Window* sdl_window = window != nullptr ? static_cast<SDL_Window*>(window->backend_window) : nullptr;
    if (sdl_window == nullptr) {
        return;
    }
    // SDL takes a rectangle without width or height as no confinement at all: the area is at least one
    // pixel across, at its top-left corner.
    const SDL_Rect area{client_area.left, client_area.top,
                        saturated(std::max<int64_t>(int64_t(client_area.right) - client_area.left, 1)),
                        saturated(std::max<int64_t>(int64_t(client_area.bottom) - client_area.top, 1))};
    SDL_SetWindowMouseRect(sdl_window, &area);
    confined_window_ = window->handle;
}

// Relative mode hides the cursor, keeps it in the focused window and reports the device's motion
// unbounded by the screen's edges.
void sdl_backend::set_relative_mouse(bool relative) {
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

} // namespace vuro::platform::detail
