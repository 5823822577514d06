#pragma once

// The clipboard of the Win32-shaped layer. Unicode text (CF_UNICODETEXT) is shared with the window
// system's clipboard; every other format stays inside the process. A format announced with a null handle
// is rendered on demand: its owner gets WM_RENDERFORMAT when the data is asked for, and
// WM_RENDERALLFORMATS before it is destroyed.

#include "platform/global_memory.h"
#include "platform/win32_types.h"

namespace vuro::platform {

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Fails (ERROR_ACCESS_DENIED) while another window has the clipboard open. A null window opens it for
// the process without a window: EmptyClipboard then leaves it without an owner.
BOOL OpenClipboard(HWND window);
// Offers the Unicode text to the window system when EmptyClipboard or setting CF_UNICODETEXT changed it
// since OpenClipboard.
BOOL CloseClipboard();
// Frees every format; the previous owner gets WM_DESTROYCLIPBOARD, the opening window becomes the owner.
BOOL EmptyClipboard();
// The clipboard takes the global memory block (GlobalFree then refuses it) and frees it when the format is
// replaced or emptied; a block it already holds under another format is refused (ERROR_INVALID_HANDLE). A
// null block announces the format for rendering on demand and returns null with ERROR_SUCCESS.
// Works while the clipboard is open, and for the format being rendered during WM_RENDERFORMAT.
HANDLE SetClipboardData(UINT format, HANDLE memory);
// The clipboard's own block (which stays the clipboard's); a format offered for rendering on demand is
// rendered first. Needs the clipboard open.
HANDLE GetClipboardData(UINT format);
// The window of this process that owns the clipboard; null when none does.
HWND GetClipboardOwner();
BOOL IsClipboardFormatAvailable(UINT format);

} // namespace vuro::platform
