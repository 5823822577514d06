#include "canvas/clipboard_drop.h"

namespace vuro {

using namespace platform;

delayed_clipboard_block& delayed_clipboard() {
    static delayed_clipboard_block block;
    return block;
}

bool delayed_clipboard_owned_by(HWND window) {
    const delayed_clipboard_block& block = delayed_clipboard();
    return block.clipboard_pending != 0 && block.clipboard_owner == window;
}

// Nothing offers delayed data yet, so there is never anything to render.
void render_delayed_clipboard(UINT) {}

void flush_delayed_clipboard(HWND) {}

void release_delayed_clipboard(uint64_t outcome) {
    delayed_clipboard_block& block = delayed_clipboard();
    block.clipboard_data = nullptr;
    ++(outcome == released_by_clipboard ? block.clipboard_released_by_clipboard
                                        : block.clipboard_released_by_window);
    ++block.clipboard_events;
    block.clipboard_owner = nullptr;
    block.clipboard_pending = 0;
    block.clipboard_reserved = 0;
    block.clipboard_state = outcome;
}

// Dropped files are not read yet.
void record_dropped_files(window_record&, WPARAM) {}

} // namespace vuro
