/*
 * Turns SDL finger events into touch input for their window and tells SDL where text input's caret
 * sits. translate_finger_event scales SDL's normalized position by the window's client area into
 * hundredths of a pixel and passes one point to system_touch.
 */
#include "platform/detail/coordinates.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/sdl_backend.h"
#include "platform/detail/windows.h"

#include <cmath>

namespace vuro::platform::detail {

namespace {

DWORD touch_flags(Uint32 event_type) {
    switch (event_type) {
    case SDL_FINGERDOWN:
        return TOUCHEVENTF_DOWN;
    case SDL_FINGERUP:
        return TOUCHEVENTF_UP;
    default:
        // Any other finger event, motion included, counts as a move.
        return TOUCHEVENTF_MOVE;
    }
}

// A normalized position across the client area, in hundredths of a screen pixel.
LONG screen_hundredths(float fraction, LONG origin, LONG extent) {
    // E.g. fraction 0.5, origin 100 and extent 800 give (100 + 400) * 100 = 50000.
    return LONG(std::lround((double(origin) + double(fraction) * double(extent)) * 100.0));
}

} // namespace

void sdl_backend::translate_finger_event(const SDL_TouchFingerEvent& event) {
    window_object* window = window_for(event.windowID);
    // A finger event whose window id maps to no window is dropped.
    if (window == nullptr) {
        return;
    }
    TOUCHINPUT point{};
    point.x = screen_hundredths(event.x, window->client_origin.x, window->client_size.cx);
    point.y = screen_hundredths(event.y, window->client_origin.y, window->client_size.cy);
    point.dwID = DWORD(event.fingerId);
    point.dwFlags = touch_flags(event.type);
    point.dwTime = DWORD(event.timestamp);
    system_touch(window->handle, {point});
}

void sdl_backend::place_text_input(window_object& window, RECT caret) {
    if (window.backend_window == nullptr) {
        return;
    }
    // Width and height are differences taken in 64 bits before saturated narrows them, so extreme
    // caret edges cannot overflow int.
    SDL_Rect area{caret.left, caret.top, saturated(int64_t(caret.right) - caret.left),
                  saturated(int64_t(caret.bottom) - caret.top)};
    SDL_SetTextInputRect(&area);
}

} // namespace vuro::platform::detail
