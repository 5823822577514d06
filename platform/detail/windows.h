#pragma once

// Helpers of the common window code shared by its files; internal to platform/.

#include "platform/detail/state.h"

#include <string>

namespace vuro::platform::detail {

// The class registered under a name (compared without regard to ASCII case) or an atom.
const window_class* find_class(LPCWSTR name_or_atom);

// The length of a null-terminated UTF-16 string.
size_t utf16_length(LPCWSTR text);
std::string utf16_to_utf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string utf8_to_utf16_lenient(std::string_view text);

// Changes the window's visibility and sends what the real platform sends (WM_SHOWWINDOW, activation).
void set_window_visible(window_object& window, bool visible, bool activate_it);
// Releases the window's device contexts and drops its queued messages.
void forget_window(window_object& window);

// Asks the window system to capture the mouse, or to let it go.
void capture_in_window_system(bool captured);

// Frame thickness of a window style: what AdjustWindowRectEx adds around the client area.
RECT frame_insets(DWORD style, DWORD ex_style);

// The client origin nearest the asked one at which a window of the client size and style has its whole
// rectangle, frame included, within the signed 32-bit range.
POINT client_origin_in_range(int64_t x, int64_t y, SIZE client_size, DWORD style, DWORD ex_style);

// The monitor handle of a display index; the same index always gives the same handle.
HMONITOR monitor_for_display(int index);

// The largest window the platform creates, frame included.
SIZE max_window_size();

} // namespace vuro::platform::detail
