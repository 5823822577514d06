#pragma once

// OpenGL rendering contexts, extension lookup and bitmap-font display lists. The ARB pixel-format
// entry points are reached only through wglGetProcAddress, as on the real platform.

#include "platform/win32_types.h"

namespace vuro::platform {

HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC context);
// A failed activation leaves no context current.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// Needs a current context. Offers "wglChoosePixelFormatARB" and "wglGetPixelFormatAttribivARB", and the
// layer's own glCallLists, glNewList, glDeleteLists, glIsEnabled and glGetTexLevelParameteriv; every
// other name is looked up in the system's OpenGL library.
FARPROC wglGetProcAddress(LPCSTR name);
// Builds display lists list_base..list_base+count-1 from characters first..first+count-1 of the font
// selected into dc, one glBitmap each. FALSE (ERROR_INVALID_PARAMETER), with no GL state changed, for
// list_base 0, a range past the largest list name, or a call while a display list is being compiled or
// between glBegin and glEnd.
BOOL wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD list_base);

// WGL_ARB_pixel_format and WGL_ARB_framebuffer_sRGB attributes.
constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_DRAW_TO_BITMAP_ARB = 0x2002;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_GDI_ARB = 0x200F;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_STEREO_ARB = 0x2012;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_RED_BITS_ARB = 0x2015;
constexpr int WGL_RED_SHIFT_ARB = 0x2016;
constexpr int WGL_GREEN_BITS_ARB = 0x2017;
constexpr int WGL_GREEN_SHIFT_ARB = 0x2018;
constexpr int WGL_BLUE_BITS_ARB = 0x2019;
constexpr int WGL_BLUE_SHIFT_ARB = 0x201A;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_ALPHA_SHIFT_ARB = 0x201C;
constexpr int WGL_ACCUM_BITS_ARB = 0x201D;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_AUX_BUFFERS_ARB = 0x2024;
constexpr int WGL_NO_ACCELERATION_ARB = 0x2025;
constexpr int WGL_GENERIC_ACCELERATION_ARB = 0x2026;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_TYPE_COLORINDEX_ARB = 0x202C;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;
constexpr int WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB = 0x20A9;

using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL (*)(HDC dc, const int* int_attributes,
                                                const float* float_attributes, UINT max_formats, int* formats,
                                                UINT* format_count);
using PFNWGLGETPIXELFORMATATTRIBIVARBPROC = BOOL (*)(HDC dc, int format, int layer_plane,
                                                     UINT attribute_count, const int* attributes,
                                                     int* values);

} // namespace vuro::platform
