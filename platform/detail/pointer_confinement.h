#pragma once

// The cursor clip and raw mouse input of the layer's common code. Backends and the test interface call
// these; internal to platform/.

#include "platform/raw_input.h"

#include <optional>
#include <vector>

namespace vuro::platform::detail {

// The rectangle ClipCursor confines the cursor to; none while the cursor is free.
std::optional<RECT> cursor_clip();
// The window ClipCursor handed to the window system: of the shown process windows whose client area holds
// the whole clip rectangle, the focus window, else the foreground window, else the first made. It stays
// that window until the next ClipCursor; null when there was none, or once it is destroyed.
HWND confined_window();
// A screen point moved to the nearest point of the clip rectangle; unchanged while the cursor is free.
POINT confine_to_clip(POINT screen);

// Whether raw mouse input is registered (the generic mouse usage).
bool raw_mouse_registered();
std::vector<RAWINPUTDEVICE> raw_input_registrations();
// Relative motion is asked of the window system while raw mouse input is registered and the cursor is
// confined to a window of the process: that is a locked pointer. Called whenever either changes.
void update_relative_mouse();
bool relative_mouse_requested();

// The mouse device moved: WM_INPUT with a relative record for the registered target (or the focus
// window), while the process is in the foreground or the registration is a sink.
void raw_mouse_motion_event(LONG dx, LONG dy);
// Queues WM_INPUT with the record for the window; the record's size is set from its type.
HRAWINPUT raw_input_event(HWND window, WPARAM code, RAWINPUT record);
// The default window procedure has handled the WM_INPUT of the handle.
void release_raw_input(HRAWINPUT input);
size_t open_raw_input_count();

} // namespace vuro::platform::detail
