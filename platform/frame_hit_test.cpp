/*
 * Maps the window's own WM_NCHITTEST answer at a client point to a frame action, so the window's
 * procedure decides which of its parts move or resize it.
 */
#include "platform/detail/frame_hit_test.h"

#include "platform/detail/events.h"
#include "platform/user32.h"

namespace vuro::platform::detail {

frame_action frame_action_at(HWND window, POINT client) {
    POINT screen = client;
    // If the point cannot be converted, no hit test is sent and no action results.
    if (!ClientToScreen(window, &screen)) {
        return frame_action::none;
    }
    switch (send_message(window, WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y)))) {
    case HTCAPTION:
        return frame_action::move;
    case HTLEFT:
        return frame_action::resize_left;
    case HTRIGHT:
        return frame_action::resize_right;
    case HTTOP:
        return frame_action::resize_top;
    case HTTOPLEFT:
        return frame_action::resize_top_left;
    case HTTOPRIGHT:
        return frame_action::resize_top_right;
    case HTBOTTOM:
        return frame_action::resize_bottom;
    case HTBOTTOMLEFT:
        return frame_action::resize_bottom_left;
    case HTBOTTOMRIGHT:
        return frame_action::resize_bottom_right;
    // Any other hit code, the client area included, means no frame action.
    default:
        return frame_action::none;
    }
}

} // namespace vuro::platform::detail
