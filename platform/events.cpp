/*
 * Turns input and window-system notifications into posted Win32 messages for a window. Window
 * changes update the window object first, and post WM_MOVE or WM_SIZE only when something actually
 * changed. Key and button events write the shared keys_down table before posting, so later
 * mouse_key_flags reads see the new state. Mouse events first send WM_NCHITTEST and WM_SETCURSOR
 * to the window, then post to whichever window holds the capture, translating coordinates to it.
 */
#include "platform/detail/events.h"

#include "platform/detail/button_latch.h"
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/user32.h"

namespace vuro::platform::detail {

namespace {

// Each coordinate is cut to 16 bits; -5 becomes 0xFFFB, which a receiver reading a signed short
// gets back as -5.
LPARAM point_lparam(POINT point) {
    return MAKELPARAM(WORD(point.x), WORD(point.y));
}

LPARAM size_lparam(SIZE size) {
    return MAKELPARAM(WORD(size.cx), WORD(size.cy));
}

bool held(int virtual_key) {
    return state().keys_down[size_t(virtual_key)];
}

// Mouse messages go to the window holding the capture, in its client coordinates.
HWND mouse_target(HWND window, POINT& client) {
    const HWND capture = state().capture;
    if (capture == nullptr || capture == window) {
        return window;
    }
    // Converts through screen coordinates: point (10,10) in a window whose client area starts at
    // screen (100,100) becomes (60,60) in a capture window whose client area starts at (50,50).
    ClientToScreen(window, &client);
    ScreenToClient(capture, &client);
    return capture;
}

void update_cursor_shape(HWND window, POINT client, UINT mouse_message) {
    // While any window holds the capture, the cursor shape is left alone and neither WM_NCHITTEST
    // nor WM_SETCURSOR is sent.
    if (state().capture != nullptr) {
        return;
    }
    POINT screen = client;
    ClientToScreen(window, &screen);
    const LRESULT hit = send_message(window, WM_NCHITTEST, 0, point_lparam(screen));
    // The hit-test code goes in the low word of lParam and the triggering mouse message in the
    // high word.
    send_message(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                 MAKELPARAM(WORD(SHORT(hit)), WORD(mouse_message)));
}

// The procedure may destroy its window while it answers WM_NCHITTEST or WM_SETCURSOR: the mouse message
// meant for it then goes nowhere, as destruction drops the messages already queued for it.
bool destroyed_while_asked(HWND window) {
    return window != nullptr && find_window(window) == nullptr;
}

// The generic virtual key that also counts when its left or right form changes.
int generic_modifier(int virtual_key) {
    switch (virtual_key) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtual_key;
    }
}

} // namespace

void system_moved(window_object& window, POINT reported) {
    // The reported position is passed through client_origin_in_range before the comparison, so
    // only a changed result posts WM_MOVE and clears default_position.
    const POINT origin =
        client_origin_in_range(reported.x, reported.y, window.client_size, window.style, window.ex_style);
    if (origin.x == window.client_origin.x && origin.y == window.client_origin.y) {
        return;
    }
    window.client_origin = origin;
    window.default_position = false;
    post_message(window.handle, WM_MOVE, 0, point_lparam(origin));
}

void system_resized(window_object& window, SIZE size) {
    if (size.cx == window.client_size.cx && size.cy == window.client_size.cy) {
        return;
    }
    window.client_size = size;
    // wParam tells whether the new size belongs to a maximized window.
    post_message(window.handle, WM_SIZE, window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 size_lparam(size));
}

void system_minimized(window_object& window) {
    if (window.minimized) {
        return;
    }
    window.minimized = true;
    post_message(window.handle, WM_SIZE, SIZE_MINIMIZED, 0);
}

void system_maximized(window_object& window) {
    // A window that is maximized but was minimized is still announced again, because
    // system_minimized does not clear maximized.
    if (window.maximized && !window.minimized) {
        return;
    }
    window.minimized = false;
    window.maximized = true;
    post_message(window.handle, WM_SIZE, SIZE_MAXIMIZED, size_lparam(window.client_size));
}

void system_restored(window_object& window) {
    if (!window.minimized && !window.maximized) {
        return;
    }
    window.minimized = false;
    window.maximized = false;
    post_message(window.handle, WM_SIZE, SIZE_RESTORED, size_lparam(window.client_size));
}

void system_hidden(window_object& window) {
    // Capture held by the hidden window is released, so mouse_target sends mouse messages back to
    // the window they arrive for.
    if (state().capture == window.handle) {
        ReleaseCapture();
    }
}

void system_close_request(window_object& window) {
    post_message(window.handle, WM_CLOSE, 0, 0);
}

