#include "canvas/clipboard_drop.h"

#include "platform/clipboard.h"
#include "platform/dropped_files.h"
#include "platform/global_memory.h"
#include "platform/kernel32.h"
#include "platform/win32_constants.h"

#include <string>

namespace vuro {

using namespace platform;

namespace {

constexpr UINT file_count_query = 0xFFFFFFFF;
constexpr UINT longest_kept_path = 32767; // UTF-16 units, without the terminator

// The UTF-8 form of the only dropped file's path; empty when it is not kept.
std::string single_dropped_path(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length < 1 || length > longest_kept_path) {
        return std::string();
    }
    std::u16string path(size_t(length) + 1, u'\0');
    if (DragQueryFileW(drop, 0, path.data(), length + 1) != length) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return std::string();
    }
    std::string converted(size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, converted.data(), size, nullptr, nullptr) != size) {
        return std::string();
    }
    converted.pop_back(); // the terminator
    return converted;
}

} // namespace

delayed_clipboard_block& delayed_clipboard() {
    static delayed_clipboard_block block;
    return block;
}

bool delayed_clipboard_owned_by(HWND window) {
    const delayed_clipboard_block& block = delayed_clipboard();
    return block.clipboard_pending != 0 && block.clipboard_owner == window;
}

// The offer stays pending with its owner after rendering; a later request finds no data.
void render_delayed_clipboard(UINT format) {
    delayed_clipboard_block& block = delayed_clipboard();
    if (format != CF_UNICODETEXT || block.clipboard_pending == 0 || block.clipboard_data == nullptr) {
        return;
    }
    if (SetClipboardData(CF_UNICODETEXT, block.clipboard_data) == nullptr) {
        return; // the data stays for a later attempt
    }
    ++block.clipboard_render_count;
    ++block.clipboard_events;
    block.clipboard_data = nullptr;
    block.clipboard_state = clipboard_rendered;
}

void flush_delayed_clipboard(HWND window) {
    if (!delayed_clipboard_owned_by(window) || GetClipboardOwner() != window || !OpenClipboard(window)) {
        return;
    }
    render_delayed_clipboard(CF_UNICODETEXT);
    CloseClipboard();
}

void release_delayed_clipboard(uint64_t outcome) {
    delayed_clipboard_block& block = delayed_clipboard();
    if (block.clipboard_data != nullptr) {
        GlobalFree(block.clipboard_data);
        block.clipboard_data = nullptr;
    }
    ++(outcome == released_by_clipboard ? block.clipboard_released_by_clipboard
                                        : block.clipboard_released_by_window);
    ++block.clipboard_events;
    block.clipboard_owner = nullptr;
    block.clipboard_pending = 0;
    block.clipboard_reserved = 0;
    block.clipboard_state = outcome;
}

void record_dropped_files(window_record& record, WPARAM drop_handle) {
    const auto drop = reinterpret_cast<HDROP>(drop_handle);
    const UINT count = DragQueryFileW(drop, file_count_query, nullptr, 0);
    record.event_code = 0;
    record.event_detail = int64_t(count);
    record.dropped_path.clear();
    if (count == 1) {
        record.dropped_path = single_dropped_path(drop);
        record.event_code = record.dropped_path.empty() ? 0 : 1;
    }
    DragFinish(drop);
    record.event_kind = files_dropped_event;
    stamp_window_event(record, 0);
}

} // namespace vuro
