/*
 * Answers key, cursor-position and cursor-shape queries from the simulated overrides in the shared
 * state when simulated input is on, and from the started window system otherwise. A standard
 * cursor gets a handle on its first load, kept by id in the state's cursor map. SetCursor maps a
 * handle back to its id to tell the window system which shape to show.
 */
#include "platform/detail/backend.h"
#include "platform/detail/button_latch.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

namespace vuro::platform {

using namespace detail;

namespace {

bool simulated_key_down(int virtual_key) {
    const auto& keys = state().overrides.keys;
    // GetAsyncKeyState accepts only keys 1 to 255 before any key reaches this index.
    const auto down = [&](int key) { return keys[size_t(key)]; };
    switch (virtual_key) {
    // A generic modifier reads as down when either side is, so simulating only VK_LSHIFT still
    // makes VK_SHIFT down.
    case VK_SHIFT:
        return down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT);
    case VK_CONTROL:
        return down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL);
    case VK_MENU:
        return down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU);
    default:
        return down(virtual_key);
    }
}

bool is_standard_cursor(uintptr_t id) {
    switch (id) {
    case IDC_ARROW_ID:
    case IDC_IBEAM_ID:
    case IDC_WAIT_ID:
    case IDC_CROSS_ID:
    case IDC_SIZENWSE_ID:
    case IDC_SIZENESW_ID:
    case IDC_SIZEWE_ID:
    case IDC_SIZENS_ID:
    case IDC_SIZEALL_ID:
    case IDC_NO_ID:
    case IDC_HAND_ID:
        return true;
    default:
        return false;
    }
}

// Only the standard cursors exist: a program of this kind has no cursor resources of its own.
HCURSOR load_standard_cursor(HINSTANCE instance, uintptr_t id) {
    if (instance != nullptr || !is_standard_cursor(id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& cursors = state().cursors;
    auto found = cursors.find(int(id));
    if (found == cursors.end()) {
        found = cursors.emplace(int(id), new_handle<HCURSOR>()).first;
    }
    return found->second;
}

int cursor_id(HCURSOR cursor) {
    for (const auto& [id, handle] : state().cursors) {
        if (handle == cursor) {
            return id;
        }
    }
    // 0 is returned for any handle not in the cursor map.
    return 0;
}

} // namespace

SHORT GetAsyncKeyState(int virtual_key) {
    if (virtual_key <= 0 || virtual_key > 255) {
        return 0;
    }
    bool down = false;
    if (state().overrides.simulated_input) {
        down = simulated_key_down(virtual_key);
    } else if (backend* system = started_window_system()) {
        down = system->key_down(virtual_key);
    }
    if (is_mouse_button(virtual_key)) {
        down = poll_button(virtual_key, down);
    }
    // Only the high bit is ever set; the low bit stays 0.
    return down ? SHORT(0x8000) : SHORT(0);
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const platform_state& s = state();
    if (s.overrides.simulated_input) {
        *point = s.overrides.cursor;
        return TRUE;
    }
    backend* system = started_window_system();
    // Without a window system, or when it cannot report a position, the point is (0,0) and the
    // call still succeeds.
    if (system == nullptr || !system->cursor_position(point)) {
        *point = POINT{0, 0};
    }
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return load_standard_cursor(instance, reinterpret_cast<uintptr_t>(name));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    return load_standard_cursor(instance, reinterpret_cast<uintptr_t>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
    platform_state& s = state();
    note_call("SetCursor");
    const HCURSOR previous = s.cursor;
    const int id = cursor_id(cursor);
    // An unknown non-null handle leaves the cursor unchanged and returns the current one. A null
    // cursor is accepted and passed on as id 0.
    if (cursor != nullptr && id == 0) {
        return previous;
    }
    s.cursor = cursor;
    if (backend* system = started_window_system()) {
        system->set_cursor_shape(id);
    }
    return previous;
}

} // namespace vuro::platform
