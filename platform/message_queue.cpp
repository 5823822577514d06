#include "platform/detail/backend.h"
#include "platform/detail/events.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/session_events.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <chrono>
#include <iterator>

namespace vuro::platform::detail {

static DWORD message_time() {
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

queued_message& post_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LPARAM extra_info) {
    platform_state& s = state();
    queued_message entry;
    entry.message = MSG{window, message, wparam, lparam, message_time(), {}};
    GetCursorPos(&entry.message.pt);
    entry.extra_info = extra_info;
    entry.event = s.translating_event ? *s.translating_event : ++s.last_event;
    // Behind every message of this event or an earlier one, ahead of those of later events.
    auto place = s.queue.end();
    while (place != s.queue.begin() && std::prev(place)->event > entry.event) {
        --place;
    }
    return *s.queue.insert(place, entry);
}

window_system_event::window_system_event() {
    platform_state& s = state();
    outer_ = s.translating_event;
    s.translating_event = ++s.last_event;
}

window_system_event::~window_system_event() {
    state().translating_event = outer_;
}

LRESULT send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    window_object* target = find_window(window);
    if (target == nullptr || target->procedure == nullptr) {
        return 0;
    }
    return target->procedure(window, message, wparam, lparam);
}

// A window filter of (HWND)-1 takes only messages posted to the thread itself.
static bool matches(const MSG& message, HWND window, UINT filter_min, UINT filter_max) {
    const bool thread_only = window == reinterpret_cast<HWND>(intptr_t(-1));
    if (thread_only ? message.hwnd != nullptr : window != nullptr && message.hwnd != window) {
        return false;
    }
    if (filter_min == 0 && filter_max == 0) {
        return true;
    }
    return message.message >= filter_min && message.message <= filter_max;
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window != nullptr && find_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    post_message(window, message, wparam, lparam);
    return TRUE;
}

// The first queued message that matches the filter, handed out (and removed when asked).
static bool take_queued(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    platform_state& s = state();
    for (auto entry = s.queue.begin(); entry != s.queue.end(); ++entry) {
        if (!matches(entry->message, window, filter_min, filter_max)) {
            continue;
        }
        *message = entry->message;
        if ((remove & PM_REMOVE) != 0) {
            s.message_extra_info = entry->extra_info;
            const bool carries_result = entry->carries_composition_result;
            s.queue.erase(entry);
            if (carries_result) {
                composition_result_taken(message->hwnd);
            }
        }
        return true;
    }
    return false;
}

// A procedure told of a window-system event synchronously (WM_SETCURSOR, WM_ACTIVATE, ...) may pump, which
// turns the next event into messages and tells a procedure of that one in turn: a flood of queued events
// would nest as deep as it is long. Beyond this depth a pump takes only what is queued; the pumps below it
// go on turning the remaining events into messages one after another.
constexpr int nested_event_pump_limit = 8;

BOOL PeekMessageW(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    static int event_pumps = 0;
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (take_queued(message, window, filter_min, filter_max, remove)) {
        return TRUE;
    }
    // Window-system events become messages once the program has taken what was queued before them, as
    // input reaches a real queue while the program works through it.
    backend* events = started_window_system();
    if (events != nullptr && event_pumps < nested_event_pump_limit) {
        struct nesting {
            nesting() { ++event_pumps; }
            ~nesting() { --event_pumps; }
        } const nested;
        events->pump_events();
    }
    pump_session_events();
    return take_queued(message, window, filter_min, filter_max, remove) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (find_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return send_message(window, message, wparam, lparam);
}

// No message the runtime sends carries text, so the ANSI form needs no conversion.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendMessageW(window, message, wparam, lparam);
}

// Character messages come from the window system's own text input, which already applies the keyboard
// layout and the input method, so no WM_CHAR is made from key messages here.
BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) {
        return FALSE;
    }
    switch (message->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr) {
        return 0;
    }
    if (find_window(message->hwnd) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return send_message(message->hwnd, message->message, message->wParam, message->lParam);
}

LPARAM GetMessageExtraInfo() {
    return state().message_extra_info;
}

} // namespace vuro::platform
