/*
 * Turns a GDI font into OpenGL display lists for characters 32..127 in the current GL context. The
 * glyph lists are reserved first, and the font is selected into the device context while
 * wglUseFontBitmapsA renders into them. The previously selected object is then put back.
 */
#include "canvas/bitmap_fonts.h"

#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/wgl.h"

namespace vuro {

using namespace platform;

namespace {
constexpr GLsizei glyph_list_count = 96;
constexpr DWORD first_glyph = 32;
} // namespace

HFONT create_ui_font(int32_t pixel_height, int32_t weight) {
    // A negative height asks GDI for that character height rather than that cell height.
    return CreateFontA(-pixel_height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Segoe UI");
}

uint32_t create_font_bitmaps(HDC device_context, HFONT font) {
    if (font == nullptr) {
        return 0;
    }
    const GLuint base = glGenLists(glyph_list_count);
    if (base == 0) {
        return 0;
    }
    const HGDIOBJ previous = SelectObject(device_context, font);
    if (previous == nullptr || previous == HGDI_ERROR) {
        // The reserved lists are released on every failure, so a return of 0 leaves none behind.
        glDeleteLists(base, glyph_list_count);
        return 0;
    }
    GLuint made = base;
    if (wglUseFontBitmapsA(device_context, first_glyph, glyph_list_count, base) != TRUE) {
        glDeleteLists(base, glyph_list_count);
        made = 0;
    }
    SelectObject(device_context, previous);
    return made;
}

} // namespace vuro
