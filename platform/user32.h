#pragma once

// Window manager calls of the Win32-shaped layer: classes, windows, the message queue, activation,
// capture, key and cursor state, DPI and monitors, touch registration.

#include "platform/win32_constants.h"
#include "platform/win32_types.h"

namespace vuro::platform {

// Window classes.
ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);

// Windows. Creation sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE to the window procedure;
// destruction sends WM_DESTROY and WM_NCDESTROY.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);

// Messages. PeekMessageW first turns pending window-system events into queued messages, then hands out
// the queue in order.
BOOL PeekMessageW(MSG* message, HWND window, UINT filter_min, UINT filter_max, UINT remove);
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LPARAM GetMessageExtraInfo();

// Activation and keyboard focus.
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetFocus();
HWND GetActiveWindow();

// Mouse capture.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// Key, button and cursor state.
SHORT GetAsyncKeyState(int virtual_key);
BOOL GetCursorPos(POINT* point);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);

// Display.
int GetSystemMetrics(int index);
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
UINT GetDpiForWindow(HWND window);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);

// The awareness contexts of SetProcessDpiAwarenessContext.
inline DPI_AWARENESS_CONTEXT dpi_awareness_context(intptr_t value) {
    return reinterpret_cast<DPI_AWARENESS_CONTEXT>(value);
}
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE = dpi_awareness_context(-1);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_SYSTEM_AWARE = dpi_awareness_context(-2);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE = dpi_awareness_context(-3);
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 = dpi_awareness_context(-4);

// Touch registration.
constexpr ULONG TWF_FINETOUCH = 0x00000001;
constexpr ULONG TWF_WANTPALM = 0x00000002;
BOOL RegisterTouchWindow(HWND window, ULONG flags);
BOOL UnregisterTouchWindow(HWND window);

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD error);

} // namespace vuro::platform
