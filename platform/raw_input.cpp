/*
 * Keeps raw input registrations, one per usage page and usage, and the records behind open
 * WM_INPUT handles. RegisterRawInputDevices checks every entry before changing any, then calls
 * update_relative_mouse. raw_mouse_motion_event turns motion into a relative mouse record for the
 * registered target. raw_input_event stores that record under a new handle and posts WM_INPUT.
 * GetRawInputData copies from a record until release_raw_input drops it or the record limit evicts
 * it.
 */
#include "platform/raw_input.h"

#include "platform/detail/events.h"
#include "platform/detail/pointer_confinement.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <cstring>
#include <deque>
#include <map>
#include <utility>

namespace vuro::platform {

namespace detail {

namespace {

// Records a window procedure never handed to the default procedure are dropped, oldest first, beyond this.
constexpr size_t open_record_limit = 1024;

// record_order holds the same handles as records, in creation order, so the oldest can be evicted.
// mouse_device is made once and shared by every mouse record.
struct raw_input_state {
    std::map<std::pair<USHORT, USHORT>, RAWINPUTDEVICE> registrations; // by usage page and usage
    std::map<HRAWINPUT, RAWINPUT> records;
    std::deque<HRAWINPUT> record_order;
    HANDLE mouse_device = nullptr;
};

raw_input_state& raw_inputs() {
    static raw_input_state instance;
    return instance;
}

constexpr std::pair<USHORT, USHORT> generic_mouse{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE};

// A keyboard record is the 24-byte header plus the 16-byte keyboard part, 40 bytes; any other
// record is the whole 48-byte RAWINPUT.
DWORD record_size(DWORD type) {
    return type == RIM_TYPEKEYBOARD ? DWORD(sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD))
                                    : DWORD(sizeof(RAWINPUT));
}

// The process counts as in the foreground when the foreground window is one of its known windows.
bool process_in_foreground() {
    return find_window(state().foreground) != nullptr;
}

// The error a device entry is refused with, or ERROR_SUCCESS.
DWORD check_device(const RAWINPUTDEVICE& device) {
    // Only RIDEV_REMOVE and RIDEV_INPUTSINK are allowed. A removal takes neither a sink nor a
    // target, and a sink needs a target, so RIDEV_INPUTSINK with a null hwndTarget gives
    // ERROR_INVALID_PARAMETER.
    if ((device.dwFlags & ~(RIDEV_REMOVE | RIDEV_INPUTSINK)) != 0) {
        return ERROR_INVALID_FLAGS;
    }
    const bool removes = (device.dwFlags & RIDEV_REMOVE) != 0;
    const bool sinks = (device.dwFlags & RIDEV_INPUTSINK) != 0;
    if ((removes && (sinks || device.hwndTarget != nullptr)) || (sinks && device.hwndTarget == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (device.hwndTarget != nullptr && find_window(device.hwndTarget) == nullptr) {
        return ERROR_INVALID_WINDOW_HANDLE;
    }
    return ERROR_SUCCESS;
}

} // namespace

bool raw_mouse_registered() {
    return raw_inputs().registrations.contains(generic_mouse);
}

std::vector<RAWINPUTDEVICE> raw_input_registrations() {
    std::vector<RAWINPUTDEVICE> devices;
    for (const auto& [usage, device] : raw_inputs().registrations) {
        devices.push_back(device);
    }
    return devices;
}

HRAWINPUT raw_input_event(HWND window, WPARAM code, RAWINPUT record) {
    raw_input_state& inputs = raw_inputs();
    // Set here so that GetRawInputData knows how many bytes to copy and the record repeats the
    // message's wParam.
    record.header.dwSize = record_size(record.header.dwType);
    record.header.wParam = code;
    const HRAWINPUT handle = new_handle<HRAWINPUT>();
    inputs.records.emplace(handle, record);
    inputs.record_order.push_back(handle);
    // Past 1024 open records the oldest is dropped, even if its WM_INPUT is still queued.
    // GetRawInputData on that handle then fails with ERROR_INVALID_HANDLE.
    while (inputs.record_order.size() > open_record_limit) {
        inputs.records.erase(inputs.record_order.front());
        inputs.record_order.pop_front();
    }
    post_message(window, WM_INPUT, code, reinterpret_cast<LPARAM>(handle));
    return handle;
}

void raw_mouse_motion_event(LONG dx, LONG dy) {
    raw_input_state& inputs = raw_inputs();
    const auto registered = inputs.registrations.find(generic_mouse);
    if (registered == inputs.registrations.end()) {
        return;
    }
    const RAWINPUTDEVICE& device = registered->second;
    // Without a registered target the record goes to the focus window. In the background it is
    // sent only with RIDEV_INPUTSINK, and then it is marked RIM_INPUTSINK.
    const HWND target = device.hwndTarget != nullptr ? device.hwndTarget : state().focus;
    const bool foreground = process_in_foreground();
    if (find_window(target) == nullptr || (!foreground && (device.dwFlags & RIDEV_INPUTSINK) == 0)) {
        return;
    }
    if (inputs.mouse_device == nullptr) {
        inputs.mouse_device = new_handle<HANDLE>();
    }
    RAWINPUT record{};
    record.header.dwType = RIM_TYPEMOUSE;
    record.header.hDevice = inputs.mouse_device;
    record.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
    record.data.mouse.lLastX = dx;
    record.data.mouse.lLastY = dy;
    raw_input_event(target, foreground ? RIM_INPUT : RIM_INPUTSINK, record);
}

void release_raw_input(HRAWINPUT input) {
    raw_input_state& inputs = raw_inputs();
    // An unknown or already evicted handle is ignored.
    if (inputs.records.erase(input) != 0) {
        std::erase(inputs.record_order, input);
    }
}

size_t open_raw_input_count() {
    return raw_inputs().records.size();
}

} // namespace detail

using namespace detail;

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
    if (call_fails("RegisterRawInputDevices")) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (devices == nullptr || count == 0 || size != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // All entries are checked before any is applied, so one bad entry leaves the registrations
    // unchanged.
    for (UINT i = 0; i < count; ++i) {
        if (const DWORD error = check_device(devices[i]); error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
    }
    auto& registrations = raw_inputs().registrations;
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& device = devices[i];
        const std::pair usage{device.usUsagePage, device.usUsage};
        // Removing an unregistered usage does nothing; registering a usage again replaces its
        // entry.
        if ((device.dwFlags & RIDEV_REMOVE) != 0) {
            registrations.erase(usage);
        } else {
            registrations[usage] = device;
        }
    }
    update_relative_mouse();
    return TRUE;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, UINT* size, UINT header_size) {
    constexpr UINT failed = UINT(-1);
    if (call_fails("GetRawInputData")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed;
    }
    if (size == nullptr || header_size != sizeof(RAWINPUTHEADER) ||
        (command != RID_INPUT && command != RID_HEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return failed;
    }
    const auto& records = raw_inputs().records;
    const auto found = records.find(input);
    if (found == records.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed;
    }
    // RID_HEADER needs 24 bytes; RID_INPUT needs the record's own size, 40 for a keyboard record
    // and 48 for a mouse record.
    const UINT needed =
        command == RID_HEADER ? UINT(sizeof(RAWINPUTHEADER)) : UINT(found->second.header.dwSize);
    // With no buffer only the size is reported. The handle stays open either way, since reading
    // never releases it.
    if (data == nullptr) {
        *size = needed;
        return 0;
    }
    // On a short buffer *size is left as it was.
    if (*size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return failed;
    }
    std::memcpy(data, &found->second, needed);
    return needed;
}

} // namespace vuro::platform
