#include "platform/cursor_clip.h"

#include "platform/detail/backend.h"
#include "platform/detail/coordinates.h"
#include "platform/detail/pointer_confinement.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <algorithm>
#include <initializer_list>

namespace vuro::platform {

namespace detail {

namespace {

struct confinement_state {
    std::optional<RECT> clip;
    // The window handed to the window system when the clip was set; later focus changes do not move it.
    HWND window = nullptr;
    bool relative = false;
};

confinement_state& confinement() {
    static confinement_state instance;
    return instance;
}

// The pixels a clip holds the cursor to, in 64 bits so that no edge overflows: right and bottom are
// excluded, and a clip with right <= left (bottom <= top) holds only its left (top) edge.
struct held_area {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

held_area held_area_of(const RECT& clip) {
    return held_area{clip.left, clip.top, std::max<int64_t>(clip.right, int64_t(clip.left) + 1),
                     std::max<int64_t>(clip.bottom, int64_t(clip.top) + 1)};
}

bool client_area_holds(const window_object& window, const RECT& rect) {
    const held_area area = held_area_of(rect);
    const int64_t left = window.client_origin.x;
    const int64_t top = window.client_origin.y;
    return area.left >= left && area.top >= top && area.right <= left + window.client_size.cx &&
           area.bottom <= top + window.client_size.cy;
}

bool shown_window_holds(HWND handle, const RECT& rect) {
    const window_object* window = find_window(handle);
    return window != nullptr && !window->destroying && window->visible && client_area_holds(*window, rect);
}

// Windows of one size at one place all hold the clip; the one the user works in is the one meant.
HWND choose_confined_window(const RECT& clip) {
    const platform_state& s = state();
    for (const HWND preferred : {s.focus, s.foreground}) {
        if (shown_window_holds(preferred, clip)) {
            return preferred;
        }
    }
    for (const auto& [handle, window] : s.windows) {
        if (shown_window_holds(handle, clip)) {
            return handle;
        }
    }
    return nullptr;
}

// The window system confines the pointer to a window's client area, or not at all.
void confine_in_window_system() {
    backend* system = started_window_system();
    if (system == nullptr) {
        return;
    }
    const std::optional<RECT>& clip = confinement().clip;
    window_object* window = find_window(confined_window());
    if (!clip || window == nullptr) {
        system->confine_cursor(nullptr, RECT{});
        return;
    }
    // The window holds the area, so every edge relative to its client origin fits in 32 bits.
    const held_area area = held_area_of(*clip);
    const POINT origin = window->client_origin;
    system->confine_cursor(window, RECT{saturated(area.left - origin.x), saturated(area.top - origin.y),
                                        saturated(area.right - origin.x), saturated(area.bottom - origin.y)});
}

// The simulated cursor obeys the clip the moment it is set, as the real one does.
void move_simulated_cursor_into_clip() {
    platform_state& s = state();
    if (s.overrides.simulated_input) {
        s.overrides.cursor = confine_to_clip(s.overrides.cursor);
    }
}

} // namespace

std::optional<RECT> cursor_clip() {
    return confinement().clip;
}

HWND confined_window() {
    // Handles are never reused, so a stored handle that still finds a window names the one chosen.
    const confinement_state& now = confinement();
    const window_object* window = find_window(now.window);
    return now.clip && window != nullptr && !window->destroying ? now.window : nullptr;
}

POINT confine_to_clip(POINT screen) {
    const std::optional<RECT>& clip = confinement().clip;
    if (!clip) {
        return screen;
    }
    // The last pixel held is right - 1, bottom - 1, which lies at or after left, top: the result fits.
    const held_area area = held_area_of(*clip);
    return POINT{LONG(std::clamp<int64_t>(screen.x, area.left, area.right - 1)),
                 LONG(std::clamp<int64_t>(screen.y, area.top, area.bottom - 1))};
}

void update_relative_mouse() {
    confinement_state& now = confinement();
    const bool wanted = raw_mouse_registered() && confined_window() != nullptr;
    if (wanted == now.relative) {
        return;
    }
    now.relative = wanted;
    if (backend* system = started_window_system()) {
        system->set_relative_mouse(wanted);
    }
}

bool relative_mouse_requested() {
    return confinement().relative;
}

} // namespace detail

using namespace detail;

BOOL ClipCursor(const RECT* rect) {
    if (call_fails("ClipCursor")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    confinement_state& now = confinement();
    now.clip = rect != nullptr ? std::optional<RECT>(*rect) : std::nullopt;
    now.window = now.clip ? choose_confined_window(*now.clip) : nullptr;
    move_simulated_cursor_into_clip();
    confine_in_window_system();
    update_relative_mouse();
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    const window_object* source = find_window(from);
    const window_object* target = find_window(to);
    if ((from != HWND_DESKTOP && source == nullptr) || (to != HWND_DESKTOP && target == nullptr) ||
        (points == nullptr && count != 0)) {
        SetLastError(points == nullptr && count != 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const POINT from_origin = source != nullptr ? source->client_origin : POINT{0, 0};
    const POINT to_origin = target != nullptr ? target->client_origin : POINT{0, 0};
    // Coordinates wrap around at the ends of the 32-bit range instead of overflowing.
    const int64_t dx = int64_t(from_origin.x) - to_origin.x;
    const int64_t dy = int64_t(from_origin.y) - to_origin.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x = wrapped(points[i].x + dx);
        points[i].y = wrapped(points[i].y + dy);
    }
    SetLastError(ERROR_SUCCESS);
    return int(MAKELPARAM(WORD(dx), WORD(dy)));
}

BOOL PtInRect(const RECT* rect, POINT point) {
    if (rect == nullptr) {
        return FALSE;
    }
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom
               ? TRUE
               : FALSE;
}

} // namespace vuro::platform
