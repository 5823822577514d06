/*
 * Forwards the test interface's clipboard, global memory and dropped-file queries to the layer's
 * internal functions. The only work done here is turning UTF-8 paths into UTF-16 before a drop is
 * handed on.
 */
#include "platform/test_clipboard_drop.h"

#include "platform/detail/clipboard.h"
#include "platform/detail/dropped_files.h"
#include "platform/detail/global_memory.h"
#include "platform/detail/windows.h"

namespace vuro::platform::test {

bool copy_by_other_application(std::string_view utf8) {
    // The second argument says whether the process is told of the copy at once (true) or only
    // notices it at its next clipboard call (false).
    return detail::clipboard_taken_by_other_application(utf8, true);
}

bool copy_by_other_application_unnoticed(std::string_view utf8) {
    return detail::clipboard_taken_by_other_application(utf8, false);
}

std::optional<std::string> paste_by_other_application(UINT format) {
    return detail::clipboard_read_by_other_application(format);
}

std::string system_clipboard_text() {
    return detail::system_clipboard_text();
}

uint64_t render_requests_sent() {
    return detail::clipboard_render_requests();
}

size_t clipboard_transfers_running() {
    return detail::system_clipboard_transfers();
}

void set_clipboard_owner(HWND window) {
    detail::set_clipboard_owner(window);
}

std::optional<HWND> clipboard_opened_by() {
    return detail::clipboard_opened_by();
}

size_t live_global_memory_blocks() {
    return detail::live_global_memory_blocks();
}

bool global_memory_live(HGLOBAL memory) {
    return detail::is_global_memory(memory);
}

HDROP drop_files(HWND window, const std::vector<std::string>& utf8_paths) {
    // Each path is converted on its own and kept in the given order, so the paths the drop reports
    // match utf8_paths index by index.
    std::vector<std::u16string> paths;
    for (const std::string& path : utf8_paths) {
        // The lenient conversion is used so that every path, even one with malformed UTF-8, still
        // yields a path for the drop.
        paths.push_back(detail::utf8_to_utf16_lenient(path));
    }
    return detail::files_dropped(window, std::move(paths));
}

HDROP drop_files_utf16(HWND window, std::vector<std::u16string> paths) {
    // The units are passed on exactly as given, with no conversion, so lone surrogates and any
    // length reach the drop unchanged.
    return detail::files_dropped(window, std::move(paths));
}

bool drop_handle_open(HDROP drop) {
    return detail::drop_handle_open(drop);
}

size_t window_system_drops_in_progress() {
    return detail::window_system_drops_in_progress();
}

} // namespace vuro::platform::test
