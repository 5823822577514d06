/*
 * Gives windows the default answers of the real platform's DefWindowProcW. An answer a test
 * planned for a message comes first, for any handle, and the call is logged. After that an unknown
 * window gets 0. The frame, cursor, paint and system-command work goes to the helpers below.
 * Closing chains through messages the program's own procedure sees on the way: Alt+F4 becomes
 * SC_CLOSE, which becomes WM_CLOSE, which destroys the window.
 */
#include "platform/detail/pointer_confinement.h"
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/gdi32.h"
#include "platform/user32.h"

namespace vuro::platform {

using namespace detail;

namespace {

// Worked example: client origin (100,50), size 200x100, top inset 30. The point (150,30) is above
// the client area, so it gives HTCAPTION. The point (95,60) is inside the frame but beside the
// client area, so it gives HTBORDER. Sums are formed in 64 bits so that no edge overflows.
LRESULT default_hit_test(const window_object& window, LPARAM lparam) {
    const int64_t x = GET_X_LPARAM(lparam);
    const int64_t y = GET_Y_LPARAM(lparam);
    const RECT insets = frame_insets(window.style, window.ex_style);
    const int64_t left = window.client_origin.x;
    const int64_t top = window.client_origin.y;
    const bool in_client =
        x >= left && x < left + window.client_size.cx && y >= top && y < top + window.client_size.cy;
    if (in_client) {
        return HTCLIENT;
    }
    const bool in_window = x >= left - insets.left && x < left + window.client_size.cx + insets.right &&
                           y >= top - insets.top && y < top + window.client_size.cy + insets.bottom;
    if (!in_window) {
        return HTNOWHERE;
    }
    return y < top ? HTCAPTION : HTBORDER;
}

// The default hit test never answers any of these sizing codes.
LPCSTR non_client_cursor(LRESULT hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
        return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return IDC_SIZENESW;
    default:
        return IDC_ARROW;
    }
}

// The class cursor over the client area, the sizing cursors over the borders, the arrow elsewhere; a
// class without a cursor leaves the client area's cursor to the program.
LRESULT default_set_cursor(const window_object& window, LPARAM lparam) {
    // Sign-extends the low word, so a negative hit code stays negative and gets the arrow.
    const LRESULT hit = SHORT(LOWORD(uint64_t(lparam)));
    if (hit != HTCLIENT) {
        SetCursor(LoadCursorA(nullptr, non_client_cursor(hit)));
        return TRUE;
    }
    if (window.class_cursor == nullptr) {
        return FALSE;
    }
    SetCursor(window.class_cursor);
    return TRUE;
}

LRESULT default_paint(HWND handle, window_object& window) {
    // Cleared before erasing, so that a repaint asked for during the erase is kept.
    window.needs_paint = false;
    HDC dc = GetDC(handle);
    SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(handle, dc);
    return 0;
}

LRESULT default_system_command(HWND handle, WPARAM command) {
    // The low four bits of a system command are masked off before it is matched.
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        SendMessageW(handle, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        ShowWindow(handle, SW_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        ShowWindow(handle, SW_MAXIMIZE);
        break;
    case SC_RESTORE:
        ShowWindow(handle, SW_RESTORE);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    test_overrides& overrides = state().overrides;
    if (const auto planned = overrides.default_answers.find(message);
        planned != overrides.default_answers.end()) {
        overrides.default_answered_calls.push_back(MSG{handle, message, wparam, lparam, 0, {}});
        return planned->second;
    }
    window_object* window = find_window(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_NCCREATE:
        // TRUE lets the window's creation go on.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(handle);
        return 0;
    case WM_NCHITTEST:
        return default_hit_test(*window, lparam);
    case WM_SETCURSOR:
        return default_set_cursor(*window, lparam);
    case WM_ERASEBKGND:
        // The background brush is not painted: an OpenGL window's pixels are its context's.
        return window->class_background != nullptr ? 1 : 0;
    case WM_PAINT:
        return default_paint(handle, *window);
    case WM_SYSKEYDOWN:
        // The bit tells that Alt was held, which separates Alt+F4 from a plain F4.
        if (wparam == WPARAM(VK_F4) && (lparam & KF_ALTDOWN_BIT) != 0) {
            SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        return default_system_command(handle, wparam);
    case WM_CANCELMODE:
        // Only the window that holds the capture gives it up.
        if (GetCapture() == handle) {
            ReleaseCapture();
        }
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_INPUT:
        // The handle is released here, since a message that reaches the default procedure is read
        // by no one else.
        release_raw_input(reinterpret_cast<HRAWINPUT>(lparam));
        return 0;
    default:
        return 0;
    }
}

} // namespace vuro::platform
