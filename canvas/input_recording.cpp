/*
 * Turns window messages for keys, mouse, pointer and touch into the event fields of a
 * window_record, stamping each event with stamp_window_event. A fresh key down also adds to the
 * per-key press counts that KeyPressed consumes. The pointer and touch paths write the current
 * pointer fields, stamp the event and, on a press, copy those fields into the press snapshot.
 * record_pointer_message and record_touch_input work out the device, pressure and coordinates
 * before writing. Mouse messages that the system made from pen or touch are dropped, so such a
 * contact is recorded only through its own path.
 */
#include "canvas/input_recording.h"

#include "platform/pointer_input.h"
#include "platform/user32.h"

#include <vector>

namespace vuro {

using namespace platform;

namespace {

// Event kinds stamped for key downs and key ups.
constexpr int64_t key_pressed_event = 100;
constexpr int64_t key_released_event = 101;

// The press counts stop here, so a uint8_t count never wraps round to 0.
constexpr uint8_t most_queued_presses = 255;

// The previous-state bit or a repeat count above 1.
constexpr LPARAM repeat_bits = 0x4000FFFE;

// Mouse messages that the system made from pen and touch input carry this in their extra info's
// upper 24 bits.
constexpr uint64_t synthesised_mouse_signature = 0xFF515700;

// Pressure scale: a press without a measured pressure reports this; other events report 0.
constexpr int64_t full_pressure = 1000;
// Pen pressure 0..1024 to the 0..1000 scale.
constexpr uint64_t largest_scaled_pen_pressure = 1'023'999;

// Bits of modifier_mask: shift 1, control 2, alt (VK_MENU) 4; any other key leaves the mask as it
// is.
int64_t modifier_bit(WPARAM virtual_key) {
    switch (virtual_key) {
    case VK_SHIFT:
        return 1;
    case VK_CONTROL:
        return 2;
    case VK_MENU:
        return 4;
    default:
        return 0;
    }
}

bool is_synthesised_mouse_message() {
    // The low byte is masked off before the comparison, so any value there matches.
    return (uint64_t(GetMessageExtraInfo()) & ~uint64_t(0xFF)) == synthesised_mouse_signature;
}

int64_t signed_high_word(WPARAM wparam) {
    // The wheel delta is the signed high word, e.g. a high word of 0xFF88 gives -120.
    return int64_t(SHORT(HIWORD(wparam)));
}

// Called after stamp_window_event, so press_sequence takes event_serial as it stands once this
// press has been stamped.
void copy_press_snapshot(window_record& record) {
    record.press_sequence = record.event_serial;
    record.press_id = record.pointer_id;
    record.press_type = record.pointer_type;
    record.press_pressure = record.pointer_pressure;
    record.press_client_x = record.pointer_client_x;
    record.press_client_y = record.pointer_client_y;
    record.press_x = record.pointer_x;
    record.press_y = record.pointer_y;
    record.press_captured = record.pointer_captured;
}

// A lost capture or a cancel always clears and a press always sets; any other kind asks the system
// whether this window holds the mouse capture now.
int64_t pointer_captured(const window_record& record, int64_t kind) {
    if (kind == capture_lost_event || kind == pointer_cancelled_event) {
        return 0;
    }
    if (kind == pointer_pressed_event) {
        return 1;
    }
    return GetCapture() == record.window ? 1 : 0;
}

// Every message other than down and up counts as a move.
int64_t pointer_kind(UINT message) {
    switch (message) {
    case WM_POINTERDOWN:
        return pointer_pressed_event;
    case WM_POINTERUP:
        return pointer_released_event;
    default:
        return pointer_moved_event;
    }
}

// The given pressure is kept when pen info can't be read or has no pressure. Otherwise 512 gives
// 512000 >> 10 = 500, and 1024 gives 1024000, which exceeds the bound and yields exactly 1000.
int64_t pen_pressure(UINT32 pointer_id, int64_t pressure) {
    POINTER_PEN_INFO pen{};
    if (!GetPointerPenInfo(pointer_id, &pen) || (pen.penMask & PEN_MASK_PRESSURE) == 0) {
        return pressure;
    }
    const uint64_t scaled = uint64_t(pen.pressure) * 1000;
    return scaled > largest_scaled_pen_pressure ? full_pressure : int64_t(scaled >> 10);
}

int64_t touch_kind(DWORD flags) {
    // A flag word with DOWN counts as a press even when UP is set too; neither flag means a move.
    if ((flags & TOUCHEVENTF_DOWN) != 0) {
        return pointer_pressed_event;
    }
    return (flags & TOUCHEVENTF_UP) != 0 ? pointer_released_event : pointer_moved_event;
}

void record_touch_point(window_record& record, const TOUCHINPUT& input) {
    ++record.touch_count;
    // TOUCHINPUT coordinates are in hundredths of a screen pixel; the division truncates to whole
    // pixels before the client mapping.
    const POINT screen{input.x / 100, input.y / 100};
    POINT client = screen;
    ScreenToClient(record.window, &client);
    const int64_t kind = touch_kind(input.dwFlags);
    record.pointer_type = touch_pointer;
    record.pointer_buttons = (input.dwFlags & TOUCHEVENTF_DOWN) != 0 ? 1 : 0;
    record.pointer_id = int64_t(input.dwID);
    record.pointer_pressure = kind == pointer_pressed_event ? full_pressure : 0;
    record.pointer_reserved = 0;
    record.pointer_wheel = 0;
    record.pointer_client_x = client.x;
    record.pointer_client_y = client.y;
    record.pointer_x = screen.x;
    record.pointer_y = screen.y;
    // Capture is set only on a press; touch moves and releases report 0 without asking the system.
    record.pointer_captured = kind == pointer_pressed_event ? 1 : 0;
    record.pointer_capture_lost = 0;
    record.pointer_cancelled = 0;
    stamp_window_event(record, kind);
    if (kind == pointer_pressed_event) {
        copy_press_snapshot(record);
    }
}

} // namespace

// The modifier mask changes before event_modifiers is copied from it, so a shift down reports
// shift among its own modifiers and a shift up does not.
void record_key_event(window_record& record, WPARAM virtual_key, LPARAM lparam, bool down) {
    record.event_code = int64_t(virtual_key);
    record.event_detail = int64_t(virtual_key);
    if (const int64_t bit = modifier_bit(virtual_key); bit != 0) {
        record.modifier_mask = down ? (record.modifier_mask | bit) : (record.modifier_mask & ~bit);
    }
    record.key_event_words[0] = 1;
    record.key_event_words[1] = 1;
    record.event_modifiers = record.modifier_mask;
    record.key_event_words[2] = 0;
    // An auto-repeat down is still stamped as a press but adds nothing to the press counts.
    record.event_repeat = (lparam & repeat_bits) != 0 ? 1 : 0;
    if (!down) {
        stamp_window_event(record, key_released_event);
        return;
    }
    // Codes above 255 would fall outside key_press_counts, so such keys are stamped without
    // counting.
    if (record.event_repeat == 0 && virtual_key <= 255) {
        uint8_t& count = record.key_press_counts[size_t(virtual_key)];
        if (count < most_queued_presses) {
            ++count;
        }
    }
    stamp_window_event(record, key_pressed_event);
}

void record_pointer_event(window_record& record, int64_t event_kind, int64_t pointer_id, int64_t pointer_type,
                          WPARAM wparam, LPARAM lparam, int64_t pressure, bool from_pointer_message) {
    // A mouse-type event from pointer_moved_event through mouse_wheel_event that the system
    // synthesised returns before any field changes.
    if (pointer_type == mouse_pointer && event_kind >= pointer_moved_event &&
        event_kind <= mouse_wheel_event && is_synthesised_mouse_message()) {
        return;
    }
    record.pointer_id = pointer_id;
    record.pointer_type = pointer_type;
    // Pointer messages carry the button bits in bits 16..20 of wparam; mouse messages carry them
    // in its low word.
    record.pointer_buttons = from_pointer_message ? int64_t((wparam >> 16) & 0x1F) : int64_t(wparam & 0xFFFF);
    // -1 means no pressure was supplied: a press takes full_pressure and anything else 0.
    if (pressure == -1) {
        pressure = event_kind == pointer_pressed_event ? full_pressure : 0;
    }
    record.pointer_pressure = pressure;
    record.pointer_reserved = 0;
    record.pointer_wheel = event_kind == mouse_wheel_event ? signed_high_word(wparam) : 0;
    // pointer_x and pointer_y keep the raw lparam point, which is a client point for plain mouse
    // messages and a screen point otherwise.
    record.pointer_x = GET_X_LPARAM(lparam);
    record.pointer_y = GET_Y_LPARAM(lparam);
    POINT client{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // Pointer messages and the wheel carry a screen point; the other mouse messages a client point.
    if (from_pointer_message || event_kind == mouse_wheel_event) {
        ScreenToClient(record.window, &client);
    }
    record.pointer_client_x = client.x;
    record.pointer_client_y = client.y;
    record.pointer_captured = pointer_captured(record, event_kind);
    record.pointer_capture_lost = event_kind == capture_lost_event ? 1 : 0;
    record.pointer_cancelled = event_kind == pointer_cancelled_event ? 1 : 0;
    stamp_window_event(record, event_kind);
    if (event_kind == pointer_pressed_event) {
        copy_press_snapshot(record);
    }
}

void record_touch_input(window_record& record, WPARAM wparam, LPARAM lparam) {
    const HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(lparam);
    // The low word is the number of contacts; each contact is recorded in order as its own stamped
    // event.
    const UINT count = LOWORD(wparam);
    std::vector<TOUCHINPUT> inputs(count, TOUCHINPUT{});
    if (count > 0 && GetTouchInputInfo(handle, count, inputs.data(), int(sizeof(TOUCHINPUT)))) {
        for (const TOUCHINPUT& input : inputs) {
            record_touch_point(record, input);
        }
    }
    // The handle is closed on every path, including a count of 0 and a failed read.
    CloseTouchInputHandle(handle);
}

void record_pointer_message(window_record& record, UINT message, WPARAM wparam, LPARAM lparam) {
    const UINT32 pointer_id = LOWORD(wparam);
    POINTER_INPUT_TYPE type = 0;
    // When the pointer type can't be read, nothing is recorded.
    if (!GetPointerType(pointer_id, &type)) {
        return;
    }
    const int64_t kind = pointer_kind(message);
    // The starting pressure for every device; only pens replace it with a measured value.
    const int64_t pressure = kind == pointer_pressed_event ? full_pressure : 0;
    switch (type) {
    case PT_MOUSE:
        record_pointer_event(record, kind, pointer_id, mouse_pointer, wparam, lparam, pressure, true);
        break;
    case PT_TOUCH:
        record_pointer_event(record, kind, pointer_id, touch_pointer, wparam, lparam, pressure, true);
        break;
    case PT_PEN:
        record_pointer_event(record, kind, pointer_id, pen_pointer, wparam, lparam,
                             pen_pressure(pointer_id, pressure), true);
        break;
    // Pointer types other than mouse, touch and pen are ignored.
    default:
        break;
    }
}

} // namespace vuro
