#pragma once

// The pointer lock: the window holding it has the cursor confined to its client area and hidden while it
// is focused, and raw mouse motion summed into raw_mouse_delta.

#include "platform/win32_types.h"

namespace vuro {

// Confines the cursor to the window's client rectangle; true on success.
bool clip_cursor_to_client(platform::HWND window);
// Shows or hides the cursor over the locked window.
void refresh_locked_cursor(platform::HWND window);
// Drops the confinement of the lock window.
void clear_cursor_clip(platform::HWND window);
// Confines the cursor again when the lock is wanted and possible.
void reapply_pointer_lock(platform::HWND window);
// Ends the lock of that window completely.
void release_pointer_lock(platform::HWND window);
// WM_SETCURSOR over the client area of the lock window while confined or hidden: true when the cursor
// was hidden and the message is answered.
bool pointer_lock_hides_cursor(platform::HWND window, platform::LPARAM lparam);
// WM_INPUT: adds relative raw mouse motion to raw_mouse_delta while the lock window is confined.
void accumulate_raw_mouse_motion(platform::HWND window, platform::LPARAM raw_input);

} // namespace vuro
