#pragma once

// The basic types of the Win32-shaped platform layer: integer widths, opaque handles and the plain
// structures the calls exchange. The widths are those of 64-bit Windows, so that message parameters,
// results and packed words behave as the runtime expects.

#include <cstddef>
#include <cstdint>

namespace vuro::platform {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int32_t;
using ATOM = uint16_t;
using HRESULT = int32_t;
using WCHAR = char16_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using UINT_PTR = uint64_t;
using LONG_PTR = int64_t;
using ULONG_PTR = uint64_t;
using LPCSTR = const char*;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPVOID = void*;
using LPCVOID = const void*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Opaque handles. Each kind is a distinct pointer type so that a device context cannot be passed where a
// window is expected; the layer hands out values that are never reused within a process.
struct HWND__;
struct HDC__;
struct HGLRC__;
struct HFONT__;
struct HBRUSH__;
struct HBITMAP__;
struct HCURSOR__;
struct HICON__;
struct HMENU__;
struct HMONITOR__;
struct HINSTANCE__;
struct DPI_AWARENESS_CONTEXT__;
using HWND = HWND__*;
using HDC = HDC__*;
using HGLRC = HGLRC__*;
using HFONT = HFONT__*;
using HBRUSH = HBRUSH__*;
using HBITMAP = HBITMAP__*;
using HCURSOR = HCURSOR__*;
using HICON = HICON__*;
using HMENU = HMENU__*;
using HMONITOR = HMONITOR__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using DPI_AWARENESS_CONTEXT = DPI_AWARENESS_CONTEXT__*;
using HGDIOBJ = void*;
using HANDLE = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
// A procedure address, cast to its real type by the caller (void (*)() converts to any).
using FARPROC = void (*)();

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// What WM_NCCREATE and WM_CREATE point to in lParam.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// The 40-byte legacy pixel-format descriptor.
struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return COLORREF(red) | (COLORREF(green) << 8) | (COLORREF(blue) << 16);
}

constexpr WORD LOWORD(uint64_t value) {
    return WORD(value & 0xFFFF);
}
constexpr WORD HIWORD(uint64_t value) {
    return WORD((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return LPARAM(DWORD(low) | (DWORD(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return WPARAM(DWORD(low) | (DWORD(high) << 16));
}
// The signed coordinates packed into a message's lParam.
constexpr int GET_X_LPARAM(LPARAM value) {
    return int(SHORT(LOWORD(uint64_t(value))));
}
constexpr int GET_Y_LPARAM(LPARAM value) {
    return int(SHORT(HIWORD(uint64_t(value))));
}

} // namespace vuro::platform
