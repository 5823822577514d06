/*
 * Holds the file lists of drops in progress, each keyed by a fresh HDROP, and hands them to the
 * window through WM_DROPFILES. files_dropped opens a drop and posts the message, and
 * DragQueryFileW reads from the open list. DragFinish or discard_drop erases the list, after which
 * queries on that handle fail with ERROR_INVALID_HANDLE.
 */
#include "platform/dropped_files.h"

#include "platform/detail/backend.h"
#include "platform/detail/dropped_files.h"
#include "platform/detail/events.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <algorithm>
#include <map>

namespace vuro::platform {

namespace detail {

namespace {

constexpr UINT file_count_query = 0xFFFFFFFF;

// A function-local static, so the table exists on first use whatever the static initialisation
// order.
std::map<HDROP, std::vector<std::u16string>>& open_drops() {
    static std::map<HDROP, std::vector<std::u16string>> drops;
    return drops;
}

} // namespace

HDROP files_dropped(HWND window, std::vector<std::u16string> paths) {
    const window_object* target = find_window(window);
    // A drop onto an unknown window, or onto one that has not accepted files, is refused without
    // making a handle.
    if (target == nullptr || !target->accepts_files) {
        return nullptr;
    }
    const HDROP drop = new_handle<HDROP>();
    open_drops().emplace(drop, std::move(paths));
    post_message(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    return drop;
}

bool drop_handle_open(HDROP drop) {
    return open_drops().contains(drop);
}

void discard_drop(HDROP drop) {
    open_drops().erase(drop);
}

size_t window_system_drops_in_progress() {
    backend* system = started_window_system();
    return system != nullptr ? system->drops_in_progress() : 0;
}

} // namespace detail

using namespace detail;

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT capacity) {
    if (call_fails("DragQueryFileW")) {
        return 0;
    }
    const auto found = open_drops().find(drop);
    if (found == open_drops().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::vector<std::u16string>& paths = found->second;
    // The count query is checked before the index bound, since 0xFFFFFFFF is past any list.
    if (index == file_count_query) {
        return UINT(paths.size());
    }
    if (index >= paths.size()) {
        return 0;
    }
    const std::u16string& path = paths[index];
    if (buffer == nullptr) {
        return UINT(path.size());
    }
    if (capacity == 0) {
        return 0;
    }
    // Room is left for the terminator: a 10-unit path with capacity 5 copies 4 units, writes the
    // terminator at buffer[4] and returns 4.
    const size_t copied = std::min<size_t>(path.size(), size_t(capacity) - 1);
    std::copy_n(path.begin(), copied, buffer);
    buffer[copied] = u'\0';
    return UINT(copied);
}

void DragFinish(HDROP drop) {
    note_call("DragFinish");
    open_drops().erase(drop);
}

} // namespace vuro::platform
