#pragma once

// The test interface's frame and pointer-lock part, for tests only: what the window manager's hit-test
// hook lets it do at a point, the cursor clip, raw mouse input as the device would produce it, raw
// records of any kind, and what the layer asked of the window system for a locked pointer.

#include "platform/raw_input.h"

#include <optional>
#include <string>
#include <vector>

namespace vuro::platform::test {

// ---- The window manager's hit-test hook -------------------------------------------------------------

// What a press at the client point lets the window manager do, as the hook decides it from the window
// procedure's WM_NCHITTEST answer: "move", "resize-left", "resize-right", "resize-top", "resize-top-left",
// "resize-top-right", "resize-bottom", "resize-bottom-left", "resize-bottom-right", or "none" (the press
// goes to the window as a mouse message).
std::string window_manager_action(HWND window, int client_x, int client_y);

// ---- Cursor clip --------------------------------------------------------------------------------------

// The rectangle ClipCursor confines the cursor to, in screen coordinates; none while it is free. While a
// clip is set, the simulated cursor (set_cursor_pos, mouse_move, ...) stays inside it.
std::optional<RECT> cursor_clip();
// The window whose client area the window system was asked to confine the pointer to; null when the
// cursor is free or its clip is not inside the client area of one shown window. Of several shown windows
// holding the clip, the focus window, else the foreground window, else the first made, as they stood at
// the ClipCursor call; null once that window is destroyed.
HWND confined_window();
// Whether the layer asked the window system for relative motion: raw mouse input registered and the
// cursor confined to a window.
bool relative_mouse_mode();

// ---- Raw input ----------------------------------------------------------------------------------------

// The devices registered with RegisterRawInputDevices, by usage page and usage.
std::vector<RAWINPUTDEVICE> raw_input_registrations();
// The mouse device moved by (dx, dy): WM_INPUT with a relative mouse record is queued for the registered
// target (or the focus window), as the device would produce it; nothing without a mouse registration or
// while another application is in the foreground (unless the registration is a sink). The cursor stays.
void raw_mouse_motion(LONG dx, LONG dy);
// A mouse record: relative motion by (dx, dy), or with MOUSE_MOVE_ABSOLUTE a position.
RAWINPUT raw_mouse_record(LONG dx, LONG dy, USHORT flags = MOUSE_MOVE_RELATIVE);
// Queues WM_INPUT (RIM_INPUT) with any record for the window, whatever is registered; the record's size
// is set from its type (40 bytes for a keyboard, 48 otherwise). Returns its handle.
HRAWINPUT post_raw_input(HWND window, const RAWINPUT& record);
// Records whose WM_INPUT the default window procedure has not yet handled.
size_t open_raw_inputs();

} // namespace vuro::platform::test
