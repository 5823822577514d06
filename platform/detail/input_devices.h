#pragma once

// The layer's touch, pointer and input-method state: touch points behind WM_TOUCH handles, the pointers
// the window system knows, and each window's input context. Backends and the test interface call these;
// internal to platform/.

#include "platform/imm32.h"
#include "platform/pointer_input.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuro::platform::detail {

// Posts WM_TOUCH for the points; the handle stays readable until CloseTouchInputHandle.
HTOUCHINPUT touch_event(HWND window, std::vector<TOUCHINPUT> points);
// The window system reported touch points on the window: WM_TOUCH while the window is registered with
// RegisterTouchWindow, nothing otherwise.
void system_touch(HWND window, std::vector<TOUCHINPUT> points);
bool touch_handle_open(HTOUCHINPUT handle);
size_t open_touch_handle_count();
// The window is going: the handles of its queued WM_TOUCH messages, which no one will read, are closed.
void touch_window_forgotten(HWND window);

struct pointer_device {
    POINTER_INPUT_TYPE type = PT_POINTER;
    UINT32 pen_mask = PEN_MASK_NONE;
    UINT32 pen_pressure = 0;
};
void set_pointer_device(UINT32 pointer_id, const pointer_device& device);
void forget_pointer_device(UINT32 pointer_id);

// The input method changed the window's composition: the first non-empty composition opens it
// (WM_IME_STARTCOMPOSITION), each change is a WM_IME_COMPOSITION with GCS_COMPSTR, and an empty one
// closes it (WM_IME_ENDCOMPOSITION).
void composition_event(HWND window, std::u16string_view composition);
// Text the window system typed: with a composition open it is the composition's result
// (WM_IME_COMPOSITION with GCS_RESULTSTR, then WM_IME_ENDCOMPOSITION); otherwise WM_CHAR per unit. The result
// waits with its message and becomes the window's result string when the message is taken from the queue.
void typed_text_event(HWND window, std::u16string_view units);
// The program took the oldest result message of the window from the queue.
void composition_result_taken(HWND window);
// Results whose message the program has not yet taken, over all windows.
size_t pending_composition_results();
// The string ImmGetCompositionStringW reads for the window (GCS_COMPSTR or GCS_RESULTSTR).
void set_composition_string(HWND window, LPARAM kind, std::u16string_view units);

struct input_method_windows {
    std::optional<COMPOSITIONFORM> composition;
    std::optional<CANDIDATEFORM> candidate;
};
input_method_windows input_method_windows_of(HWND window);

// The focus is leaving the window: the input method drops a composition it had open there (SDL hands
// the input method's cancel to no window once the focus is gone), and the window hears
// WM_IME_ENDCOMPOSITION. Results already committed still reach it.
void input_method_focus_lost(HWND window);

// The window is going, and its input context with it.
void input_method_window_forgotten(HWND window);

} // namespace vuro::platform::detail
