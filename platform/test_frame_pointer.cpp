/*
 * Exposes the frame hit-test and pointer-confinement state to tests, mostly by forwarding calls to
 * the internal functions. It also names the window manager's actions as strings and builds raw
 * mouse records for post_raw_input.
 */
#include "platform/test_frame_pointer.h"

#include "platform/detail/frame_hit_test.h"
#include "platform/detail/pointer_confinement.h"

namespace vuro::platform::test {

using namespace detail;

std::string window_manager_action(HWND window, int client_x, int client_y) {
    // The point is passed in client coordinates; frame_action_at works out the action from that
    // point.
    switch (frame_action_at(window, POINT{client_x, client_y})) {
    case frame_action::move:
        return "move";
    case frame_action::resize_left:
        return "resize-left";
    case frame_action::resize_right:
        return "resize-right";
    case frame_action::resize_top:
        return "resize-top";
    case frame_action::resize_top_left:
        return "resize-top-left";
    case frame_action::resize_top_right:
        return "resize-top-right";
    case frame_action::resize_bottom:
        return "resize-bottom";
    case frame_action::resize_bottom_left:
        return "resize-bottom-left";
    case frame_action::resize_bottom_right:
        return "resize-bottom-right";
    // Any action not matched by a case above becomes "none", so an action added later reads as
    // "none" until a case is written for it.
    default:
        return "none";
    }
}

std::optional<RECT> cursor_clip() {
    return detail::cursor_clip();
}

HWND confined_window() {
    return detail::confined_window();
}

bool relative_mouse_mode() {
    return relative_mouse_requested();
}

std::vector<RAWINPUTDEVICE> raw_input_registrations() {
    return detail::raw_input_registrations();
}

void raw_mouse_motion(LONG dx, LONG dy) {
    // This goes through the device path, so the registration and foreground rules apply;
    // post_raw_input skips those rules.
    raw_mouse_motion_event(dx, dy);
}

RAWINPUT raw_mouse_record(LONG dx, LONG dy, USHORT flags) {
    // Value-initialised, so every field not set below, such as the buttons and the header size,
    // reads 0.
    RAWINPUT record{};
    record.header.dwType = RIM_TYPEMOUSE;
    record.data.mouse.usFlags = flags;
    record.data.mouse.lLastX = dx;
    record.data.mouse.lLastY = dy;
    return record;
}

HRAWINPUT post_raw_input(HWND window, const RAWINPUT& record) {
    // The record is queued as RIM_INPUT, and the handle returned is the one the program's WM_INPUT
    // will carry.
    return raw_input_event(window, RIM_INPUT, record);
}

size_t open_raw_inputs() {
    return open_raw_input_count();
}

} // namespace vuro::platform::test
