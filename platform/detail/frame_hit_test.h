#pragma once

// What the window manager may do where the user presses in a window: the layer asks the window procedure
// (WM_NCHITTEST) and lets the window manager move the window on the caption and resize it on a border.
// Internal to platform/.

#include "platform/win32_types.h"

namespace vuro::platform::detail {

enum class frame_action {
    none,
    move,
    resize_left,
    resize_right,
    resize_top,
    resize_top_left,
    resize_top_right,
    resize_bottom,
    resize_bottom_left,
    resize_bottom_right,
};

// Asks the window's procedure about a client point of the window.
frame_action frame_action_at(HWND window, POINT client);

} // namespace vuro::platform::detail
