#pragma once

// The pointer lock: the window holding it has the cursor confined to its client area and hidden while it
// is focused, and raw mouse motion summed into raw_mouse_delta.

#include "platform/win32_types.h"

#include <atomic>
#include <cstdint>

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

// The two signed halves of a raw_mouse_delta word: x in bits 0..31, y in bits 32..63.
int32_t raw_mouse_delta_x(uint64_t word);
int32_t raw_mouse_delta_y(uint64_t word);
uint64_t pack_raw_mouse_delta(int32_t x, int32_t y);
// Adds (dx, dy) to the halves, each saturating at the signed 32-bit limits, with a compare-and-swap that
// is repeated until no other writer came between the read and the store.
void add_raw_mouse_delta(std::atomic<uint64_t>& delta, int32_t dx, int32_t dy);

} // namespace vuro
