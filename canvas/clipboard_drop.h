#pragma once

// Files dropped onto a window and the delayed-clipboard offer the window procedure serves.

#include "canvas/window_registry.h"
#include "platform/win32_types.h"

#include <cstdint>

namespace vuro {

struct delayed_clipboard_block {
    uint64_t clipboard_events = 0;
    uint64_t clipboard_pending = 0;
    uint64_t clipboard_state = 0; // 2 rendered, 3 released by the clipboard, 4 released by the window
    uint64_t clipboard_render_count = 0;
    uint64_t clipboard_released_by_clipboard = 0;
    uint64_t clipboard_released_by_window = 0;
    uint64_t clipboard_reserved = 0;
    platform::HWND clipboard_owner = nullptr;
    platform::HANDLE clipboard_data = nullptr;
};

// The process-wide delayed-clipboard block.
delayed_clipboard_block& delayed_clipboard();

constexpr uint64_t released_by_clipboard = 3;
constexpr uint64_t released_by_window = 4;

// True while data is on offer from that window.
bool delayed_clipboard_owned_by(platform::HWND window);
void render_delayed_clipboard(platform::UINT format);
void flush_delayed_clipboard(platform::HWND window);
// Frees the pending data and ends the offer with outcome 3 or 4.
void release_delayed_clipboard(uint64_t outcome);
// WM_DROPFILES.
void record_dropped_files(window_record& record, platform::WPARAM drop);

} // namespace vuro
