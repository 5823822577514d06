#include "canvas/pointer_lock.h"

#include "canvas/window_registry.h"
#include "platform/cursor_clip.h"
#include "platform/raw_input.h"
#include "platform/user32.h"

#include <algorithm>
#include <limits>

namespace vuro {

using namespace platform;

namespace {

// A raw read counts only when it is a whole mouse record.
constexpr UINT raw_record_size = 48;
constexpr UINT raw_header_size = 24;
static_assert(sizeof(RAWINPUT) == raw_record_size && sizeof(RAWINPUTHEADER) == raw_header_size);

bool holds_lock(HWND window) {
    return window != nullptr && get_window_runtime_state().pointer_lock_window == window;
}

void reset_raw_motion(window_runtime_state& state) {
    state.raw_mouse_delta.store(0);
    state.raw_mouse_reserved = 0;
}

void show_arrow() {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void hide_cursor() {
    SetCursor(nullptr);
}

// The raw mouse registration of the lock, removed: no target window.
void unregister_raw_mouse() {
    const RAWINPUTDEVICE device{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&device, 1, sizeof(device));
}

bool cursor_in_client_area(HWND window) {
    POINT cursor{};
    RECT client{};
    return GetCursorPos(&cursor) && ScreenToClient(window, &cursor) && GetClientRect(window, &client) &&
           PtInRect(&client, cursor);
}

int32_t saturating_sum(int32_t sum, int32_t delta) {
    return int32_t(std::clamp<int64_t>(int64_t(sum) + delta, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t raw_mouse_delta_x(uint64_t word) {
    return int32_t(uint32_t(word));
}

int32_t raw_mouse_delta_y(uint64_t word) {
    return int32_t(uint32_t(word >> 32));
}

uint64_t pack_raw_mouse_delta(int32_t x, int32_t y) {
    return uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32);
}

void add_raw_mouse_delta(std::atomic<uint64_t>& delta, int32_t dx, int32_t dy) {
    uint64_t seen = delta.load();
    uint64_t wanted = 0;
    do {
        wanted = pack_raw_mouse_delta(saturating_sum(raw_mouse_delta_x(seen), dx),
                                      saturating_sum(raw_mouse_delta_y(seen), dy));
    } while (!delta.compare_exchange_weak(seen, wanted));
}

bool clip_cursor_to_client(HWND window) {
    RECT client{};
    if (window == nullptr || !GetClientRect(window, &client) || client.left >= client.right ||
        client.top >= client.bottom) {
        return false;
    }
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    MapWindowPoints(window, HWND_DESKTOP, corners, 2);
    const RECT screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return ClipCursor(&screen) != FALSE;
}

void refresh_locked_cursor(HWND window) {
    const window_runtime_state& state = get_window_runtime_state();
    if (!holds_lock(window) || GetForegroundWindow() != window || !cursor_in_client_area(window)) {
        return;
    }
    if (state.cursor_clipped != 0 || state.cursor_visible == 0) {
        hide_cursor();
    } else {
        show_arrow();
    }
}

void clear_cursor_clip(HWND window) {
    if (!holds_lock(window)) {
        return;
    }
    window_runtime_state& state = get_window_runtime_state();
    state.cursor_clipped = 0;
    reset_raw_motion(state);
    ClipCursor(nullptr);
    show_arrow();
}

void reapply_pointer_lock(HWND window) {
    if (!holds_lock(window)) {
        return;
    }
    window_runtime_state& state = get_window_runtime_state();
    if (state.pointer_lock_requested == 1 && GetForegroundWindow() == window &&
        clip_cursor_to_client(window)) {
        state.cursor_clipped = 1;
        reset_raw_motion(state);
        refresh_locked_cursor(window);
        return;
    }
    // A confinement that cannot be renewed is dropped whole, so that the cursor is never left held by a
    // clip the state no longer knows of.
    if (state.cursor_clipped != 0) {
        clear_cursor_clip(window);
    }
    state.cursor_clipped = 0;
}

void release_pointer_lock(HWND window) {
    if (!holds_lock(window)) {
        return;
    }
    clear_cursor_clip(window);
    window_runtime_state& state = get_window_runtime_state();
    if (state.raw_mouse_registered != 0) {
        unregister_raw_mouse();
        state.raw_mouse_registered = 0;
    }
    state.pointer_lock_requested = 0;
    state.pointer_lock_window = nullptr;
    state.cursor_visible = 1;
}

bool pointer_lock_hides_cursor(HWND window, LPARAM lparam) {
    const window_runtime_state& state = get_window_runtime_state();
    if (!holds_lock(window) || LOWORD(uint64_t(lparam)) != WORD(HTCLIENT) ||
        (state.cursor_clipped == 0 && state.cursor_visible != 0)) {
        return false;
    }
    hide_cursor();
    return true;
}

void accumulate_raw_mouse_motion(HWND window, LPARAM raw_input) {
    window_runtime_state& state = get_window_runtime_state();
    if (state.cursor_clipped == 0 || !holds_lock(window)) {
        return;
    }
    RAWINPUT record{};
    UINT size = raw_record_size;
    const UINT read =
        GetRawInputData(reinterpret_cast<HRAWINPUT>(raw_input), RID_INPUT, &record, &size, raw_header_size);
    if (read != raw_record_size || record.header.dwType != RIM_TYPEMOUSE ||
        (record.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0) {
        return;
    }
    add_raw_mouse_delta(state.raw_mouse_delta, record.data.mouse.lLastX, record.data.mouse.lLastY);
}

} // namespace vuro
