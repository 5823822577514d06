/*
 * Keeps two process-wide tables: the points behind each open WM_TOUCH handle, and the type and pen
 * state of each known pointer id. touch_event stores points under a new handle and posts WM_TOUCH.
 * GetTouchInputInfo reads those points until the handle is erased, either by CloseTouchInputHandle
 * or, for messages still queued, by touch_window_forgotten. set_pointer_device and
 * forget_pointer_device maintain the pointer table that GetPointerType and GetPointerPenInfo read.
 */
#include "platform/pointer_input.h"

#include "platform/detail/events.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <algorithm>
#include <map>

namespace vuro::platform {

namespace detail {

namespace {

struct pointer_input_state {
    std::map<HTOUCHINPUT, std::vector<TOUCHINPUT>> open_touch_handles;
    std::map<UINT32, pointer_device> pointers;
};

pointer_input_state& pointer_inputs() {
    static pointer_input_state inputs;
    return inputs;
}

} // namespace

HTOUCHINPUT touch_event(HWND window, std::vector<TOUCHINPUT> points) {
    const HTOUCHINPUT handle = new_handle<HTOUCHINPUT>();
    // The count travels in wParam's low word, so it is capped at 0xFFFF: 70000 points post 65535,
    // yet all 70000 stay readable.
    const WPARAM count = WPARAM(std::min<size_t>(points.size(), 0xFFFF));
    pointer_inputs().open_touch_handles.emplace(handle, std::move(points));
    post_message(window, WM_TOUCH, count, reinterpret_cast<LPARAM>(handle));
    return handle;
}

// Touches for an unknown window, or for one not registered for touch, are dropped without making a
// handle.
void system_touch(HWND window, std::vector<TOUCHINPUT> points) {
    const window_object* target = find_window(window);
    if (target != nullptr && target->touch_registered) {
        touch_event(window, std::move(points));
    }
}

bool touch_handle_open(HTOUCHINPUT handle) {
    return pointer_inputs().open_touch_handles.contains(handle);
}

size_t open_touch_handle_count() {
    return pointer_inputs().open_touch_handles.size();
}

// WM_TOUCH messages still queued for the window will never be handled, so their handles are closed
// here. Handles already delivered stay open until they are closed.
void touch_window_forgotten(HWND window) {
    for (const queued_message& queued : state().queue) {
        if (queued.message.hwnd == window && queued.message.message == WM_TOUCH) {
            pointer_inputs().open_touch_handles.erase(reinterpret_cast<HTOUCHINPUT>(queued.message.lParam));
        }
    }
}

void set_pointer_device(UINT32 pointer_id, const pointer_device& device) {
    // A second call for the same id replaces the entry.
    pointer_inputs().pointers[pointer_id] = device;
}

void forget_pointer_device(UINT32 pointer_id) {
    pointer_inputs().pointers.erase(pointer_id);
}

} // namespace detail

using namespace detail;

BOOL GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int size_of_input) {
    if (call_fails("GetTouchInputInfo")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto& handles = pointer_inputs().open_touch_handles;
    const auto found = handles.find(handle);
    if (found == handles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reading does not close the handle, so the points can be read again. A count below the stored
    // number copies just the first points.
    if (inputs == nullptr || size_of_input != int(sizeof(TOUCHINPUT)) || count > found->second.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::copy_n(found->second.begin(), count, inputs);
    return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT handle) {
    note_call("CloseTouchInputHandle");
    // Closing the same handle twice fails the second time with ERROR_INVALID_HANDLE.
    if (pointer_inputs().open_touch_handles.erase(handle) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetPointerType(UINT32 pointer_id, POINTER_INPUT_TYPE* type) {
    const auto& pointers = pointer_inputs().pointers;
    const auto found = pointers.find(pointer_id);
    // Every failure, call_fails included, reports ERROR_INVALID_PARAMETER.
    if (call_fails("GetPointerType") || found == pointers.end() || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *type = found->second.type;
    return TRUE;
}

BOOL GetPointerPenInfo(UINT32 pointer_id, POINTER_PEN_INFO* info) {
    const auto& pointers = pointer_inputs().pointers;
    const auto found = pointers.find(pointer_id);
    if (call_fails("GetPointerPenInfo") || found == pointers.end() || found->second.type != PT_PEN ||
        info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *info = POINTER_PEN_INFO{};
    info->pointerInfo.pointerType = PT_PEN;
    info->pointerInfo.pointerId = pointer_id;
    info->penMask = found->second.pen_mask;
    info->pressure = found->second.pen_pressure;
    return TRUE;
}

} // namespace vuro::platform
