/*
 * Keeps the pointer-lock fields of the shared window runtime state consistent. The confinement,
 * cursor and raw-input hooks here do nothing or return false. Because clip_cursor_to_client
 * returns false, reapply_pointer_lock always ends with cursor_clipped at 0.
 */
#include "canvas/pointer_lock.h"

#include "canvas/window_registry.h"

namespace vuro {

using namespace platform;

namespace {

// A null handle never holds the lock, even while pointer_lock_window is null.
bool holds_lock(HWND window) {
    return window != nullptr && get_window_runtime_state().pointer_lock_window == window;
}

// Clears summed motion so that movement from before a clip change is not reported afterwards.
void reset_raw_motion(window_runtime_state& state) {
    state.raw_mouse_delta.store(0);
    state.raw_mouse_reserved = 0;
}

} // namespace

// Confinement, cursor visibility and raw input registration do not reach the system yet; the lock state
// itself is kept consistent.

bool clip_cursor_to_client(HWND) {
    return false;
}

void refresh_locked_cursor(HWND) {}

void clear_cursor_clip(HWND window) {
    if (!holds_lock(window)) {
        return;
    }
    window_runtime_state& state = get_window_runtime_state();
    state.cursor_clipped = 0;
    reset_raw_motion(state);
}

void reapply_pointer_lock(HWND window) {
    window_runtime_state& state = get_window_runtime_state();
    // Any other case, including a window that does not hold the lock, resets the shared
    // cursor_clipped flag.
    if (holds_lock(window) && state.pointer_lock_requested == 1 && clip_cursor_to_client(window)) {
        state.cursor_clipped = 1;
        reset_raw_motion(state);
        refresh_locked_cursor(window);
        return;
    }
    state.cursor_clipped = 0;
}

void release_pointer_lock(HWND window) {
    if (!holds_lock(window)) {
        return;
    }
    // This must run before pointer_lock_window is cleared, since clear_cursor_clip only acts for
    // the window that holds the lock.
    clear_cursor_clip(window);
    window_runtime_state& state = get_window_runtime_state();
    state.raw_mouse_registered = 0;
    state.pointer_lock_requested = 0;
    state.pointer_lock_window = nullptr;
    state.cursor_visible = 1;
}

bool pointer_lock_hides_cursor(HWND, LPARAM) {
    return false;
}

void accumulate_raw_mouse_motion(HWND, LPARAM) {}

} // namespace vuro
