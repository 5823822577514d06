/*
 * Answers display, DPI and monitor queries, and records per-window opt-ins for touch, dropped
 * files and session notifications in the shared window objects. Queries try a per-window override
 * first, then ask the started window-system backend, then fall back to a default. Monitor handles
 * are made lazily for each display index and cached in the shared state, so repeated lookups for
 * one display return the same handle. A successful session registration also starts the session
 * event source.
 */
#include "platform/detail/backend.h"
#include "platform/detail/session_events.h"
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/shell32.h"
#include "platform/user32.h"

namespace vuro::platform::detail {

// Makes one HMONITOR per display index on first request and caches it: the first request for index
// 2 makes a handle, and later requests return that same handle.
HMONITOR monitor_for_display(int index) {
    auto& monitors = state().monitors;
    auto found = monitors.find(index);
    if (found == monitors.end()) {
        found = monitors.emplace(index, new_handle<HMONITOR>()).first;
    }
    return found->second;
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

// Only the maximum tracking sizes are reported, taken from max_window_size; every other metric
// reads as 0.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXMAXTRACK:
        return max_window_size().cx;
    case SM_CYMAXTRACK:
        return max_window_size().cy;
    default:
        return 0;
    }
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
    note_call("SetProcessDpiAwarenessContext");
    const intptr_t value = reinterpret_cast<intptr_t>(context);
    // Only context values from -1 through -5 are accepted; -6 or 0, for example, fails with
    // ERROR_INVALID_PARAMETER.
    if (value > -1 || value < -5) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform_state& s = state();
    // A null stored awareness means none has been set yet, so the first accepted call wins and
    // every later one fails.
    if (s.dpi_awareness != nullptr) {
        // The awareness of a process is decided once.
        SetLastError(5);
        return FALSE;
    }
    s.dpi_awareness = context;
    return TRUE;
}

UINT GetDpiForWindow(HWND handle) {
    const window_object* window = find_window(handle);
    if (window == nullptr || call_fails("GetDpiForWindow")) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const intptr_t awareness = reinterpret_cast<intptr_t>(state().dpi_awareness);
    // Only the stored values -3 and -4 lead to a real DPI; any other setting, including none,
    // returns the default.
    if (awareness != -3 && awareness != -4) {
        return USER_DEFAULT_SCREEN_DPI; // a window of an unaware process is scaled, not told
    }
    // A per-window override beats the backend. A backend that is not started, or that reports 0,
    // leaves the default DPI.
    if (window->dpi_override != 0) {
        return window->dpi_override;
    }
    backend* system = started_window_system();
    const UINT dpi = system != nullptr ? system->window_dpi(*window) : 0;
    return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

HMONITOR MonitorFromWindow(HWND handle, DWORD flags) {
    if (call_fails("MonitorFromWindow")) {
        return nullptr;
    }
    const window_object* window = find_window(handle);
    int index = -1;
    if (window != nullptr) {
        backend* system = started_window_system();
        // The display index comes from the window's override when that is non-negative, otherwise
        // from the backend. An unknown window or a missing backend leaves -1.
        index = window->monitor_override >= 0 ? window->monitor_override
                : system != nullptr           ? system->window_display(*window)
                                              : -1;
    }
    // With no display found, MONITOR_DEFAULTTONULL gives null and every other flag falls back to
    // display 0's monitor.
    if (index < 0) {
        return flags == MONITOR_DEFAULTTONULL ? nullptr : monitor_for_display(0);
    }
    return monitor_for_display(index);
}

BOOL RegisterTouchWindow(HWND handle, ULONG flags) {
    if (call_fails("RegisterTouchWindow")) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    window_object* window = find_window(handle);
    // Only TWF_FINETOUCH and TWF_WANTPALM may be set. An unknown window is reported ahead of a bad
    // flag.
    if (window == nullptr || (flags & ~(TWF_FINETOUCH | TWF_WANTPALM)) != 0) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    window->touch_registered = true;
    window->touch_flags = flags;
    return TRUE;
}

BOOL UnregisterTouchWindow(HWND handle) {
    window_object* window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    window->touch_registered = false;
    return TRUE;
}

void DragAcceptFiles(HWND handle, BOOL accept) {
    note_call("DragAcceptFiles");
    if (window_object* window = find_window(handle)) {
        window->accepts_files = accept != FALSE;
        // The extended style is kept in step with accepts_files, the flag files_dropped checks, so
        // style reads match what drops do.
        window->ex_style =
            accept ? window->ex_style | WS_EX_ACCEPTFILES : window->ex_style & ~WS_EX_ACCEPTFILES;
    }
}

BOOL WTSRegisterSessionNotification(HWND handle, DWORD flags) {
    if (call_fails("WTSRegisterSessionNotification")) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    window_object* window = find_window(handle);
    // Flags above NOTIFY_FOR_ALL_SESSIONS are rejected. Each successful registration marks the
    // window and calls start_session_events.
    if (window == nullptr || flags > NOTIFY_FOR_ALL_SESSIONS) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    window->session_registered = true;
    start_session_events();
    return TRUE;
}

BOOL WTSUnRegisterSessionNotification(HWND handle) {
    note_call("WTSUnRegisterSessionNotification");
    window_object* window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the window's mark is cleared; session events already started are not stopped here.
    window->session_registered = false;
    return TRUE;
}

} // namespace vuro::platform
