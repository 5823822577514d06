#pragma once

// Shell, terminal-services and window-attribute calls of the Win32-shaped layer.

#include "platform/win32_types.h"

namespace vuro::platform {

// Files dropped onto a window arrive as WM_DROPFILES only when the window accepts them.
void DragAcceptFiles(HWND window, BOOL accept);

// Session-change notifications (WM_WTSSESSION_CHANGE).
constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;
constexpr DWORD NOTIFY_FOR_ALL_SESSIONS = 1;
BOOL WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND window);

// Window attributes of "DwmSetWindowAttribute" (exported by the "dwmapi.dll" module).
constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE_BEFORE_20H1 = 19;
constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
constexpr DWORD DWMWA_BORDER_COLOR = 34;
constexpr DWORD DWMWA_CAPTION_COLOR = 35;
constexpr DWORD DWMWA_TEXT_COLOR = 36;
using PFNDWMSETWINDOWATTRIBUTE = HRESULT (*)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_HANDLE = HRESULT(0x80070006u);

} // namespace vuro::platform
