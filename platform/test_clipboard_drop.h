#pragma once

// The test interface's clipboard, global memory and dropped files, for tests only: another application
// copying or pasting, the clipboard owner, the global memory blocks alive, and files dropped onto a
// window. Faults: "OpenClipboard", "EmptyClipboard", "SetClipboardData", "GlobalAlloc", "DragQueryFileW"
// (see test_interface.h).

#include "platform/clipboard.h"
#include "platform/dropped_files.h"
#include "platform/global_memory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuro::platform::test {

// ---- Clipboard -------------------------------------------------------------------------------------

// Another application copies text: the window system's clipboard holds it, the process's clipboard owner
// gets WM_DESTROYCLIPBOARD (sent at once) and loses the clipboard. False, and nothing happens, while the
// clipboard is open in this process.
bool copy_by_other_application(std::string_view utf8);
// The same, but the process is not told: the layer notices at its next clipboard call, which then sends
// WM_DESTROYCLIPBOARD (as where the window system is not X11).
bool copy_by_other_application_unnoticed(std::string_view utf8);
// Another application pastes a format: one on offer for rendering on demand gets WM_RENDERFORMAT (sent at
// once) first. The UTF-8 text of CF_UNICODETEXT (the bytes of any other format), or nullopt when the
// format holds nothing or the clipboard is open in this process.
std::optional<std::string> paste_by_other_application(UINT format = CF_UNICODETEXT);
// What the window system's clipboard holds now (UTF-8).
std::string system_clipboard_text();
// WM_RENDERFORMAT messages the layer has sent since the process started.
uint64_t render_requests_sent();
// Transfers of large texts to other X clients that are still running (0 where the window system is not
// X11).
size_t clipboard_transfers_running();
// What GetClipboardOwner reports from now on; no message is sent and no format changes.
void set_clipboard_owner(HWND window);
// The window that has the clipboard open; nullopt when it is closed (a null window when it was opened
// without one).
std::optional<HWND> clipboard_opened_by();

// ---- Global memory ----------------------------------------------------------------------------------

// Blocks allocated by GlobalAlloc and not yet freed (the clipboard's own among them).
size_t live_global_memory_blocks();
bool global_memory_live(HGLOBAL memory);

// ---- Dropped files ----------------------------------------------------------------------------------

// Files dropped onto the window: WM_DROPFILES is queued with a new drop handle, which DragQueryFileW
// reads until DragFinish. Null, and nothing queued, when the window does not accept files.
HDROP drop_files(HWND window, const std::vector<std::string>& utf8_paths);
// The same with paths given unit by unit (lone surrogates and any length included).
HDROP drop_files_utf16(HWND window, std::vector<std::u16string> paths);
bool drop_handle_open(HDROP drop);
// Drops the window system has begun to report and not yet completed.
size_t window_system_drops_in_progress();

} // namespace vuro::platform::test
