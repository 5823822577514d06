#pragma once

// The clipboard's part in a window's destruction, and its view of the window system's clipboard;
// internal to platform/.

#include "platform/win32_types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vuro::platform::detail {

// Before WM_DESTROY: an owner that still has formats to render gets WM_RENDERALLFORMATS.
void clipboard_owner_destroying(HWND window);
// The window is gone: a clipboard it held open is closed, and the formats it never rendered are dropped
// with its ownership.
void clipboard_window_forgotten(HWND window);

// What the window system asks of the clipboard for other clients: the UTF-8 text of CF_UNICODETEXT,
// rendered by its owner first when it is on offer for rendering (nullopt when there is none, or while the
// clipboard is open in this process and its text was changed since it was opened), and the news
// that another client took the clipboard (its owner gets WM_DESTROYCLIPBOARD at once, or at the next
// clipboard call while the clipboard is open in this process).
std::optional<std::string> clipboard_text_for_window_system();
void clipboard_taken_by_other_client();

// Another application put text on the window system's clipboard (what its EmptyClipboard and
// SetClipboardData do); false while the clipboard is open in this process. Unless noticed, the process
// learns of it only at its next clipboard call.
bool clipboard_taken_by_other_application(std::string_view utf8, bool noticed);
// Another application reads a format: one on offer for rendering is rendered by its owner first. The
// text of CF_UNICODETEXT, or nullopt when the format holds nothing (or the clipboard is open here).
std::optional<std::string> clipboard_read_by_other_application(UINT format);
// What the window system's clipboard holds now, the WM_RENDERFORMAT messages sent so far, and the
// transfers to other clients still running.
std::string system_clipboard_text();
uint64_t clipboard_render_requests();
size_t system_clipboard_transfers();
// Whether the block is the memory of one of the clipboard's formats.
bool clipboard_holds(HANDLE memory);
// The test interface's view and control of the clipboard.
void set_clipboard_owner(HWND window);
std::optional<HWND> clipboard_opened_by();

} // namespace vuro::platform::detail
