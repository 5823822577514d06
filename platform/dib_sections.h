#pragma once

// Device-independent bitmap sections of the Win32-shaped layer: bitmaps whose pixels the program writes
// directly, selected into a memory device context as the source of a layered window's image.

#include "platform/win32_types.h"

namespace vuro::platform {

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// A zeroed 32-bit BI_RGB bitmap (bytes blue, green, red, alpha per pixel) of the header's size, one plane;
// *bits receives its pixels. Other depths, compressions and file-mapping sections are not offered
// (ERROR_NOT_SUPPORTED); the device context is not needed for DIB_RGB_COLORS. Null, with *bits null, on
// failure. DeleteObject frees it once no device context has it selected.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

} // namespace vuro::platform
