#pragma once

// The custom frame every window hit-tests inside its client area, the window's DPI and monitor, and the
// viewport after a resize.

#include "canvas/window_registry.h"
#include "platform/win32_types.h"

namespace vuro {

// The hit-test code (HTCLIENT, HTCAPTION, HTLEFT, ...) of a point in client coordinates.
uint32_t hit_test_custom_frame(const window_record& record, platform::POINT client_point);
// Shows the resize cursor of a border or corner code, the arrow for any other code.
void set_frame_cursor(uint32_t code);
// Refreshes dpi_percent and monitor_ordinal from the window's DPI and monitor.
void update_dpi_and_monitor(window_record& record);
// Viewport and projection for the current client size, and a cleared, presented background.
void reset_viewport(window_record& record);

// The window procedure's custom-frame steps; each returns true when the frame took the message.
bool frame_set_cursor(window_record& record, platform::LPARAM lparam);
bool frame_button_down(window_record& record, platform::LPARAM lparam);
bool frame_drag_move(window_record& record);
bool frame_button_up(window_record& record, platform::LPARAM lparam);

} // namespace vuro
