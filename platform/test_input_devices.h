#pragma once

// The test interface's touch, pen and input-method part, for tests only: touch points behind a WM_TOUCH
// message, the pointers the window system knows, a window's composition as the input method would
// change it, and where the input method was asked to show its windows.

#include "platform/imm32.h"
#include "platform/pointer_input.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuro::platform::test {

// ---- Touch -----------------------------------------------------------------------------------------

// A touch point at a screen position in hundredths of a pixel.
TOUCHINPUT touch_point(DWORD id, DWORD flags, LONG x_hundredths, LONG y_hundredths);
// Queues WM_TOUCH for the window with the points (the count in the low word of wParam), whether or not the
// window is registered for touch; returns the handle, which stays readable until CloseTouchInputHandle.
HTOUCHINPUT touch(HWND window, const std::vector<TOUCHINPUT>& points);
bool touch_handle_open(HTOUCHINPUT handle);
// Touch handles not yet closed, over all windows.
size_t open_touch_handles();

// ---- Pointers ----------------------------------------------------------------------------------------

// What GetPointerType reports for the id from now on (a pen has no pressure until set_pen_pressure).
void set_pointer_type(UINT32 pointer_id, POINTER_INPUT_TYPE type);
// Makes the id a pen whose GetPointerPenInfo reports the mask and pressure (0..1024).
void set_pen_state(UINT32 pointer_id, UINT32 pen_mask, UINT32 pressure);
// The id is unknown again.
void forget_pointer(UINT32 pointer_id);
// Queues WM_POINTERDOWN, WM_POINTERUP or WM_POINTERUPDATE for the id at a screen point, with the pointer
// flags in the high word of wParam.
void pointer_message(HWND window, UINT message, UINT32 pointer_id, int screen_x, int screen_y,
                     DWORD pointer_flags = 0);

// ---- Input method ------------------------------------------------------------------------------------

// The input method shows a composition: the first one opens it (WM_IME_STARTCOMPOSITION), each one is a
// WM_IME_COMPOSITION with GCS_COMPSTR, and an empty one cancels it (WM_IME_ENDCOMPOSITION).
void compose(HWND window, std::string_view utf8);
// The input method commits text: with a composition open, the result string (WM_IME_COMPOSITION with
// GCS_RESULTSTR, then WM_IME_ENDCOMPOSITION), which ImmGetCompositionStringW reads once the program has taken
// that message from the queue; otherwise typed characters.
void commit_text(HWND window, std::string_view utf8);
// Sets what ImmGetCompositionStringW reads for GCS_COMPSTR or GCS_RESULTSTR, unit by unit (lone
// surrogates included), without any message.
void set_composition_units(HWND window, LPARAM kind, std::u16string_view units);
// Committed texts whose result message (WM_IME_COMPOSITION with GCS_RESULTSTR) the program has not yet
// taken from the queue, over all windows; taking the message makes its text the result string.
size_t pending_composition_results();

// Where ImmSetCompositionWindow and ImmSetCandidateWindow last placed the input method's windows.
std::optional<COMPOSITIONFORM> composition_window(HWND window);
std::optional<CANDIDATEFORM> candidate_window(HWND window);

} // namespace vuro::platform::test
