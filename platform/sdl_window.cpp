#include "platform/detail/events.h"
#include "platform/detail/frame_hit_test.h"
#include "platform/detail/sdl_backend.h"
#include "platform/detail/windows.h"
#include "platform/detail/x11_resources.h"
#include "platform/user32.h"

#include <algorithm>

namespace vuro::platform::detail {

namespace {

// SDL refuses larger windows ("Window is too large.").
constexpr int largest_sdl_window = 16384;

SDL_HitTestResult hit_test_result(frame_action action) {
    switch (action) {
    case frame_action::move:
        return SDL_HITTEST_DRAGGABLE;
    case frame_action::resize_top_left:
        return SDL_HITTEST_RESIZE_TOPLEFT;
    case frame_action::resize_top:
        return SDL_HITTEST_RESIZE_TOP;
    case frame_action::resize_top_right:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
    case frame_action::resize_right:
        return SDL_HITTEST_RESIZE_RIGHT;
    case frame_action::resize_bottom_right:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case frame_action::resize_bottom:
        return SDL_HITTEST_RESIZE_BOTTOM;
    case frame_action::resize_bottom_left:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case frame_action::resize_left:
        return SDL_HITTEST_RESIZE_LEFT;
    default:
        return SDL_HITTEST_NORMAL;
    }
}

// The window manager moves the window on the caption and resizes it on a border, as the window
// procedure's answer to WM_NCHITTEST says. SDL asks at a left press and hands such a press to the window
// manager instead of the window.
SDL_HitTestResult hit_test(SDL_Window* sdl_window, const SDL_Point* area, void* data) {
    const SDL_HitTestResult result =
        hit_test_result(frame_action_at(static_cast<HWND>(data), POINT{area->x, area->y}));
    if (result != SDL_HITTEST_NORMAL) {
        if (auto* system = dynamic_cast<sdl_backend*>(started_window_system())) {
            system->window_manager_took_press(sdl_window);
        }
    }
    return result;
}

SDL_Window* sdl_window_of(const window_object& window) {
    return static_cast<SDL_Window*>(window.backend_window);
}

Uint32 window_flags(const window_object& window) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if ((window.style & WS_THICKFRAME) != 0) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if ((window.style & WS_CAPTION) != WS_CAPTION) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    return flags;
}

} // namespace

SDL_Window* sdl_backend::make_sdl_window(const window_object& window, const pixel_format& format, SIZE size) {
    apply_gl_attributes(format);
    const int x = window.default_position ? int(SDL_WINDOWPOS_UNDEFINED) : window.client_origin.x;
    const int y = window.default_position ? int(SDL_WINDOWPOS_UNDEFINED) : window.client_origin.y;
    const std::string title = utf16_to_utf8(window.title);
    SDL_Window* made = SDL_CreateWindow(title.c_str(), x, y, std::max<int>(1, size.cx),
                                        std::max<int>(1, size.cy), window_flags(window));
    if (made != nullptr) {
        SDL_SetWindowHitTest(made, hit_test, window.handle);
    }
    return made;
}

bool sdl_backend::create_window(window_object& window, const pixel_format& format) {
    SDL_Window* made = make_sdl_window(window, format, window.client_size);
    if (made == nullptr) {
        return false;
    }
    window.backend_window = made;
    windows_[SDL_GetWindowID(made)] = window.handle;
    if (window.default_position) {
        SDL_GetWindowPosition(made, &window.client_origin.x, &window.client_origin.y);
        window.default_position = false;
    }
    event_origins_[window.handle] = window.client_origin;
    return true;
}

void sdl_backend::destroy_window(window_object& window) {
    SDL_Window* sdl_window = sdl_window_of(window);
    if (sdl_window == nullptr) {
        return;
    }
    std::erase_if(windows_, [&](const auto& entry) {
        if (entry.second != window.handle) {
            return false;
        }
        // A drop still being reported for the window can no longer complete into a message.
        drops_.erase(entry.first);
        return true;
    });
    event_origins_.erase(window.handle);
    window.backend_window = nullptr;
    discard_sdl_window(sdl_window);
}

void sdl_backend::discard_sdl_window(SDL_Window* sdl_window) {
    if (window_manager_press_ == sdl_window) {
        window_manager_press_ = nullptr;
    }
    if (sdl_pumping_) {
        // Discarded by a procedure answering the hit-test hook: SDL still handles the press on the window
        // once the hook returns, so it goes when SDL's pump is done.
        SDL_SetWindowHitTest(sdl_window, nullptr, nullptr);
        doomed_windows_.push_back(sdl_window);
        return;
    }
    SDL_DestroyWindow(sdl_window);
}

bool sdl_backend::replace_sdl_window(window_object& window, const pixel_format& format, SIZE size) {
    SDL_Window* old_window = sdl_window_of(window);
    SDL_Window* made = make_sdl_window(window, format, size);
    if (made == nullptr) {
        return false;
    }
    // A context current on the old surface moves to the new one, which has the same configuration.
    SDL_GLContext current_context =
        SDL_GL_GetCurrentWindow() == old_window ? SDL_GL_GetCurrentContext() : nullptr;
    if (old_window != nullptr) {
        // The old id stays an alias of the window: events already queued for it still arrive.
        discard_sdl_window(old_window);
    }
    window.backend_window = made;
    windows_[SDL_GetWindowID(made)] = window.handle;
    if (current_context != nullptr) {
        SDL_GL_MakeCurrent(made, current_context);
    }
    if (window.visible) {
        SDL_ShowWindow(made);
    }
    return true;
}

