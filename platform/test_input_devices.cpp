/*
 * Builds touch points and pointer messages for tests and forwards touch, pointer-device and
 * input-method simulation to the internal event functions. Pointer devices are stored per id, so
 * each set_pointer_type or set_pen_state replaces whatever that id held before. Text for the input
 * method is converted from UTF-8 with the lenient conversion before it is handed on.
 */
#include "platform/test_input_devices.h"

#include "platform/detail/events.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/windows.h"
#include "platform/user32.h"

namespace vuro::platform::test {

using namespace detail;

TOUCHINPUT touch_point(DWORD id, DWORD flags, LONG x_hundredths, LONG y_hundredths) {
    // Value-initialised, so every field other than position, id and flags reads 0.
    TOUCHINPUT point{};
    point.x = x_hundredths;
    point.y = y_hundredths;
    point.dwID = id;
    point.dwFlags = flags;
    return point;
}

HTOUCHINPUT touch(HWND window, const std::vector<TOUCHINPUT>& points) {
    return touch_event(window, points);
}

bool touch_handle_open(HTOUCHINPUT handle) {
    return detail::touch_handle_open(handle);
}

size_t open_touch_handles() {
    return open_touch_handle_count();
}

void set_pointer_type(UINT32 pointer_id, POINTER_INPUT_TYPE type) {
    // A type set this way carries no pen buttons and a pressure of 0, even when the type is
    // PT_PEN.
    set_pointer_device(pointer_id, pointer_device{type, PEN_MASK_NONE, 0});
}

void set_pen_state(UINT32 pointer_id, UINT32 pen_mask, UINT32 pressure) {
    // Example: set_pen_state(3, mask, 512) makes id 3 a pen reporting that mask and a pressure of
    // 512.
    set_pointer_device(pointer_id, pointer_device{PT_PEN, pen_mask, pressure});
}

void forget_pointer(UINT32 pointer_id) {
    forget_pointer_device(pointer_id);
}

void pointer_message(HWND window, UINT message, UINT32 pointer_id, int screen_x, int screen_y,
                     DWORD pointer_flags) {
    // Only the low 16 bits of the id, the flags and each coordinate are kept; for example, id
    // 70000 arrives as 4464, and a negative coordinate keeps only its low 16-bit pattern.
    post_message(window, message, MAKEWPARAM(WORD(pointer_id), WORD(pointer_flags)),
                 MAKELPARAM(WORD(screen_x), WORD(screen_y)));
}

void compose(HWND window, std::string_view utf8) {
    // The lenient conversion lets any UTF-8 input, even malformed input, produce units for the
    // composition.
    composition_event(window, utf8_to_utf16_lenient(utf8));
}

void commit_text(HWND window, std::string_view utf8) {
    typed_text_event(window, utf8_to_utf16_lenient(utf8));
}

void set_composition_units(HWND window, LPARAM kind, std::u16string_view units) {
    // Nothing is converted here, so lone surrogates reach ImmGetCompositionStringW as given.
    set_composition_string(window, kind, units);
}

size_t pending_composition_results() {
    return detail::pending_composition_results();
}

std::optional<COMPOSITIONFORM> composition_window(HWND window) {
    return input_method_windows_of(window).composition;
}

std::optional<CANDIDATEFORM> candidate_window(HWND window) {
    return input_method_windows_of(window).candidate;
}

} // namespace vuro::platform::test
