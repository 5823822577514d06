#pragma once

// Layered windows of the Win32-shaped layer: a window with WS_EX_LAYERED shows the image it is given,
// with per-pixel alpha, instead of what it draws.

#include "platform/win32_types.h"

namespace vuro::platform {

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

constexpr DWORD ULW_COLORKEY = 0x00000001;
constexpr DWORD ULW_ALPHA = 0x00000002;
constexpr DWORD ULW_OPAQUE = 0x00000004;
constexpr DWORD ULW_EX_NORESIZE = 0x00000008;

// Moves the window to *position and sizes it to *size (each when given), and with a source device
// context shows the size's rectangle of the DIB section selected into it, from *source_point (0, 0 when
// null): with ULW_ALPHA the pixels are premultiplied (AC_SRC_ALPHA) or opaque, scaled by the constant
// alpha; with ULW_OPAQUE they are opaque. FALSE (ERROR_INVALID_PARAMETER) for a window without
// WS_EX_LAYERED, a source without a 32-bit DIB section, a rectangle outside it or an invalid blend
// function. Colour keys (ULW_COLORKEY) are not offered (ERROR_NOT_SUPPORTED). The source is read before
// the move, so the window procedure may free it while handling WM_MOVE or WM_SIZE. While a display list is
// being compiled, or between glBegin and glEnd, the image is kept but not drawn, and the program's list
// stays as it was.
BOOL UpdateLayeredWindow(HWND window, HDC screen_dc, const POINT* position, const SIZE* size, HDC source_dc,
                         const POINT* source_point, COLORREF colour_key, const BLENDFUNCTION* blend,
                         DWORD flags);

} // namespace vuro::platform