bool sdl_backend::recreate_window(window_object& window, const pixel_format& format) {
    return replace_sdl_window(window, format, window.client_size);
}

void sdl_backend::show_window(window_object& window, bool visible) {
    if (SDL_Window* sdl_window = sdl_window_of(window)) {
        visible ? SDL_ShowWindow(sdl_window) : SDL_HideWindow(sdl_window);
    }
}

void sdl_backend::minimize_window(window_object& window) {
    if (SDL_Window* sdl_window = sdl_window_of(window)) {
        SDL_MinimizeWindow(sdl_window);
    }
}

void sdl_backend::maximize_window(window_object& window) {
    if (SDL_Window* sdl_window = sdl_window_of(window)) {
        SDL_MaximizeWindow(sdl_window);
    }
}

void sdl_backend::restore_window(window_object& window) {
    if (SDL_Window* sdl_window = sdl_window_of(window)) {
        // SDL on X11 forgets that a window it saw minimised from the maximised state came back maximised,
        // and would then take a restore for a request with nothing to do: it learns the state again first.
        if ((SDL_GetWindowFlags(sdl_window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0 &&
            x11_maximized(sdl_window).value_or(false)) {
            SDL_MaximizeWindow(sdl_window);
        }
        SDL_RestoreWindow(sdl_window);
    }
}

void sdl_backend::place_window(window_object& window) {
    SDL_Window* sdl_window = sdl_window_of(window);
    if (sdl_window == nullptr) {
        return;
    }
    int old_x = 0, old_y = 0;
    SDL_GetWindowPosition(sdl_window, &old_x, &old_y);
    SDL_SetWindowPosition(sdl_window, window.client_origin.x, window.client_origin.y);
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl_window, &x, &y);
    if (x != old_x || y != old_y) {
        mark_placed(window);
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl_window, &width, &height);
    const SIZE wanted{std::max<LONG>(1, window.client_size.cx), std::max<LONG>(1, window.client_size.cy)};
    if (width == wanted.cx && height == wanted.cy) {
        return;
    }
    if (surface_follows_size()) {
        SDL_SetWindowSize(sdl_window, wanted.cx, wanted.cy);
    } else {
        replace_sdl_window(window, *find_pixel_format(window.backend_format), wanted);
    }
}

void sdl_backend::set_title(window_object& window) {
    if (SDL_Window* sdl_window = sdl_window_of(window)) {
        SDL_SetWindowTitle(sdl_window, utf16_to_utf8(window.title).c_str());
    }
}

SIZE sdl_backend::real_client_size(const window_object& window) {
    SIZE size{0, 0};
    if (SDL_Window* sdl_window = sdl_window_of(window)) {
        SDL_GetWindowSize(sdl_window, &size.cx, &size.cy);
    }
    return size;
}

SIZE sdl_backend::max_window_size() {
    return SIZE{largest_sdl_window, largest_sdl_window};
}

// The DPI of the user's scale setting. SDL's display DPI measures the monitor's physical pixel density
// instead, so it is not asked: on X11 the answer is the Xft.dpi resource, one value for every window and
// monitor, and elsewhere the layer knows none.
UINT sdl_backend::window_dpi(const window_object& window) {
    SDL_Window* sdl_window = sdl_window_of(window);
    return sdl_window != nullptr ? xft_dpi(sdl_window) : 0;
}

int sdl_backend::window_display(const window_object& window) {
    SDL_Window* sdl_window = sdl_window_of(window);
    return sdl_window != nullptr ? SDL_GetWindowDisplayIndex(sdl_window) : -1;
}

void sdl_backend::request_close(window_object& window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(sdl_window_of(window));
    SDL_PushEvent(&event);
}

void sdl_backend::move_by_user(window_object& window, int x, int y) {
    SDL_Window* sdl_window = sdl_window_of(window);
    if (sdl_window == nullptr) {
        return;
    }
    SDL_SetWindowPosition(sdl_window, x, y);
    // Not every driver reports a move it was asked for; the window system's report is what arrives.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_MOVED;
    event.window.windowID = SDL_GetWindowID(sdl_window);
    event.window.data1 = x;
    event.window.data2 = y;
    SDL_PushEvent(&event);
}

void sdl_backend::resize_by_user(window_object& window, int width, int height) {
    SDL_Window* sdl_window = sdl_window_of(window);
    if (sdl_window == nullptr) {
        return;
    }
    const SIZE size{std::max(1, width), std::max(1, height)};
    if (!surface_follows_size()) {
        replace_sdl_window(window, *find_pixel_format(window.backend_format), size);
        sdl_window = sdl_window_of(window);
    }
    SDL_SetWindowSize(sdl_window, size.cx, size.cy);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.windowID = SDL_GetWindowID(sdl_window);
    event.window.data1 = size.cx;
    event.window.data2 = size.cy;
    SDL_PushEvent(&event);
}

} // namespace vuro::platform::detail