void key_event(HWND window, int virtual_key, bool down, bool extended, bool was_down) {
    if (virtual_key <= 0 || virtual_key > 255) {
        return;
    }
    platform_state& s = state();
    // A left or right Shift, Control or Alt is stored and posted as its generic key, so VK_LSHIFT
    // updates and reports VK_SHIFT.
    const int generic = generic_modifier(virtual_key);
    // was_down lets the caller mark an auto-repeat even when the table shows the key as up.
    const bool previous = held(generic) || was_down;
    // Alt is sampled before and after the update so that releasing Alt itself still counts as a
    // system key: on Alt up, alt_before is true while alt is now false.
    const bool alt_before = held(VK_MENU);
    s.keys_down[size_t(generic)] = down;
    const bool alt = held(VK_MENU);
    // Alt (without Control, which would make it AltGr) and F10 make system keys.
    const bool system_key = generic == VK_F10 || ((down ? alt : alt_before) && !held(VK_CONTROL));
    // The repeat count of 1 sits in the low bits. An extended key pressed again while it is down
    // gets 1 | KF_EXTENDED_BIT | KF_REPEAT_BIT.
    LPARAM lparam = 1;
    if (extended) {
        lparam |= KF_EXTENDED_BIT;
    }
    if (system_key && (down ? alt : alt_before)) {
        lparam |= KF_ALTDOWN_BIT;
    }
    // The previous-state bit is set on every release, as well as on a press of a key that is
    // already down.
    if (previous || !down) {
        lparam |= KF_REPEAT_BIT;
    }
    if (!down) {
        lparam |= KF_UP_BIT;
    }
    const UINT message =
        down ? (system_key ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system_key ? WM_SYSKEYUP : WM_KEYUP);
    post_message(window, message, WPARAM(generic), lparam);
}

void text_event(HWND window, std::u16string_view units) {
    for (char16_t unit : units) {
        // Each UTF-16 unit is posted on its own, so a surrogate pair arrives as two WM_CHAR
        // messages.
        post_message(window, WM_CHAR, WPARAM(unit), 1);
    }
}

void system_text_event(HWND window, std::u16string_view units) {
    for (char16_t unit : units) {
        post_message(window, WM_SYSCHAR, WPARAM(unit), 1 | KF_ALTDOWN_BIT);
    }
}

WPARAM mouse_key_flags() {
    WPARAM flags = 0;
    // Each held key or button in the table adds its MK_ flag; Alt has no entry, so it never shows
    // here.
    const struct {
        int virtual_key;
        WPARAM flag;
    } table[] = {{VK_LBUTTON, MK_LBUTTON},  {VK_RBUTTON, MK_RBUTTON}, {VK_SHIFT, MK_SHIFT},
                 {VK_CONTROL, MK_CONTROL},  {VK_MBUTTON, MK_MBUTTON}, {VK_XBUTTON1, MK_XBUTTON1},
                 {VK_XBUTTON2, MK_XBUTTON2}};
    for (const auto& entry : table) {
        if (held(entry.virtual_key)) {
            flags |= entry.flag;
        }
    }
    return flags;
}

void mouse_move_event(HWND window, POINT client, LPARAM extra_info) {
    update_cursor_shape(window, client, WM_MOUSEMOVE);
    if (destroyed_while_asked(window)) {
        return;
    }
    const HWND target = mouse_target(window, client);
    post_message(target, WM_MOUSEMOVE, mouse_key_flags(), point_lparam(client), extra_info);
}

void mouse_button_event(HWND window, int button_virtual_key, bool down, POINT client, LPARAM extra_info) {
    UINT message = 0;
    WORD x_button = 0;
    switch (button_virtual_key) {
    case VK_LBUTTON:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case VK_RBUTTON:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case VK_MBUTTON:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case VK_XBUTTON1:
    case VK_XBUTTON2:
        message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        x_button = button_virtual_key == VK_XBUTTON1 ? XBUTTON1 : XBUTTON2;
        break;
    default:
        return;
    }
    // The button state is recorded before mouse_key_flags runs, so a press reports its own button
    // and a release no longer does.
    state().keys_down[size_t(button_virtual_key)] = down;
    note_button_event(button_virtual_key, down);
    // Only presses ask for the cursor shape; releases go straight to the target.
    if (down) {
        update_cursor_shape(window, client, message);
        if (destroyed_while_asked(window)) {
            return;
        }
    }
    const HWND target = mouse_target(window, client);
    // For X buttons the high word of wParam names which button it was; for the other buttons it is
    // 0.
    post_message(target, message, MAKEWPARAM(WORD(mouse_key_flags()), x_button), point_lparam(client),
                 extra_info);
}

void mouse_wheel_event(HWND window, int delta, bool horizontal, POINT client) {
    // Wheel messages carry screen coordinates and always go to the given window, whatever window
    // holds the capture.
    POINT screen = client;
    ClientToScreen(window, &screen);
    // The delta is packed as a signed 16-bit value, so -120 travels as 0xFF88.
    post_message(window, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                 MAKEWPARAM(WORD(mouse_key_flags()), WORD(SHORT(delta))), point_lparam(screen));
}

} // namespace vuro::platform::detail
