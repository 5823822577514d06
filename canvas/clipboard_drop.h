#pragma once

// Files dropped onto a window and the delayed-clipboard offer the window procedure serves: Unicode text
// offered with rendering on demand is handed to the clipboard when the system asks for it or before its
// owner window is destroyed, and freed when the clipboard no longer needs it.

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
    platform::HANDLE clipboard_data = nullptr; // movable global memory with the UTF-16 text
};

// The process-wide delayed-clipboard block.
delayed_clipboard_block& delayed_clipboard();

constexpr uint64_t clipboard_rendered = 2;
constexpr uint64_t released_by_clipboard = 3;
constexpr uint64_t released_by_window = 4;

// True while data is on offer from that window.
bool delayed_clipboard_owned_by(platform::HWND window);
// Hands the pending text to the open clipboard (CF_UNICODETEXT only); the clipboard owns it afterwards.
void render_delayed_clipboard(platform::UINT format);
// Opens the clipboard as the window that offered the text and still owns the clipboard, and renders it.
void flush_delayed_clipboard(platform::HWND window);
// Frees the pending data and ends the offer with outcome 3 or 4.
void release_delayed_clipboard(uint64_t outcome);

// The kind of event a drop records.
constexpr int64_t files_dropped_event = 210;
// WM_DROPFILES: the number of files and, for exactly one, its path in UTF-8; finishes the drop.
void record_dropped_files(window_record& record, platform::WPARAM drop);

} // namespace vuro
