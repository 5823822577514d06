#include "platform/detail/backend.h"
#include "platform/detail/events.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/user32.h"

#include <functional>
#include <utility>
#include <vector>

namespace vuro::platform::detail {

namespace {

std::vector<HWND> top_level_windows() {
    std::vector<HWND> handles;
    for (const auto& [handle, window] : state().windows) {
        if (window->parent == nullptr && !window->destroying) {
            handles.push_back(handle);
        }
    }
    return handles;
}

// Stops once a procedure has changed what the caller set (foreground_unchanged turns false): the activation
// that changed it has told every window what holds, and the windows after that procedure would hear the
// opposite.
void broadcast_activate_app(bool active, const std::function<bool()>& foreground_unchanged) {
    for (HWND handle : top_level_windows()) {
        if (!foreground_unchanged()) {
            return;
        }
        send_message(handle, WM_ACTIVATEAPP, active ? 1 : 0, 0);
    }
}

// The process loses the foreground: the old window is deactivated, the focus leaves it. A procedure that
// activates a window meanwhile ends the hand-over: its own activation has told the windows what holds now,
// and the window that held the focus hears of its loss from that activation, which takes the focus from it.
void hand_foreground_away(HWND target) {
    platform_state& s = state();
    const HWND old_foreground = s.foreground;
    // A hand-over inside another one, before any window took the focus, takes over telling its holder.
    const HWND old_focus = s.focus != nullptr ? s.focus : s.focus_leaving;
    s.foreground = target;
    s.focus = nullptr;
    s.focus_leaving = old_focus;
    const auto still_handed = [&] { return s.foreground == target && s.focus == nullptr; };
    send_message(old_foreground, WM_ACTIVATE, WA_INACTIVE, 0);
    if (still_handed()) {
        broadcast_activate_app(false, still_handed);
    }
    // Unless an activation meanwhile took the focus from it and told it so.
    if (s.focus_leaving == old_focus) {
        s.focus_leaving = nullptr;
        input_method_focus_lost(old_focus);
        send_message(old_focus, WM_KILLFOCUS, reinterpret_cast<WPARAM>(s.focus), 0);
    }
}

} // namespace

void activate(HWND target) {
    platform_state& s = state();
    window_object* window = find_window(target);
    const HWND old_foreground = s.foreground;
    const bool process_was_active = find_window(old_foreground) != nullptr;
    if (window == nullptr || window->destroying) {
        if (process_was_active) {
            hand_foreground_away(window == nullptr ? target : nullptr);
        } else {
            s.foreground = window == nullptr ? target : nullptr;
        }
        return;
    }
    if (old_foreground == target && s.focus == target) {
        return;
    }
    // A procedure that activates another window while it hears of this activation ends it: that nested
    // activation has told the windows what holds now, and carrying on would tell them otherwise.
    s.foreground = target;
    if (!process_was_active) {
        broadcast_activate_app(true, [&] { return s.foreground == target; });
    } else if (old_foreground != target) {
        send_message(old_foreground, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(target));
    }
    if (s.foreground != target) {
        return;
    }
    send_message(target, WM_ACTIVATE, WA_ACTIVE,
                 process_was_active ? reinterpret_cast<LPARAM>(old_foreground) : 0);
    if (s.foreground != target || s.focus == target || find_window(target) == nullptr) {
        return;
    }
    HWND old_focus = s.focus;
    if (old_focus == nullptr) {
        // Activated while the process hands the foreground away: the focus is taken from the window that held
        // it, unless that is this window, which keeps it.
        old_focus = std::exchange(s.focus_leaving, nullptr);
        if (old_focus == target) {
            old_focus = nullptr;
        }
    }
    s.focus = target;
    input_method_focus_lost(old_focus);
    send_message(old_focus, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
    if (s.foreground == target && s.focus == target) {
        send_message(target, WM_SETFOCUS, reinterpret_cast<WPARAM>(old_focus), 0);
    }
}

void capture_in_window_system(bool captured) {
    state().window_system_captures = captured;
    if (backend* system = started_window_system()) {
        system->capture_mouse(captured);
    }
}

void system_focus_gained(HWND window) {
    activate(window);
}

void system_focus_lost(HWND window, HWND successor) {
    // The successor's gain hands the foreground over as a switch inside one application, which
    // deactivates nothing for the application as a whole.
    if (successor != window && find_window(successor) != nullptr) {
        return;
    }
    if (state().foreground == window) {
        activate(nullptr);
    }
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

HWND GetForegroundWindow() {
    return state().foreground;
}

BOOL SetForegroundWindow(HWND window) {
    note_call("SetForegroundWindow");
    // A window being destroyed is refused: the foreground and the focus stay where they are.
    const window_object* object = find_window(window);
    if (object == nullptr || object->destroying) {
        return FALSE;
    }
    activate(window);
    return TRUE;
}

HWND GetFocus() {
    return state().focus;
}

HWND GetActiveWindow() {
    const HWND foreground = state().foreground;
    return find_window(foreground) != nullptr ? foreground : nullptr;
}

HWND SetCapture(HWND window) {
    platform_state& s = state();
    note_call("SetCapture");
    const HWND previous = s.capture;
    if (find_window(window) == nullptr || previous == window) {
        return previous;
    }
    s.capture = window;
    capture_in_window_system(true);
    send_message(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL ReleaseCapture() {
    platform_state& s = state();
    note_call("ReleaseCapture");
    const HWND previous = s.capture;
    if (previous == nullptr) {
        return TRUE;
    }
    s.capture = nullptr;
    capture_in_window_system(false);
    send_message(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return state().capture;
}

} // namespace vuro::platform
