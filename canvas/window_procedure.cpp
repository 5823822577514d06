/*
 * Routes every message of the canvas windows into their window_record. handle_window_message finds
 * the record by its handle, then offers the message to three switch tables in turn: process-wide
 * lifecycle, clipboard and hit-test messages; messages whose answer falls back to DefWindowProcW
 * unless the handling takes them; and messages that only update a record and answer 0. Anything
 * none of them claims goes to the default procedure. Lifecycle messages overwrite the single
 * host_lifecycle_block, while many record updates end with stamp_window_event, which hands out the
 * next global sequence number. PumpMessages drains the thread's queue that feeds all of this, at
 * most pump_message_limit messages per call.
 */
#include "canvas/window_procedure.h"

#include "canvas/clipboard_drop.h"
#include "canvas/custom_frame.h"
#include "canvas/input_recording.h"
#include "canvas/pointer_lock.h"
#include "canvas/uia_bridge.h"
#include "canvas/window_registry.h"
#include "platform/shell32.h"
#include "platform/user32.h"

#include <algorithm>
#include <limits>

namespace vuro {

using namespace platform;

namespace {

// Only windows whose id falls in 1 through 16 get their UIA slot reset on destroy; higher ids skip
// that step.
constexpr int32_t last_bridge_window_id = 16;

// A destroyed window's record keeps no handle, so the null handle names no record.
window_record* record_of(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    // Linear scan of every registered record. A destroyed record keeps a null handle, and the
    // early return above means a null handle never matches it.
    for (const auto& [id, record] : get_window_runtime_state().registry) {
        if (record->window == window) {
            return record.get();
        }
    }
    return nullptr;
}

// The block holds only the latest event, so an earlier one is lost unless it is read before the
// next. The pre-incremented sequence lets a reader tell a new event from a repeat with the same
// kind and value; the first event gets sequence 1.
void record_lifecycle(int64_t kind, int64_t value, const window_record* record, bool flag) {
    host_lifecycle_block& block = host_lifecycle_events();
    ++block.lifecycle_sequence;
    block.lifecycle_kind = kind;
    block.lifecycle_value = value;
    block.lifecycle_window_id = record != nullptr ? record->id : 0;
    block.lifecycle_flag = flag ? 1 : 0;
}

bool is_focused(const window_record* record) {
    return record != nullptr && record->focused;
}

// Suspend always clears the flag and either resume sets it. Any other power event reports whether
// the message's window has focus, which is false when it has no record.
bool power_flag(WPARAM event, const window_record* record) {
    if (event == PBT_APMSUSPEND) {
        return false;
    }
    return event == PBT_APMRESUMESUSPEND || event == PBT_APMRESUMEAUTOMATIC || is_focused(record);
}

// Logoff and lock always clear the flag, and logon and unlock set it. Any other session event
// falls back to the focus of the message's window.
bool session_flag(WPARAM event, const window_record* record) {
    if (event == WTS_SESSION_LOGOFF || event == WTS_SESSION_LOCK) {
        return false;
    }
    return event == WTS_SESSION_LOGON || event == WTS_SESSION_UNLOCK || is_focused(record);
}

bool holds_pointer_lock(HWND window) {
    return get_window_runtime_state().pointer_lock_window == window;
}

void record_mouse_event(window_record& record, int64_t kind, WPARAM wparam, LPARAM lparam) {
    record_pointer_event(record, kind, 1, mouse_pointer, wparam, lparam, -1, false);
}

// The revision rises even when the composition was already empty, so a reader still sees that
// composition ended.
void end_composition(window_record& record) {
    record.composing = false;
    record.composition.clear();
    ++record.composition_revision;
}

void on_destroy(window_record& record, HWND window) {
    // Every call that takes the handle runs first. Clearing record.window last makes record_of
    // stop finding this record for any later message to the same handle.
    release_pointer_lock(window);
    if (record.id >= 1 && record.id <= last_bridge_window_id) {
        reset_uia_slot(record.id);
    }
    // The flush's clipboard calls can find the clipboard taken by another application, which releases
    // the offer before the flush returns; it is released once.
    if (delayed_clipboard_owned_by(window)) {
        flush_delayed_clipboard(window);
        if (delayed_clipboard_owned_by(window)) {
            release_delayed_clipboard(released_by_window);
        }
    }
    WTSUnRegisterSessionNotification(window);
    record.focused = false;
    record.alive = false;
    record.visible = false;
    record.window = nullptr;
    // Kind 0 leaves the previous event_kind in place and only advances the sequence numbers.
    stamp_window_event(record, 0);
}

void on_move(window_record& record, HWND window, LPARAM lparam) {
    // The signed GET_X_LPARAM/GET_Y_LPARAM macros keep negative positions for monitors that lie
    // left of or above the primary one.
    record.client_x = GET_X_LPARAM(lparam);
    record.client_y = GET_Y_LPARAM(lparam);
    update_dpi_and_monitor(record);
    stamp_window_event(record, 0);
    // The cursor clip is redone only when this window holds the lock and a clip is currently
    // applied.
    if (holds_pointer_lock(window) && get_window_runtime_state().cursor_clipped != 0) {
        clip_cursor_to_client(window);
    }
}

// A client extent of 0 (a minimized window reports 0 x 0) counts as 1.
int32_t client_extent(WORD extent) {
    return extent == 0 ? 1 : int32_t(extent);
}

void on_size(window_record& record, HWND window, WPARAM wparam, LPARAM lparam) {
    if (record.window != window) {
        return;
    }
    // Width comes from the low word and height from the high word. For example, an lParam of
    // 0x02580320 gives 800 x 600, and the 0 x 0 a minimized window reports becomes 1 x 1.
    record.client_width = client_extent(LOWORD(uint64_t(lparam)));
    record.client_height = client_extent(HIWORD(uint64_t(lparam)));
    record.minimized = wparam == SIZE_MINIMIZED;
    update_dpi_and_monitor(record);
    stamp_window_event(record, 0);
    reset_viewport(record);
    // Only the lock holder touches the cursor. A minimized window drops its clip, while a
    // restored, focused window with a pending lock request gets the lock back.
    if (!holds_pointer_lock(window)) {
        return;
    }
    if (record.minimized) {
        clear_cursor_clip(window);
    } else if (record.focused && get_window_runtime_state().pointer_lock_requested != 0) {
        reapply_pointer_lock(window);
    }
}

void on_set_focus(window_record& record, HWND window) {
    record.focused = true;
    stamp_window_event(record, 0);
    if (!holds_pointer_lock(window)) {
        return;
    }
    // A minimized window, or one with no pending lock request, only has its cursor refreshed
    // instead of being re-locked.
    if (get_window_runtime_state().pointer_lock_requested != 0 && !record.minimized) {
        reapply_pointer_lock(window);
    } else {
        refresh_locked_cursor(window);
    }
}

void on_kill_focus(window_record& record, HWND window) {
    record.focused = false;
    // All 256 per-key counts return to 0, since key releases that happen after focus moves go to
    // the other window.
    record.key_press_counts.fill(0);
    clear_cursor_clip(window);
    // An open IME composition is ended here, so it does not survive the loss of focus as still in
    // progress.
    if (record.composing) {
        end_composition(record);
    }
    stamp_window_event(record, 0);
}

// The window is hidden, not destroyed: the application sees alive false and ends.
void on_close(window_record& record, HWND window) {
    record.key_press_counts.fill(0);
    clear_cursor_clip(window);
    record.close_requested = true;
    record.alive = false;
    record.visible = false;
    stamp_window_event(record, 0);
    // Because WM_CLOSE is answered 0 without DefWindowProcW, hiding is the only change to the
    // window.
    ShowWindow(window, SW_HIDE);
}

LRESULT on_hit_test(window_record* record, HWND window, WPARAM wparam, LPARAM lparam) {
    // Without a custom frame the system decides. With one, only a caption result survives, and
    // every other answer from hit_test_custom_frame becomes HTCLIENT.
    if (record == nullptr || !record->custom_frame) {
        return DefWindowProcW(window, WM_NCHITTEST, wparam, lparam);
    }
    POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // The lParam of WM_NCHITTEST is in screen coordinates, while the frame test works in client
    // coordinates.
    ScreenToClient(window, &point);
    return hit_test_custom_frame(*record, point) == uint32_t(HTCAPTION) ? HTCAPTION : HTCLIENT;
}

LRESULT on_set_cursor(window_record* record, HWND window, WPARAM wparam, LPARAM lparam) {
    // Returning 1 tells the system the cursor has been set. Hiding for the pointer lock takes
    // precedence over the custom frame's cursor.
    if (record != nullptr && pointer_lock_hides_cursor(window, lparam)) {
        return 1;
    }
    if (record != nullptr && record->custom_frame && frame_set_cursor(*record, lparam)) {
        return 1;
    }
    return DefWindowProcW(window, WM_SETCURSOR, wparam, lparam);
}

// Messages that are recorded whether or not the window has a record.
bool handle_process_wide(window_record* record, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                         LRESULT& result) {
    // Returns true when the message is fully answered here. result stays 0 unless a case sets it.
    switch (message) {
    case WM_QUERYENDSESSION:
        record_lifecycle(lifecycle_query_end_session, lparam, record, false);
        // An answer of 1 lets the session end; the event is only recorded, never refused.
        result = 1;
        return true;
    case WM_ENDSESSION:
        // The flag is true when wParam is 0, that is, when the session is not ending after all.
        record_lifecycle(lifecycle_end_session, int64_t(wparam), record, wparam == 0);
        return true;
    case WM_ACTIVATEAPP:
        record_lifecycle(lifecycle_activate_app, int64_t(wparam), record, wparam != 0);
        return true;
    case WM_POWERBROADCAST:
        record_lifecycle(lifecycle_power, int64_t(wparam), record, power_flag(wparam, record));
        result = 1;
        return true;
    case WM_WTSSESSION_CHANGE:
        record_lifecycle(lifecycle_session_change, int64_t(wparam), record, session_flag(wparam, record));
        return true;
    case WM_ERASEBKGND:
        // Answering 1 reports the background as erased, so the default procedure never paints it.
        result = 1;
        return true;
    case WM_GETOBJECT: {
        // The default procedure answers only when the bridge does not.
        const std::optional<LRESULT> provided = answer_object_request(record, window, wparam, lparam);
        result = provided ? *provided : DefWindowProcW(window, message, wparam, lparam);
        return true;
    }
    case WM_RENDERFORMAT:
        // A wParam beyond 32 bits names no clipboard format; it must not be cut to one.
        if (wparam <= WPARAM(std::numeric_limits<UINT>::max())) {
            render_delayed_clipboard(UINT(wparam));
        }
        return true;
    case WM_RENDERALLFORMATS:
        flush_delayed_clipboard(window);
        return true;
    case WM_DESTROYCLIPBOARD:
        if (delayed_clipboard_owned_by(window)) {
            release_delayed_clipboard(released_by_clipboard);
        }
        return true;
    case WM_NCHITTEST:
        result = on_hit_test(record, window, wparam, lparam);
        return true;
    default:
        return false;
    }
}

// Messages whose result is the default procedure's unless the handling takes them; without a record
// only the default procedure answers.
bool handle_default_unless_taken(window_record* record, HWND window, UINT message, WPARAM wparam,
                                 LPARAM lparam, LRESULT& result) {
    // taken means the handling consumed the message, so it is answered 0 instead of with the
    // default result.
    bool taken = false;
    switch (message) {
    case WM_CANCELMODE:
        if (record != nullptr) {
            record_mouse_event(*record, pointer_cancelled_event, wparam, lparam);
        }
        break;
    case WM_SETCURSOR:
        result = on_set_cursor(record, window, wparam, lparam);
        // The answer comes entirely from on_set_cursor, which calls the default procedure itself
        // when it does not set the cursor.
        return true;
    case WM_INPUT:
        if (record != nullptr) {
            accumulate_raw_mouse_motion(window, lparam);
        }
        break;
    case WM_IME_COMPOSITION:
        // The message is taken only when it carries a result or composition string, so the default
        // procedure does not also handle those strings itself.
        taken = record != nullptr && (lparam & (GCS_RESULTSTR | GCS_COMPSTR)) != 0;
        if (taken) {
            record_composition(*record, lparam);
        }
        break;
    case WM_MOUSEMOVE:
        if (record != nullptr) {
            record_mouse_event(*record, pointer_moved_event, wparam, lparam);
            // A move is recorded as pointer input even when a frame drag takes it.
            taken = frame_drag_move(*record);
        }
        break;
    case WM_LBUTTONDOWN:
        if (record != nullptr) {
            record_mouse_event(*record, pointer_pressed_event, wparam, lparam);
            // Button presses are always recorded; the custom frame may additionally take the left
            // button for dragging or its caption buttons.
            taken = record->custom_frame && frame_button_down(*record, lparam);
        }
        break;
    case WM_LBUTTONUP:
        if (record != nullptr) {
            record_mouse_event(*record, pointer_released_event, wparam, lparam);
            taken = record->custom_frame && frame_button_up(*record, lparam);
        }
        break;
    case WM_RBUTTONDOWN:
        if (record != nullptr) {
            record_mouse_event(*record, pointer_pressed_event, wparam, lparam);
        }
        break;
    case WM_RBUTTONUP:
        if (record != nullptr) {
            record_mouse_event(*record, pointer_released_event, wparam, lparam);
        }
        break;
    default:
        return false;
    }
    // Untaken messages get the default answer whether or not a record exists.
    result = taken ? 0 : DefWindowProcW(window, message, wparam, lparam);
    return true;
}

// Messages handled only with a record; without one they do nothing and answer 0.
bool handle_with_record(window_record* record, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // with returns true whether or not there is a record, so none of these messages reaches
    // DefWindowProcW. For example, a WM_CLOSE for a window without a record is answered 0, and the
    // window stays open.
    const auto with = [&](auto&& handle) {
        if (record != nullptr) {
            handle(*record);
        }
        return true;
    };
    switch (message) {
    case WM_DESTROY:
        return with([&](window_record& r) { on_destroy(r, window); });
    case WM_MOVE:
        return with([&](window_record& r) { on_move(r, window, lparam); });
    case WM_SIZE:
        return with([&](window_record& r) { on_size(r, window, wparam, lparam); });
    case WM_SETFOCUS:
        return with([&](window_record& r) { on_set_focus(r, window); });
    case WM_KILLFOCUS:
        return with([&](window_record& r) { on_kill_focus(r, window); });
    case WM_CLOSE:
        return with([&](window_record& r) { on_close(r, window); });
    case WM_SHOWWINDOW:
        return with([&](window_record& r) {
            r.visible = wparam != 0;
            stamp_window_event(r, 0);
        });
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // System keys also answer 0 without the default procedure, so its own handling of them
        // does not run.
        return with([&](window_record& r) { record_key_event(r, wparam, lparam, true); });
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return with([&](window_record& r) { record_key_event(r, wparam, lparam, false); });
    case WM_CHAR:
    case WM_IME_CHAR:
        return with([&](window_record& r) {
            // A wParam beyond 16 bits is no UTF-16 unit; it must not be cut to one.
            if (wparam <= 0xFFFF) {
                append_utf16_input(r, uint16_t(wparam));
            } else {
                // An out-of-range unit also discards any high surrogate still waiting for its low
                // half.
                r.pending_high_surrogate = 0;
            }
        });
    case WM_IME_STARTCOMPOSITION:
        return with([&](window_record& r) {
            r.composing = true;
            r.composition.clear();
            ++r.composition_revision;
            // The composition restarts empty with a new revision before the IME windows are
            // placed.
            place_ime_windows(r);
        });
    case WM_IME_ENDCOMPOSITION:
        return with([&](window_record& r) { end_composition(r); });
    case WM_MOUSEWHEEL:
        return with([&](window_record& r) { record_mouse_event(r, mouse_wheel_event, wparam, lparam); });
    case WM_CAPTURECHANGED:
        return with([&](window_record& r) {
            // Losing capture ends any custom-frame drag, so later mouse moves are not taken as
            // dragging.
            r.frame_dragging = false;
            r.frame_drag_code = 0;
            record_mouse_event(r, capture_lost_event, wparam, lparam);
        });
    case WM_DROPFILES:
        return with([&](window_record& r) { record_dropped_files(r, wparam); });
    case WM_TOUCH:
        return with([&](window_record& r) { record_touch_input(r, wparam, lparam); });
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
        return with([&](window_record& r) { record_pointer_message(r, message, wparam, lparam); });
    default:
        return false;
    }
}

} // namespace

host_lifecycle_block& host_lifecycle_events() {
    // A function-local static, created on first use and shared by every window.
    static host_lifecycle_block block;
    return block;
}

void PumpMessages() {
    MSG message{};
    // The cap bounds how long one call spends dispatching; messages beyond it wait for the next
    // call. The null window filter takes messages for every window of the thread.
    for (int dispatched = 0; dispatched < pump_message_limit; ++dispatched) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT handle_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    window_record* record = record_of(window);
    if (message == WM_UNICHAR) {
        // Answering 1 to UNICODE_NOCHAR tells the sender that the window accepts WM_UNICHAR.
        if (wparam == UNICODE_NOCHAR) {
            return 1;
        }
        if (record != nullptr) {
            // A full code point arrives at once, so any half-finished surrogate pair from WM_CHAR
            // is dropped.
            record->pending_high_surrogate = 0;
            // A wParam beyond 32 bits is no code point; it must not be cut to one.
            append_text_input(*record, uint32_t(std::min<WPARAM>(wparam, 0xFFFFFFFF)));
        }
        return 0;
    }
    LRESULT result = 0;
    // No message appears in two tables, so the first table that claims a message gives its final
    // answer.
    if (handle_process_wide(record, window, message, wparam, lparam, result) ||
        handle_default_unless_taken(record, window, message, wparam, lparam, result)) {
        return result;
    }
    // These answer 0 even when the window has no record.
    if (handle_with_record(record, window, message, wparam, lparam)) {
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace vuro
